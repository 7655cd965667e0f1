// The main window connected to the simulated concentrator over loopback, on
// the real clock and timers: the panel follows the living station, then
// shows one nozzle in each state, and the window is saved as a picture
// (main_window_live.png in the test output folder) for a person to look at.

#include "live_window_fixture.h"
#include "ui/main/main_window.h"
#include "ui/main/nozzle_panel.h"
#include "widgets/picture_box.h"
#include "widgets/pictures.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace qln;

class LiveWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheSimulatedStation()
    {
        test::LiveWindowFixture fx;
        QVERIFY(fx.openLive({}, Session::kWaitIntervalStart));
        MainWindow& window = *fx.win;
        sim::Simulator& simulator = *fx.sim;
        window.resize(1280, 900);

        NozzlePanel& panel = window.nozzlePanel();
        auto configuredShown = [&] {
            for (int n = 1; n <= 42; ++n)
                if (panel.cell(n)->stateImage()->tag() == kNotConfigured)
                    return false;
            return true;
        };
        QVERIFY(test::waitUntil(configuredShown, 30000));
        QCOMPARE(panel.cell(43)->stateImage()->tag(), static_cast<int>(kNotConfigured));
        QVERIFY(!window.files().deviceLogFolder.isEmpty());
        QVERIFY(QDir(window.files().deviceLogFolder).exists());

        // Every state at once: the station stops living and its nozzles are set.
        sim::Station& station = simulator.station();
        station.living = false;
        const char states[] = "LPACEBF";
        for (int n = 1; n <= 42; ++n)
            station.nozzle(n).status = states[(n - 1) % 7];
        auto allShown = [&] {
            for (int n = 1; n <= 42; ++n)
                if (panel.cell(n)->stateImage()->tag() != NozzleTable::displayStateFor(states[(n - 1) % 7]))
                    return false;
            return true;
        };
        QVERIFY(test::waitUntil(allShown, 15000));
        // The wireless positions of the station (nozzles 29 to 34) show their icon.
        QVERIFY(test::waitUntil([&] { return panel.cell(29)->wirelessShown(); }, 15000));
        QVERIFY(!panel.cell(1)->wirelessShown());
        QTest::qWait(100);

        const QString out = test::outputDir();
        QVERIFY(window.grab().save(QDir(out).filePath(QStringLiteral("main_window_live.png"))));

        // The same window drawn at twice the scale, as on a high-density screen.
        QPixmap sharp(window.size() * 2);
        sharp.setDevicePixelRatio(2);
        sharp.fill(Qt::transparent);
        window.render(&sharp);
        QVERIFY(sharp.save(QDir(out).filePath(QStringLiteral("main_window_live@2x.png"))));

        // On a dark desktop: the window follows, the cells keep their colours.
        const QPalette light = QApplication::palette();
        QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            dark.setColor(QPalette::Active, role, QColor(230, 230, 230));
            dark.setColor(QPalette::Inactive, role, QColor(230, 230, 230));
            dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
        }
        QApplication::setPalette(dark);
        QTest::qWait(50);
        QCOMPARE(panel.cell(1)->palette().color(QPalette::Window), QColor(128, 128, 128));
        QVERIFY(window.grab().save(QDir(out).filePath(QStringLiteral("main_window_live_dark.png"))));
        QApplication::setPalette(light);

        // And at the smallest size the window allows.
        window.resize(window.minimumSize());
        QTest::qWait(100);
        QVERIFY(window.grab().save(QDir(out).filePath(QStringLiteral("main_window_live_smallest.png"))));

        // The pictures on their own, large.
        const QStringList& names = Pictures::names();
        QImage sheet(names.size() * 100, 130, QImage::Format_ARGB32);
        sheet.fill(QColor(128, 128, 128));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < names.size(); ++i) {
            QSvgRenderer* r = window.pictures().get(names[i]);
            QVERIFY(r);
            r->render(&p, PictureBox::fitted(r, QRectF(i * 100 + 4, 4, 92, 100)));
            p.drawText(QRectF(i * 100, 108, 100, 20), Qt::AlignCenter, names[i]);
        }
        p.end();
        QVERIFY(sheet.save(QDir(out).filePath(QStringLiteral("pictures.png"))));

        fx.core->disconnectLink();
        QVERIFY(test::waitUntil([&] { return panel.cell(1)->stateImage()->tag() == kNotConfigured; }, 5000));
        fx.close();
    }
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
