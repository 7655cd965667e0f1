// The diagnostics and information windows against the simulated
// concentrator: filled from a live poll, and a feature switch and a server
// setting that reach the device.

#include "../ui/live_window_fixture.h"
#include "views/cloud_window.h"
#include "views/diag_panel_widget.h"
#include "views/diag_window.h"
#include "views/info_window.h"
#include "widgets/offline_notice.h"
#include "widgets/picture_box.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace qln;

// Qt Test calls init before and cleanup after every slot, so each slot starts from a window
// freshly connected to the simulated concentrator and leaves it torn down.
class ViewsLiveTest : public QObject {
    Q_OBJECT

    test::LiveWindowFixture fx_;

private Q_SLOTS:
    void init() { QVERIFY(fx_.openLive()); }
    void cleanup() { fx_.close(); }

    void diagnosticsAndInformationFromAPoll()
    {
        // Opens the diagnostics window through its toolbar action; child<DiagWindow>() then
        // returns that window.
        fx_.win->action(QStringLiteral("Tb_Diagnosticos"))->trigger();
        auto& diag = fx_.win->child<DiagWindow>();
        QVERIFY(diag.isVisible());
        const sim::Position& first = fx_.sim->station().positions[0];
        QVERIFY(first.configured);
        DiagPanelWidget* panel = diag.panel(0);
        // Until the first poll fills it, the nozzle label reads a bare "Bicos:", so any change
        // marks the poll's arrival.
        QVERIFY(test::waitUntil([&] { return panel->nozzleLabel()->text() != QLatin1String("Bicos:"); }, 15000));
        QCOMPARE(panel->statePicture()->pictureName(), QStringLiteral("IMGDIAGFREE"));
        // Expected text: the first slot's nozzle and a space, then each further slot whose nozzle
        // is nonzero with its own space; nozzles 1, 2, 0, 0 give "Bicos: 1 2 ".
        QCOMPARE(panel->nozzleLabel()->text(),
                 QStringLiteral("Bicos: %1 ").arg(first.slots[0].nozzle)
                     + (first.slots[1].nozzle ? QString::number(first.slots[1].nozzle) + QLatin1Char(' ') : QString())
                     + (first.slots[2].nozzle ? QString::number(first.slots[2].nozzle) + QLatin1Char(' ') : QString())
                     + (first.slots[3].nozzle ? QString::number(first.slots[3].nozzle) + QLatin1Char(' ') : QString()));
        // A position the station has not configured.
        int unconfigured = -1;
        // Looks for the lowest-numbered position the station left unconfigured; the check below
        // fails the test if the simulated station configures all of them.
        for (int p = 0; p < PositionTable::kPositions && unconfigured < 0; ++p) {
            if (!fx_.sim->station().positions[static_cast<std::size_t>(p)].configured)
                unconfigured = p;
        }
        QVERIFY(unconfigured >= 0);
        QCOMPARE(diag.panel(unconfigured)->statePicture()->pictureName(), QStringLiteral("IMGDIAGFAIL"));
        // A fixed size before grab() keeps the saved screenshot's dimensions the same from run to
        // run.
        diag.resize(1000, 520);
        QVERIFY(diag.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("diagnostics_window.png"))));

        fx_.win->action(QStringLiteral("Tb_Informacoes"))->trigger();
        auto& info = fx_.win->child<InfoWindow>();
        QVERIFY(info.isVisible());
        QCOMPARE(info.value(QStringLiteral("Lbl_Serial"))->text(), QString::fromLatin1(fx_.sim->station().info.serial));
        QCOMPARE(info.value(QStringLiteral("Lbl_Type"))->text(), QStringLiteral("QUILLONEX"));
        // The date label shows "—" until the identification reply has been applied.
        QVERIFY(test::waitUntil([&] { return info.value(QStringLiteral("Lbl_Date"))->text() != QStringLiteral("—"); }));
        QCOMPARE(info.value(QStringLiteral("Lbl_Logged"))->text(), QStringLiteral("Sim"));
        // Lets pending repaints run so the grab shows the filled labels.
        QApplication::processEvents();
        QVERIFY(info.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("information_window.png"))));
    }

    // The device restarts: the windows say at once that it is not
    // answering (nothing drawn as answering, the time of the last reading)
    // and show it live again once it answers.
    void windowsTellTheTruthAfterALoss()
    {
        auto& diag = fx_.win->child<DiagWindow>();
        auto& info = fx_.win->child<InfoWindow>();
        DiagPanelWidget* panel = diag.panel(0);
        // Waits until panel 0 is drawn as answering before breaking the link, so the later picture
        // change can only come from the loss.
        QVERIFY(test::waitUntil([&] { return panel->statePicture()->pictureName() == QLatin1String("IMGDIAGFREE"); },
                                15000));
        QVERIFY(panel->statePicture()->accessibleDescription().startsWith(QStringLiteral("Dispositivo respondendo")));
        QVERIFY(info.offlineNotice()->isHidden());

        // The port is kept so the simulator can listen on the same one again and the session can
        // reconnect to it.
        const quint16 port = fx_.sim->tcpPort();
        fx_.sim->stopTcp();
        QVERIFY(test::waitUntil([&] { return !fx_.core->session().connected(); }, 5000));
        // Unknown, not "Não Respondendo": the console's link failed, not the pump.
        QCOMPARE(panel->statePicture()->pictureName(), QStringLiteral("IMGDIAGUNKNOWN"));
        const QString said = panel->statePicture()->accessibleDescription();
        QVERIFY2(said.startsWith(QStringLiteral("sem comunicação – última leitura às ")), qPrintable(said));
        QVERIFY(!info.offlineNotice()->isHidden());
        QVERIFY(info.offlineNotice()->text().startsWith(QStringLiteral("sem comunicação")));
        // The status bar reads the same state.
        auto* bar = fx_.win->findChild<QLabel*>(QStringLiteral("Lbl_Conexao"));
        QVERIFY(bar);
        QVERIFY2(bar->text().contains(QStringLiteral("sem comunicação")), qPrintable(bar->text()));

        // listenTcp returns the port it bound; getting the saved port back proves the address the
        // session knows is reachable again.
        QCOMPARE(fx_.sim->listenTcp(port), port);
        // The longer 20 s bound allows for the session's reconnect before the panel has to read
        // IMGDIAGFREE again.
        QVERIFY(test::waitUntil([&] { return fx_.core->session().connected(); }, 20000));
        QVERIFY(test::waitUntil([&] { return panel->statePicture()->pictureName() == QLatin1String("IMGDIAGFREE"); },
                                15000));
        QVERIFY(info.offlineNotice()->isHidden());
    }

    void cloudSwitchAndServerSettingReachTheDevice()
    {
        fx_.win->action(QStringLiteral("Tb_Vantorell"))->trigger();
        auto& cloud = fx_.win->child<CloudWindow>();
        QVERIFY(cloud.isVisible());
        Session& s = fx_.core->session();
        // cloudKnown turns true once the device's state record has been read; before that a switch
        // click does not send a setting.
        QVERIFY(test::waitUntil([&] { return s.cloudKnown(); }, 15000));
        // The box must mirror bit 10 of the station's feature word; the click has to flip that bit
        // on the simulated station itself.
        const bool beep = (fx_.sim->station().features >> 10) & 1U;
        QCOMPARE(cloud.featureBox(10)->isChecked(), beep);
        cloud.featureBox(10)->click();
        QVERIFY(test::waitUntil([&] { return ((fx_.sim->station().features >> 10) & 1U) != beep; }, 15000));

        QVERIFY(cloud.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("cloud_window.png"))));
        cloud.findChild<QLineEdit*>(QStringLiteral("Edt_TankAddress"))->setText(QStringLiteral("192.168.000.123"));
        cloud.findChild<QLineEdit*>(QStringLiteral("Edt_TankPort"))->setText(QStringLiteral("0080"));
        cloud.findChild<QPushButton*>(QStringLiteral("Btn_EnviarMedidor"))->click();
        // Exactly one such request must reach the simulator, so the button sends the setting once
        // and does not repeat it.
        QVERIFY(test::waitUntil([&] { return fx_.requestsSeen("235D000C0A8007B5000") == 1; }, 15000));
        QCOMPARE(fx_.sim->station().tankServer.ip, (std::array<int, 4>{192, 168, 0, 123}));
        QCOMPARE(fx_.sim->station().tankServer.port, 80);
        // The next identification shows it in the tank client's labels.
        QVERIFY(test::waitUntil(
            [&] {
                // The tank client's label only changes after a later identification reply, so it
                // is polled until the new address appears.
                return cloud.findChild<QLabel*>(QStringLiteral("Lbl_TankAddress"))
                    ->text()
                    .contains(QLatin1String("192"));
            },
            15000));
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(ViewsLiveTest)
#include "views_live_test.moc"
