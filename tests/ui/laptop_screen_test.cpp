// Every window on the most common laptop screen, 1366×768 (the offscreen
// platform is given a screen of that size before the application starts):
// the main window and its status line fit, the windows the tool buttons open
// stay inside the screen, every window that shows device data says so when
// the device stops answering, and each window is drawn to a picture on a
// light and a dark palette for a person to look at.

#include "firmware/downloads_window.h"
#include "firmware/firmware_window.h"
#include "records/config/config_window.h"
#include "records/files_window.h"
#include "records/identifier_window.h"
#include "support/test_util.h"
#include "tools/terminal_window.h"
#include "ui/main/live_fuellings_window.h"
#include "ui/main/main_window.h"
#include "ui/main/nozzle_info_window.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/pointer_window.h"
#include "ui/main/window_registry.h"
#include "views/cloud_window.h"
#include "views/diag_window.h"
#include "views/info_window.h"
#include "widgets/offline_notice.h"
#include "window_fixture.h"
#include "wireless/wireless_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace qln;

namespace {

constexpr QSize kLaptop(1366, 768);

// The windows that show device data, by how a person finds them.
struct DeviceWindow {
    const char* name;
    std::function<QWidget*(MainWindow&)> find;
};

const QList<DeviceWindow>& deviceWindows()
{
    static const QList<DeviceWindow> list{
        {"Leitura de Abastecimento", [](MainWindow& w) { return &w.child<LiveFuellingsWindow>(); }},
        {"Terminal", [](MainWindow& w) { return &w.child<TerminalWindow>(); }},
        {"Configuração", [](MainWindow& w) { return &w.child<ConfigWindow>(); }},
        {"Atualização de Firmware", [](MainWindow& w) { return &w.child<FirmwareWindow>(); }},
        {"Leitura de Arquivo", [](MainWindow& w) { return &w.child<FilesWindow>(); }},
        {"Informações do Bico", [](MainWindow& w) { return &w.child<NozzleInfoWindow>(); }},
        {"Saltar ponteiro", [](MainWindow& w) { return &w.child<PointerWindow>(); }},
        {"Identificadores", [](MainWindow& w) { return &w.child<IdentifierWindow>(); }},
        {"Wireless", [](MainWindow& w) { return &w.child<WirelessWindow>(); }},
        {"Diagnóstico", [](MainWindow& w) { return &w.child<DiagWindow>(); }},
        {"Informações", [](MainWindow& w) { return &w.child<InfoWindow>(); }},
        {"Informações Orvanel", [](MainWindow& w) { return &w.child<InfoOrvanelWindow>(); }},
        {"Vantorell", [](MainWindow& w) { return &w.child<CloudWindow>(); }},
        {"Visualização", [](MainWindow& w) { return w.findChild<QWidget*>(QStringLiteral("Pnl_View")); }},
    };
    return list;
}

QPalette darkPalette()
{
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(45, 45, 45));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        dark.setColor(role, QColor(225, 225, 225));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    dark.setColor(QPalette::ToolTipText, QColor(225, 225, 225));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return dark;
}

// Where the pictures go: QLN_SHOTS when set, else the tests' output folder.
QString shotsFolder()
{
    const QString chosen = qEnvironmentVariable("QLN_SHOTS");
    const QString folder = chosen.isEmpty() ? QDir(test::outputDir()).filePath(QStringLiteral("shots")) : chosen;
    QDir().mkpath(folder);
    return folder;
}

bool inside(const QRect& room, const QRect& r)
{
    return room.contains(r.topLeft()) && room.contains(r.bottomRight());
}

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class LaptopScreenTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    std::unique_ptr<MainWindow>& win_{fx_.win};

    QRect room() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

