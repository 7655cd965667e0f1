// The diagnostics, information, cloud and remote-server windows inside the
// main window, without a device: reached from their menus, filled from the
// models, and what their controls store for the session.

#include "../ui/window_fixture.h"
#include "records/config/config_window.h"
#include "support/test_util.h"
#include "views/cloud_window.h"
#include "views/diag_panel_widget.h"
#include "views/diag_window.h"
#include "views/info_window.h"
#include "views/remote_server_window.h"
#include "widgets/picture_box.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace qln;

namespace {

// Every reply handed to the models in these tests is wrapped by this one helper, so the framing
// flag passed to `test::replyFrame` is set in a single place.
QByteArray frame(const QByteArray& payload)
{
    return test::replyFrame(payload, false);
}

// Scans all top-level widgets for a visible message box whose text matches exactly. Boxes that are
// still alive but hidden are skipped. It returns null when nothing matches, so callers can check
// the result with QVERIFY2 instead of dereferencing it.
QMessageBox* visibleBox(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}

// The index of the tab that holds `w`.
int pageOf(QTabWidget* tabs, QWidget* w)
{
    // `indexOf` only matches a page widget itself, not its descendants, so the loop climbs the
    // parent chain from `w` until an ancestor is a tab page. It returns -1 when `w` is null or
    // sits on no page.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        const int i = tabs->indexOf(p);
        if (i >= 0)
            return i;
    }
    return -1;
}

} // namespace

// `init` opens a fresh fixture for each test and `cleanup` closes it, so intents, windows and
// model contents never carry over between tests. The helpers reach the session and the position
// table through the fixture's core.
class ViewsWindowsTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    Session& session() { return fx_.core->session(); }
    PositionTable& positions() { return fx_.core->models().positions; }
    // Runs a menu or toolbar action looked up by its object name, which is the same path a user's
    // click takes.
    void trigger(const char* name) { fx_.win->action(QString::fromLatin1(name))->trigger(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(fx_.open());
        // Puts the menus in the connected-with-certificate state before any action is triggered by
        // name.
        fx_.win->setMenuState(MainWindow::MenuState::ConnectedCertificate);
    }
    void cleanup() { fx_.close(); }

    void diagnosticsPanelsFromTheReplies()
    {
        trigger("Mnu_JanDiagnosticos");
        auto& diag = fx_.win->child<DiagWindow>();
        QVERIFY(diag.isVisible());
        QCOMPARE(diag.windowTitle(), QStringLiteral("Diagnóstico"));
        QVERIFY(diag.missingPictures().isEmpty());
        // There are four tabs, and the last one is the help page.
        QCOMPARE(diag.pages()->count(), 4);
        QCOMPARE(diag.pages()->tabText(3), QStringLiteral("Ajuda"));

        // Position 17: page "ICOM 2", under the heading of connector A, second row.
        DiagPanelWidget* p17 = diag.panel(17);
        // A panel's position index is zero-based, while its label name and accessible name count
        // from one: position 17 carries "Pump_Mac__18" and "Posição 18".
        QCOMPARE(diag.pages()->tabText(pageOf(diag.pages(), p17)), QStringLiteral("ICOM 2"));
        QVERIFY(p17->findChild<QLabel*>(QStringLiteral("Pump_Mac__18")));
        // Position 17 shares an x with 16 and sits below it, while 20 lies to the right, so
        // positions stack in columns and the next column starts further right.
        QCOMPARE(p17->x(), diag.panel(16)->x());
        QVERIFY(p17->y() > diag.panel(16)->y());
        QVERIFY(diag.panel(20)->x() > p17->x());
        auto* heading = diag.findChild<QLabel*>(QStringLiteral("Lbl_Canal5"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("Canal Virtual 5 / Conector A"));

        // The diagnostics reply is "1B5A" followed by 18 five-character entries, one per position
        // from 0 to 17. Only entry 17 differs from the rest, so any change seen below belongs to
        // panel 17 alone.
        QByteArray reply = "1B5A";
        for (int p = 0; p < 18; ++p)
            reply += p == 17 ? "r0102" : "R0000";
        positions().applyDiagnostics(ReplyView(frame(reply)));
        QCOMPARE(p17->statePicture()->pictureName(), QStringLiteral("IMGDIAGFREE"));
        QVERIFY(p17->wirelessPicture()->isVisibleTo(p17));
        QVERIFY(p17->signalBar()->isVisibleTo(p17));
        QCOMPARE(p17->statusLabel()->text(), QStringLiteral("Status: 01"));
        // The accessibility tree names the panel and its picture and says the state in words.
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(p17);
        QAccessibleInterface* state = QAccessible::queryAccessibleInterface(p17->statePicture());
        QVERIFY(panel && state);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Posição 18"));
        QVERIFY(panel->text(QAccessible::Description).contains(QStringLiteral("Status: 01")));
        QCOMPARE(state->text(QAccessible::Name), QStringLiteral("Estado da posição 18"));
        QVERIFY(!state->text(QAccessible::Description).isEmpty());
        // The state picture's description is its tooltip when it has one; otherwise it falls back
        // to the picture name.
        QCOMPARE(state->text(QAccessible::Description), p17->statePicture()->toolTip().isEmpty()
                                                            ? QStringLiteral("IMGDIAGFREE")
                                                            : p17->statePicture()->toolTip());
        // `statePictureSets` counts how many times the picture has been set. Applying an identical
        // reply must leave the count unchanged, which proves an unchanged state is not redrawn.
        const int drawn = p17->statePictureSets();
        positions().applyDiagnostics(ReplyView(frame(reply)));
        QCOMPARE(p17->statePictureSets(), drawn);

        // The 17 three-character filler entries after "25" cover positions 0 to 16, so "rF0" lands
        // on position 17.
        positions().applyWirelessDiagnostics(ReplyView(frame("25" + QByteArray(17 * 3, 'x') + "rF0")));
        QCOMPARE(p17->qualityBar()->value(), 100);
        QCOMPARE(p17->qualityBar()->toolTip(), QStringLiteral("Qualidade do Sinal: 100%"));

        // The CPI elements only while the device emulates CPI.
        QVERIFY(!p17->pamPicture()->isVisibleTo(p17));
        // Turning the CPI flag on in the model shows the picture on panels that already exist,
        // without reopening the window.
        positions().setPamVisible(true);
        QVERIFY(p17->pamPicture()->isVisibleTo(p17));
    }

    void panelsOpenTheEditorWhereThePositionLives()
    {
        trigger("Mnu_JanDiagnosticos");
        auto& diag = fx_.win->child<DiagWindow>();
        auto& editor = fx_.win->child<ConfigWindow>();
        QByteArray reply = "1B5A";
        for (int p = 0; p < 18; ++p)
            reply += "R0000";
        // This reply covers only positions 0 to 17, which leaves 21 with no entry.
        positions().applyDiagnostics(ReplyView(frame(reply)));

        // Position 21 (ICOM 2, connector B, address 1), beyond the reply,
        // is not configured: the cable page on its connector, that address
        // ticked.
        diag.actions().stateClicked(21);
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.pages()->currentIndex(), int(ConfigWindow::kCablePage));
        QCOMPARE(editor.channelLabel()->text(), QStringLiteral("Canal: 6"));
        // Group 1 is ticked and group 0 is not, which is how the test checks that address 1 was
        // chosen on connector B.
        QVERIFY(editor.group(1)->enabledBox()->isChecked());
        QVERIFY(!editor.group(0)->enabledBox()->isChecked());

        // Configured position 17 (ICOM 2, connector A): its group page.
        editor.hide();
        diag.actions().stateClicked(17);
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.pages()->currentIndex(), int(ConfigWindow::kGroupPage));
        QCOMPARE(editor.channelLabel()->text(), QStringLiteral("Canal: 5"));
    }

    void sensorMenuAndHelpPictures()
    {
        auto& diag = fx_.win->child<DiagWindow>();
        QByteArray sensors = "1B5E";
        // There are 20 entries. Positions 17 and 18 carry the same digits with differently cased
        // letters, and every other position carries "x0000".
        for (int p = 0; p < 20; ++p)
            sensors += p == 17 ? "R0015" : p == 18 ? "r0015" : "x0000";
        positions().applySensorDiagnostics(ReplyView(frame(sensors)));
        QVERIFY(diag.panel(17)->sensorPicture()->isVisibleTo(diag.panel(17)));
        QCOMPARE(diag.panel(17)->sensorPicture()->toolTip(), QStringLiteral("Tagvera: Respondendo (15)"));

        // This builds the sensor menu for position 17 only. The address actions are then found by
        // object name.
        diag.prepareSensorMenu(17);
        auto* third = diag.sensorMenu()->findChild<QAction*>(QStringLiteral("Pop_NumeroTga3"));
        auto* fourth = diag.sensorMenu()->findChild<QAction*>(QStringLiteral("Pop_NumeroTga4"));
        QVERIFY(third && fourth);
        third->trigger();
        // An address that already has a sensor answering queues nothing.
        QVERIFY2(!session().pending(IntentKind::ParenDiagnostics), "address 3 has a sensor answering");
        fourth->trigger();
        QVERIFY(session().pending(IntentKind::ParenDiagnostics));
        // The newest waiting intent carries the request arguments built for address 4 of position
        // 17.
        QCOMPARE(session().intents().waiting().back().get<ParenRequest>()->args, QByteArray("P15A0400"));

        auto* caption = diag.findChild<QLabel*>(QStringLiteral("Lbl_Ajuda_HELPTIPO"));
        QVERIFY(caption);
        QEvent enter(QEvent::Enter);
        // `sendEvent` delivers the event at once, so the help picture can be checked straight
        // after without running the event loop.
        QApplication::sendEvent(caption, &enter);
        QCOMPARE(diag.helpPictureShown(), QStringLiteral("HELPTIPO"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(caption, &leave);
        QVERIFY(diag.helpPictureShown().isEmpty());
    }

    void informationWindowsByFamily()
    {
        Identification id;
        id.firmwareText = QStringLiteral("08.06");
        id.firmwareNumber = 806;
        id.firmwareDate = QStringLiteral("01/02/24");
        id.mac = QStringLiteral("00:40:9D:0A:0B:0C");
        id.ip = QStringLiteral("10.0.0.5");
        id.certificateValid = true;
        id.certificateDate = QStringLiteral("31/12/30");
        // The identification is set before the window opens, so the window fills from the model as
        // it appears.
        fx_.core->models().device.setIdentification(id);
        trigger("Tb_Informacoes");
        auto& info = fx_.win->child<InfoWindow>();
        QVERIFY(info.isVisible());
        // Firmware text and date are joined by two spaces.
        QCOMPARE(info.value(QStringLiteral("Lbl_Firmware"))->text(), QStringLiteral("08.06  01/02/24"));
        QCOMPARE(info.value(QStringLiteral("Lbl_Ip"))->text(), QStringLiteral("10.0.0.5"));
        // Not read: a dash that says so.
        QCOMPARE(info.value(QStringLiteral("Lbl_Boot"))->text(), QStringLiteral("—"));
        QCOMPARE(info.value(QStringLiteral("Lbl_Boot"))->toolTip(), QStringLiteral("ainda não lido"));
        QCOMPARE(info.value(QStringLiteral("Lbl_Logged"))->text(), QStringLiteral("Sim"));
        // The tank-meter group is checked with `isVisibleTo` because the window itself is visible.
        QVERIFY(!info.findChild<QWidget*>(QStringLiteral("Grp_MedidorTanque"))->isVisibleTo(&info));
        info.close();

        // With the family set to "Orv", the same toolbar action opens the controller window, and
        // the plain information window stays closed.
        session().setDeviceFamily(QStringLiteral("Orv"));
        trigger("Tb_Informacoes");
        auto& controller = fx_.win->child<InfoOrvanelWindow>();
        QVERIFY(controller.isVisible());
        QVERIFY(!info.isVisible());
        fx_.core->models().device.setOrvanel(
            DeviceInfo::parseOrvanel(ReplyView(frame("36;vi;v;d;l;li;ca;pN;sd;c;m;ip;IP;t;s;i2;h;f;n;end;Ab;N"))));
        QCOMPARE(controller.value(QStringLiteral("Lbl_OIcom2Hw"))->text(), QStringLiteral("h"));
        QCOMPARE(controller.value(QStringLiteral("Lbl_OLogged"))->text(), QStringLiteral("Sim"));
        // Closing resets the fields read from the device to the dash, but the logged-in state
        // still reads "Sim".
        controller.close();
        QCOMPARE(controller.value(QStringLiteral("Lbl_OIcom2Hw"))->text(), QStringLiteral("\u2014"));
        QCOMPARE(controller.value(QStringLiteral("Lbl_OLogged"))->text(), QStringLiteral("Sim"));
    }

    void cloudSwitchesAndServerButtons()
    {
        Identification id;
        id.firmwareText = QStringLiteral("08.06");
        id.firmwareNumber = 806;
        id.mqttPort = QStringLiteral("01883");
        // The MQTT state byte is shown as it is, here "X".
        id.mqttState = 'X';
        fx_.core->models().device.setIdentification(id);
        trigger("Tb_Vantorell");
        auto& cloud = fx_.win->child<CloudWindow>();
        QVERIFY(cloud.isVisible());
        QCOMPARE(cloud.findChild<QLabel*>(QStringLiteral("Lbl_VantorellState"))->text(), QStringLiteral("X"));
        QCOMPARE(cloud.findChild<QLabel*>(QStringLiteral("Lbl_VantorellPort"))->text(), QStringLiteral("01883"));
        // This clears earlier intents so that the pending checks below see only what the cloud
        // window queues.
        session().clearIntentsForTesting();

        // Before the state is known a click sends nothing; the protocol
        // switches ask for the state.
        cloud.featureBox(12)->click();
        QVERIFY(!session().pending(IntentKind::User));
        QVERIFY(session().pending(IntentKind::ReadCloud));

        // The reply sets the boxes and sends nothing.
        fx_.core->models().device.setCloudFlags(DeviceInfo::parseCloudFlags(ReplyView(frame("05001000000301"))));
        // The state is treated as known only once this bit is set. Until then a click asks for the
        // state rather than sending a change.
        session().setStateBitForTesting(req::kCloudKnown);
        QVERIFY(!cloud.featureBox(0)->isChecked());
        QVERIFY(cloud.featureBox(8)->isChecked() && cloud.featureBox(9)->isChecked());
        QVERIFY(!cloud.featureBox(10)->isChecked());
        // The state column follows the flags read from the device.
        QCOMPARE(cloud.featurePicture(8)->pictureName(), QStringLiteral("IMGCHECKON"));
        // The state is told in words too, and its column is named apart from the boxes'.
        QCOMPARE(cloud.featurePicture(8)->accessibleDescription(), QStringLiteral("Ativo no concentrador"));
        QCOMPARE(cloud.featurePicture(0)->accessibleDescription(), QStringLiteral("Inativo no concentrador"));
        QCOMPARE(cloud.findChild<QLabel*>(QStringLiteral("Lbl_ColunaEstado"))->text(), QStringLiteral("Estado"));
        QCOMPARE(cloud.findChild<QLabel*>(QStringLiteral("Lbl_ColunaAtivar"))->text(), QStringLiteral("Ativar"));
        QVERIFY(!session().pending(IntentKind::User));

        cloud.featureBox(10)->click(); // "Beep"
        QVERIFY(session().pending(IntentKind::User));
        // A click on feature 10 after the state is known queues one user command with code 0x1C,
        // arguments "AA" and a label naming the bit. The state picture turns on at once, before
        // any reply.
        QCOMPARE(session().newestIntent().code, 0x1C);
        QCOMPARE(session().newestIntent().sentArgs(), QByteArray("AA"));
        QCOMPARE(session().newestIntent().label, QStringLiteral("Configuração bit 10"));
        QCOMPARE(cloud.featurePicture(10)->pictureName(), QStringLiteral("IMGCHECKON"));

        auto* address = cloud.findChild<QLineEdit*>(QStringLiteral("Edt_TankAddress"));
        auto* port = cloud.findChild<QLineEdit*>(QStringLiteral("Edt_TankPort"));
        address->setText(QStringLiteral("192.168.0"));
        port->setText(QStringLiteral("0080"));
        cloud.findChild<QPushButton*>(QStringLiteral("Btn_EnviarMedidor"))->click();
        // A partly filled masked address leaves blanks in the text, so it is rejected with a
        // message box titled "MxrManager" and nothing is queued.
        QMessageBox* box = visibleBox(QStringLiteral("Endereço IP inválido..."));
        QVERIFY2(box, "the blanks left by the mask make it invalid");
        QCOMPARE(box->windowTitle(), QStringLiteral("MxrManager"));
        box->close();
        QVERIFY(!session().pending(IntentKind::SetTankServer));
        // Octets padded with zeros are accepted, and the port text "0080" becomes 80.
        address->setText(QStringLiteral("192.168.000.123"));
        cloud.findChild<QPushButton*>(QStringLiteral("Btn_EnviarMedidor"))->click();
        QVERIFY(session().pending(IntentKind::SetTankServer));
        QCOMPARE(session().intents().waiting().back().get<ServerTarget>()->port, quint16(80));
    }

    void remoteServerWindow()
    {
        trigger("Mnu_ServidorRemoto");
        auto& remote = fx_.win->child<RemoteServerWindow>();
        QVERIFY(remote.isVisible());
        // The third tab is hidden from the start.
        QVERIFY(!remote.pages()->isTabVisible(2));
        remote.pages()->setCurrentIndex(1);
        remote.findChild<QLineEdit*>(QStringLiteral("Page_ServidorMqtt_Endereco"))->setText("010.000.000.001");
        remote.findChild<QLineEdit*>(QStringLiteral("Page_ServidorMqtt_Porta"))->setText("99999");
        // `configure` returns the error text, or an empty string on success. Port 99999 is over
        // 65535, so it is refused and no MQTT intent is queued.
        QCOMPARE(remote.configure(), QStringLiteral("Porta inválida: o valor máximo é 65535."));
        QVERIFY(!session().pending(IntentKind::SetMqtt));
        remote.findChild<QLineEdit*>(QStringLiteral("Page_ServidorMqtt_Porta"))->setText("1883");
        QVERIFY(remote.configure().isEmpty());
        QVERIFY(session().pending(IntentKind::SetMqtt));
        const Intent* mqtt = nullptr;
        // Other intents may also be waiting, so the loop keeps the last SetMqtt among them.
        for (const Intent& i : session().intents().waiting())
            if (i.kind == IntentKind::SetMqtt)
                mqtt = &i;
        QVERIFY(mqtt);
        QCOMPARE(mqtt->get<ServerTarget>()->address, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
    }
};

// Creates the application object that the windows need and runs every private slot in order, with
// `init` and `cleanup` around each one.
QTEST_MAIN(ViewsWindowsTest)
#include "views_windows_test.moc"