private Q_SLOTS:
    void init() { QVERIFY(fx_.open()); }
    void cleanup()
    {
        QApplication::setPalette(QPalette());
        fx_.close();
    }

    void theScreenIsALaptops() { QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kLaptop); }

    // Normal size and minimum inside the screen, whatever frame a window
    // manager adds; the menus and the whole status line on screen; the
    // fifth row of nozzles above the status line.
    void mainWindowFitsTheScreen()
    {
        MainWindow& w = *win_;
        QVERIFY2(w.width() <= room().width() && w.height() <= room().height(), qPrintable(text(w.geometry())));
        QVERIFY(w.minimumWidth() <= room().width() - 16 && w.minimumHeight() <= room().height() - 40);
        QVERIFY2(inside(room(), w.frameGeometry()), qPrintable(text(w.frameGeometry())));
        const QRect status(w.statusBar()->mapToGlobal(QPoint(0, 0)), w.statusBar()->size());
        QVERIFY2(inside(room(), status), qPrintable(text(status)));
        const QRect menus(w.menuBar()->mapToGlobal(QPoint(0, 0)), w.menuBar()->size());
        QVERIFY2(inside(room(), menus), qPrintable(text(menus)));
        // The board shrinks: the last nozzle is drawn above the status line.
        NozzleCellWidget* last = w.nozzlePanel().cell(99);
        QVERIFY(last && last->isVisible());
        const QRect cell(last->mapToGlobal(QPoint(0, 0)), last->size());
        QVERIFY2(cell.bottom() < status.top(), qPrintable(text(cell) + QStringLiteral(" / ") + text(status)));
        QVERIFY(cell.height() >= last->minimumSizeHint().height());
        // At its minimum the status line is still whole.
        w.resize(w.minimumSize());
        QApplication::processEvents();
        QVERIFY2(w.statusBar()->geometry().bottom() < w.height(), qPrintable(text(w.statusBar()->geometry())));
        QVERIFY(w.centralWidget()->height() > 0);
    }

    // Every window a tool button or menu item opens stays inside the
    // screen; Downloads with a long address too, its buttons and byte
    // counter in sight.
    void windowsOpenInsideTheScreen_data()
    {
        QTest::addColumn<QString>("item");
        for (const char* item : {"Tb_Abastecimentos", "Tb_Informacoes", "Tb_Firmware", "Tb_Arquivos",
                                 "Tb_Identificadores", "Tb_Diagnosticos", "Tb_Terminal", "Tb_Wireless",
                                 "Tb_Configuracao", "Tb_Downloads", "Mnu_AlterarIp", "Mnu_Sincronizar", "Mnu_Sobre"})
            QTest::newRow(item) << QString::fromLatin1(item);
    }

    void windowsOpenInsideTheScreen()
    {
        QFETCH(QString, item);
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        if (item == QLatin1String("Tb_Downloads")) {
            // An address longer than the screen is wide.
            QLabel* info = win_->child<DownloadsWindow>().findChild<QLabel*>(QStringLiteral("Lbl_DwInfo"));
            info->setText(QStringLiteral("Baixar: http://127.0.0.1/") + QString(400, QLatin1Char('a')));
        }
        win_->action(item)->trigger();
        QApplication::processEvents();
        QWidget* shown = nullptr;
        for (QWidget* w : win_->findChildren<QWidget*>()) {
            if (w->isWindow() && w->isVisible() && w != win_.get())
                shown = w;
        }
        QVERIFY2(shown, qPrintable(item));
        QVERIFY2(inside(room(), shown->frameGeometry()),
                 qPrintable(shown->objectName() + QLatin1Char(' ') + text(shown->frameGeometry())));
        if (item == QLatin1String("Tb_Downloads")) {
            for (const char* name : {"Btn_Recarregar", "Btn_AbrirPasta", "Btn_StartDownload", "Lbl_Size"}) {
                auto* part = shown->findChild<QWidget*>(QString::fromLatin1(name));
                QVERIFY2(part, name);
                const QRect r(part->mapToGlobal(QPoint(0, 0)), part->size());
                QVERIFY2(inside(room(), r) || part->isHidden(), qPrintable(QLatin1String(name) + text(r)));
                QVERIFY2(r.right() <= shown->geometry().right() || part->isHidden(), name);
            }
        }
        shown->close();
    }

    // Every window that shows device data says, once the device stops
    // answering, that what it shows is the last reading and when it was.
    void everyDeviceWindowTellsWhenItsDataIsStale_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < deviceWindows().size(); ++i)
            QTest::newRow(deviceWindows()[i].name) << i;
    }

    void everyDeviceWindowTellsWhenItsDataIsStale()
    {
        QFETCH(int, index);
        QWidget* window = deviceWindows()[index].find(*win_);
        QVERIFY(window);
        const QList<OfflineNotice*> notices = window->findChildren<OfflineNotice*>();
        QVERIFY2(!notices.isEmpty(), deviceWindows()[index].name);
        for (OfflineNotice* n : notices)
            QVERIFY(n->isHidden());
        Session& session = fx_.core->session();
        session.setConnectedForTesting(false);
        const QString last =
            session.lastAnswer().isValid() ? session.lastAnswer().toString(QStringLiteral("HH:mm:ss")) : QString();
        for (OfflineNotice* n : notices) {
            QVERIFY(!n->isHidden());
            QVERIFY2(n->text().startsWith(QStringLiteral("sem comunicação")), qPrintable(n->text()));
            if (!last.isEmpty())
                QCOMPARE(n->text(), QStringLiteral("sem comunicação – última leitura às ") + last);
            QCOMPARE(n->accessibleDescription(), n->text());
        }
        session.setConnectedForTesting(true);
        for (OfflineNotice* n : notices)
            QVERIFY(n->isHidden());
    }

    // Pictures of every window, light and dark, at the laptop's size.
    void picturesOfEveryWindow()
    {
        const QString folder = shotsFolder();
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        win_->action(QStringLiteral("Tb_Visualizacao"))->setChecked(true);
        QList<QWidget*> windows{win_.get()};
        for (QWidget* w : win_->findChildren<QWidget*>()) {
            if (w->isWindow() && !w->objectName().isEmpty() && !qobject_cast<QMenu*>(w))
                windows << w;
        }
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : QPalette());
            for (QWidget* w : windows) {
                const bool wasVisible = w->isVisible();
                if (w != win_.get()) {
                    WindowRegistry::keepOnScreen(w);
                    w->show();
                }
                QApplication::processEvents();
                const QString file = QDir(folder).filePath(
                    w->objectName() + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
                QVERIFY2(w->grab().save(file), qPrintable(file));
                QVERIFY2(inside(room(), w->frameGeometry()) || w->isMaximized(),
                         qPrintable(w->objectName() + QLatin1Char(' ') + text(w->frameGeometry())));
                if (!wasVisible && w != win_.get())
                    w->hide();
            }
        }
    }
};

int main(int argc, char** argv)
{
    // A 1366×768 screen for the offscreen platform, before the application
    // picks its platform.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(kLaptop.width())
                       .arg(kLaptop.height())
                       .toUtf8())
               < 0)
        return 2;
    f.close();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(config).toUtf8());
    QApplication app(argc, argv);
    LaptopScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "laptop_screen_test.moc"
