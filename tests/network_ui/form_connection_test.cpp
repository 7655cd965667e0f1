// The connection dialog offscreen, over loopback only: a simulated device
// found by discovery on "lo" and connected to by TCP, typed addresses, the
// port choices, the serial page with a fixed port list and a connection over
// a pseudo-terminal served by the simulator, and the connect procedure's
// texts in the dialog. The console's clock is a ManualClock driven here; the
// only real waiting is for bytes on loopback.
#include "network/form_connection.h"
#include "session/console_core.h"
#include "sim/demo_device.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <functional>
#include <memory>

using namespace qln;

namespace {

// The multicast group that discovery may send to; the destructor accepts a datagram only if it
// went through lo to a loopback address or to this group.
const QHostAddress kGroup(QStringLiteral("224.0.5.128"));
// The dialog runs on a dark desktop: captions that are fine show the
// palette's light text, not black.
constexpr QRgb kPaletteText = 0xE6E6E6;

// What the main window hears from the link and the session while the
// dialog connects.
struct OuterUi {
    // Raised once for each connectionGivenUp and once for each connectedChanged(false), so a
    // single failed connect can count more than once; the giving-up test checks only that it is at
    // least 1.
    int menusDisconnected = 0;
    // Every label text the link announced, in order, so a test can check that a given "Porta: ..."
    // label was shown at some point.
    QStringList portLabels;
    // The lambdas have no context object, so they stay connected as long as the link and the
    // session exist; call this once, or every count doubles.
    void attach(ConsoleCore& core)
    {
        QObject::connect(&core.link(), &Link::connectionGivenUp, [this] { ++menusDisconnected; });
        QObject::connect(&core.session(), &Session::connectedChanged, [this](bool up) {
            if (!up)
                ++menusDisconnected;
        });
        QObject::connect(&core.link(), &Link::portLabelChanged, [this](const QString& t) { portLabels << t; });
    }
};

// A console core, a tracker restricted to lo and the dialog, all on one
// ManualClock; nothing runs by its own timer.
struct Harness {
    // Time moves only when step() advances it. The core, the tracker and the dialog all read this
    // clock, so their timeouts count stepped milliseconds, not real ones.
    ManualClock clock;
    ConsoleCore core{clock};
    NetTracker tracker{clock};
    // Declared after the core and the tracker because it is built from references to both; member
    // order here is construction order.
    FormConnection dlg{core, tracker};
    OuterUi outer;
    QUdpSocket portHolder; // keeps the devices' discovery port to this test
    // Zero until the constructor binds portHolder; the tracker and the simulated device both use
    // this port for discovery.
    quint16 devicePort = 0;
    // Stays null in tests that never call startDevice.
    std::unique_ptr<sim::DemoDevice> device;
    struct Sent {
        QHostAddress to;
        QString interfaceName;
    };
    // One entry for each datagramSent the tracker reported; the destructor checks all of them.
    QList<Sent> sent;

    // Timers are disabled on both the core and the tracker, so step() drives all timed work. The
    // dark palette is set so that a caption in its normal state compares equal to kPaletteText.
    Harness()
    {
        core.setTimersEnabled(false);
        QPalette dark = dlg.palette();
        dark.setColor(QPalette::Window, QColor(0x202020));
        dark.setColor(QPalette::Base, QColor(0x202020));
        dark.setColor(QPalette::WindowText, QColor(kPaletteText));
        dark.setColor(QPalette::Text, QColor(kPaletteText));
        dlg.setPalette(dark);
        dlg.setTrackerTimerEnabled(false);
        dlg.install();
        outer.attach(core);
        dlg.setLoopbackOnly(true);
        // Port 0 lets the system choose a free loopback port. The socket stays bound for the
        // harness's lifetime, and its number becomes the device port.
        if (!portHolder.bind(QHostAddress::LocalHost, 0))
            qFatal("cannot hold a loopback port");
        devicePort = portHolder.localPort();
        // The tracker's own socket also takes any free port; only the port that devices listen on
        // is fixed.
        tracker.setBindPort(0);
        tracker.setDevicePort(devicePort);
        // The destination port is ignored; only the address and the interface name are checked
        // later.
        QObject::connect(&tracker, &NetTracker::datagramSent,
                         [this](const QHostAddress& to, std::uint16_t, const QString& name) {
                             sent.append({to, name});
                         });
    }

    ~Harness()
    {
        // Nothing left through anything but lo, nor to anything but loopback
        // addresses and the group.
        for (const Sent& s : sent) {
            // qFatal ends the whole test run, not just the current slot, so a stray datagram
            // cannot pass unnoticed.
            if (s.interfaceName != QLatin1String("lo") || !(s.to.isLoopback() || s.to == kGroup))
                qFatal("datagram to %s through %s", qPrintable(s.to.toString()), qPrintable(s.interfaceName));
        }
    }

    // A simulated concentrator on 127.0.0.2 that discovery can find.
    sim::DemoDevice& startDevice()
    {
        sim::Options o;
        o.living = false;
        // Calling this again replaces the previous device. Tests read the device's actual TCP port
        // from tcpPort() rather than assume one.
        device = std::make_unique<sim::DemoDevice>(o);
        if (!device->start(QHostAddress(QStringLiteral("127.0.0.2")), 0, devicePort, false))
            qFatal("device: %s", qPrintable(device->errorString()));
        return *device;
    }

    void step(Ms ms)
    {
        // The clock advances first so that every tick below sees the new time. For example,
        // step(50) moves time by 50 ms and then runs the session, link and tracker ticks once
        // each, in that order.
        clock.advance(ms);
        core.sessionTick();
        core.link().tick();
        dlg.tickTracker();
        // Delivers pending socket reads and queued signals, so replies that reached loopback show
        // up in the dialog within this step.
        QCoreApplication::processEvents();
    }

    // Steps of `ms` until `done`, for at most 15 s of real time.
    bool stepUntil(const std::function<bool()>& done, Ms ms = 2, int maxSteps = 20000)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < maxSteps && t.elapsed() < 15000; ++i) {
            if (done())
                return true;
            step(ms);
            // The sleep happens at i = 15, 31, 47 and so on. Without it, ManualClock could run
            // through timeouts faster than the loopback replies arrive.
            if (i % 16 == 15)
                QThread::usleep(200); // let loopback datagrams arrive
        }
        return done();
    }

    template <typename T> T* w(const char* name) const
    {
        // Searches all descendants by objectName. A renamed control aborts the run with its name
        // instead of dereferencing null.
        T* found = dlg.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // The message box of that name that is open now.
    QMessageBox* openBox(const char* name) const
    {
        // Several boxes may share this object name as children of the dialog; only a visible one
        // counts as open. Returns nullptr when none is showing.
        for (QMessageBox* b : dlg.findChildren<QMessageBox*>(QString::fromLatin1(name))) {
            if (b->isVisible())
                return b;
        }
        return nullptr;
    }
    QString text(const char* labelName) const { return w<QLabel>(labelName)->text(); }
    QRgb colour(const char* labelName) const
    {
        // Reads the label's own WindowText, which the dialog recolours for errors, and masks off
        // alpha so the result compares with kPaletteText and the rgb:: constants.
        return w<QLabel>(labelName)->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
    }

    void type(const char* editName, const QString& s)
    {
        auto* e = w<QLineEdit>(editName);
        e->setFocus();
        e->selectAll();
        // Select-all followed by Backspace clears the old text with real key events before the new
        // text is typed. The edit therefore counts as typed by the user, as addressTyped() checks.
        // If s is empty and the field is already empty, nothing changes.
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, s);
    }

    // A radio button or check box is hit on its indicator, not anywhere
    // in its (wide) row.
    void tick(const char* name)
    {
        auto* b = w<QAbstractButton>(name);
        // Clicks at x = 6, halfway down the button.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }

    QTableView* grid() const { return w<QTableView>("SG_NetTracker"); }
    // Includes the trailing empty row, so one discovered device gives 2 rows and none gives 1.
    int gridRows() const { return grid()->model()->rowCount(); }
    // As the tests read it, column 0 holds the address, 1 the MAC, 2 the name and 3 the
    // description.
    QString cell(int row, int column) const { return grid()->model()->index(row, column).data().toString(); }

    void clickRow(int row)
    {
        // Clicks the centre of the row's first cell inside the viewport, where the view receives
        // mouse events.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(grid()->model()->index(row, 0)).center());
    }

    // Discovery on, until the device shows in the grid.
    bool discover()
    {
        // Opening the Ethernet page starts discovery. Steps are 50 ms, with at most 400 of them,
        // which is 20 s of clock time for the device to appear in row 0.
        dlg.showForEthernet();
        return stepUntil([&] { return cell(0, 0) == QLatin1String("127.0.0.2"); }, 50, 400);
    }

    // Nozzle 1's status character stays 0 until the session's poll cycle fills it, so a non-zero
    // value means the connection is being polled.
    bool polling() { return core.models().nozzles.cell(1).statusChar != 0; }
};

} // namespace

// Each slot builds its own Harness, so nothing carries over between tests; each *_data slot
// supplies the rows for the slot of the same name.
class FormConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void discoveredDeviceConnects();
    void typedAfterChoosingDevice();
    void chosenDeviceAfterTyping();
    void deviceSettingsCommands();
    void typedAddress_data();
    void typedAddress();
    void portChoices_data();
    void portChoices();
    void connectTextsUntilGivingUp();
    void serialPortList();
    void typedSerialPort_data();
    void typedSerialPort();
    void serialOverPseudoTerminal();
};

void FormConnectionTest::discoveredDeviceConnects()
{
    Harness h;
    sim::DemoDevice& dev = h.startDevice();
    // Set before discovery so that connecting to the chosen device uses the simulator's port;
    // hw.tcpPort is checked against it below.
    h.dlg.setPreferredPort(dev.tcpPort());
    QVERIFY(h.discover());
    QVERIFY(h.dlg.isVisible());
    QCOMPARE(h.dlg.page(), FormConnection::Eth);
    QCOMPARE(h.gridRows(), 2); // the device and the empty row
    QCOMPARE(h.cell(0, 1), QStringLiteral("00:50:C2:8A:11:3F"));
    QCOMPARE(h.cell(0, 2), QStringLiteral("QUILLON:A"));
    QCOMPARE(h.cell(0, 3), QStringLiteral("QL23004711"));
    QVERIFY(h.cell(1, 0).isEmpty());
    // The "empty list" caption is hidden once at least one device row exists.
    QVERIFY(!h.w<QLabel>("Lbl_NetTrackerEmpty")->isVisible());

    // The empty row after the devices offers nothing.
    h.clickRow(1);
    QVERIFY(!h.w<QPushButton>("Btn_EthConnect")->isEnabled());
    QVERIFY(!h.w<QGroupBox>("GB_Cfg")->isEnabled());
    QVERIFY(h.w<QLineEdit>("LEdt_CfgIP")->text().isEmpty());

    h.clickRow(0);
    QCOMPARE(h.w<QLineEdit>("LEdt_IP")->text(), QStringLiteral("127.0.0.2"));
    // Row 0 fills the address field, and the status line ends with the OK text in blue.
    QVERIFY(h.text("Lbl_NetTracker").endsWith(QStringLiteral(" - \tTudo OK!!! Clique no botão 'Conectar'")));
    QCOMPARE(h.colour("Lbl_NetTracker"), QRgb(rgb::kBlue));
    QVERIFY(h.w<QPushButton>("Btn_EthConnect")->isEnabled());
    QVERIFY(h.w<QGroupBox>("GB_Cfg")->isEnabled());
    QCOMPARE(h.text("Lbl_CfgHost"), QStringLiteral("Quillon: "));
    QCOMPARE(h.w<QComboBox>("CB_CfgHost")->currentText(), QStringLiteral("A"));
    QVERIFY(h.w<QCheckBox>("CK_CfgDHCP")->isChecked()); // the station uses DHCP
    QVERIFY(!h.w<QLineEdit>("LEdt_CfgIP")->isEnabled());
    QCOMPARE(h.w<QLineEdit>("LEdt_CfgMask")->text(), QStringLiteral("255.0.0.0"));
    QCOMPARE(h.core.session().deviceFamily(), QStringLiteral("QUI"));

    // The spy must exist before the click, or it would miss the signal emitted during it.
    QSignalSpy started(&h.dlg, &FormConnection::connectionStarted);
    QTest::mouseClick(h.w<QPushButton>("Btn_EthConnect"), Qt::LeftButton);
    QCOMPARE(started.size(), 1);
    QCOMPARE(h.dlg.page(), FormConnection::Start);
    const ComHw& hw = h.core.hw();
    QCOMPARE(hw.hostAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(hw.tcpPort, int(dev.tcpPort()));
    QCOMPARE(hw.deviceMac, QStringLiteral("00:50:C2:8A:11:3F"));
    QCOMPARE(hw.deviceName, QStringLiteral("QUILLON:A"));
    QCOMPARE(hw.deviceDescription, QStringLiteral("QL23004711"));
    // The address came from the discovery list, so the retry flag is set and the manual-port flag
    // stays clear.
    QVERIFY(hw.hasLogFlag(ComHw::kRetryTcp));
    QVERIFY(!hw.hasLogFlag(ComHw::kManualPort));
    // Discovery stops once connecting begins.
    QVERIFY(!h.tracker.isRunning());

    // The session reaches its poll cycle: the nozzles get their status.
    QVERIFY(h.stepUntil([&] { return h.polling(); }));
    QCOMPARE(h.text("Lbl_ConnectionText"), QStringLiteral("Conectado!"));
    QVERIFY(!h.dlg.isVisible());
    // The main window's label shows the TCP port in use.
    QVERIFY(h.outer.portLabels.contains(QStringLiteral("Porta: %1").arg(dev.tcpPort())));
}

void FormConnectionTest::typedAfterChoosingDevice()
{
    Harness h;
    sim::DemoDevice& dev = h.startDevice();
    h.dlg.setPreferredPort(dev.tcpPort());
    QVERIFY(h.discover());
    h.clickRow(0);
    const ComHw& hw = h.core.hw();
    // Connect moves to the Start page and BitBtn3 cancels back to Eth. The hw fields keep what the
    // connect wrote, so they can be inspected after the cancel.
    auto connectAndCancel = [&] {
        QTest::mouseClick(h.w<QPushButton>("Btn_EthConnect"), Qt::LeftButton);
        QCOMPARE(h.dlg.page(), FormConnection::Start);
        QTest::mouseClick(h.w<QPushButton>("BitBtn3"), Qt::LeftButton);
        QCOMPARE(h.dlg.page(), FormConnection::Eth);
    };

    // A typed address that the list does not show: no device texts, and the
    // port counts as chosen by hand.
    h.type("LEdt_IP", QStringLiteral("127.0.0.5"));
    connectAndCancel();
    QCOMPARE(hw.hostAddress, QStringLiteral("127.0.0.5"));
    QVERIFY(hw.hasLogFlag(ComHw::kManualPort));
    QVERIFY(hw.deviceMac.isEmpty());
    QVERIFY(hw.deviceName.isEmpty());

    // A typed address that the list shows takes that device's texts.
    QVERIFY(h.stepUntil([&] { return h.tracker.indexOfAddress(QStringLiteral("127.0.0.2")) == 0; }, 50, 200));
    h.type("LEdt_IP", QStringLiteral("127.0.0.2"));
    connectAndCancel();
    QCOMPARE(hw.hostAddress, QStringLiteral("127.0.0.2"));
    QVERIFY(!hw.hasLogFlag(ComHw::kManualPort));
    QCOMPARE(hw.deviceMac, QStringLiteral("00:50:C2:8A:11:3F"));
    QCOMPARE(hw.deviceDescription, QStringLiteral("QL23004711"));
}

void FormConnectionTest::chosenDeviceAfterTyping()
{
    Harness h;
    sim::DemoDevice& dev = h.startDevice();
    h.dlg.setPreferredPort(dev.tcpPort());
    QVERIFY(h.discover());
    const ComHw& hw = h.core.hw();
    auto connectAndCancel = [&] {
        QTest::mouseClick(h.w<QPushButton>("Btn_EthConnect"), Qt::LeftButton);
        QCOMPARE(h.dlg.page(), FormConnection::Start);
        QTest::mouseClick(h.w<QPushButton>("BitBtn3"), Qt::LeftButton);
        QCOMPARE(h.dlg.page(), FormConnection::Eth);
    };
    auto connectedToTheDevice = [&] {
        return hw.hostAddress == QLatin1String("127.0.0.2") && hw.deviceMac == QLatin1String("00:50:C2:8A:11:3F")
               && hw.deviceDescription == QLatin1String("QL23004711") && !hw.hasLogFlag(ComHw::kManualPort);
    };

    // An address typed first, then the device chosen with the mouse.
    h.type("LEdt_IP", QStringLiteral("127.0.0.5"));
    // Typing alone sets addressTyped; choosing a row clears it and puts the row's address in the
    // field.
    QVERIFY(h.dlg.addressTyped());
    h.clickRow(0);
    QVERIFY(!h.dlg.addressTyped());
    connectAndCancel();
    // The failure message prints the host address that was actually stored.
    QVERIFY2(connectedToTheDevice(), qPrintable(hw.hostAddress));

    // Typed again, then the device chosen with the keys.
    h.type("LEdt_IP", QStringLiteral("127.0.0.5"));
    QVERIFY(h.dlg.addressTyped());
    h.grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(h.grid(), Qt::Key_Down); // the empty row offers nothing
    QVERIFY(!h.w<QPushButton>("Btn_EthConnect")->isEnabled());
    // Moving back to row 0 with the keys selects it just as a click does, refilling the address
    // field.
    QTest::keyClick(h.grid(), Qt::Key_Up);
    QCOMPARE(h.w<QLineEdit>("LEdt_IP")->text(), QStringLiteral("127.0.0.2"));
    connectAndCancel();
    QVERIFY2(connectedToTheDevice(), qPrintable(hw.hostAddress));
}

void FormConnectionTest::deviceSettingsCommands()
{
    Harness h;
    sim::DemoDevice& dev = h.startDevice();
    // No ':' and no 'Z' in the name: no host-name letter is chosen and the
    // command carries 'A'.
    dev.responder().setHostName(QStringLiteral("QUILLON-X9"));
    QVERIFY(h.discover());
    h.clickRow(0);
    // The host-name combo has no current item for this name; see the comment above.
    QCOMPARE(h.w<QComboBox>("CB_CfgHost")->currentIndex(), -1);

    // The DHCP box starts checked for this station, so one click turns DHCP off and enables the
    // IP, mask and gateway fields.
    h.tick("CK_CfgDHCP"); // DHCP off: the fields open
    QVERIFY(h.w<QLineEdit>("LEdt_CfgIP")->isEnabled());

    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        const char* caption;
        QString error;
    };
    const Case refused[] = {
        {"0.0.0.2", "255.0.0.0", "127.0.0.1", "Lbl_CfgIP", QStringLiteral("Endereço IP inválido...")},
        {"127.0.0.0", "255.0.0.0", "127.0.0.1", "Lbl_CfgIP", QStringLiteral("Endereço IP inválido...")},
        {"127.0.0.2", "255.0.0", "127.0.0.1", "Lbl_CfgMask", QStringLiteral("Sub-Máscara inválida...")},
        {"127.0.0.2", "255.0.0.0", "127.0.0.", "Lbl_CfgGateway", QStringLiteral("Gateway inválido...")},
        {"192.168.0.10", "255.255.255.0", "192.168.1.1", "Lbl_CfgGateway",
         QStringLiteral("Erro... Endereço IP e Gateway devem estar na mesma faixa...")},
    };
    // All three fields are retyped on each pass. Closing the box and processing events before the
    // next click lets openBox find only the new box.
    for (const Case& c : refused) {
        h.type("LEdt_CfgIP", QString::fromLatin1(c.ip));
        h.type("LEdt_CfgMask", QString::fromLatin1(c.mask));
        h.type("LEdt_CfgGateway", QString::fromLatin1(c.gateway));
        QTest::mouseClick(h.w<QPushButton>("Btn_CfgChange"), Qt::LeftButton);
        QVERIFY2(h.text("Lbl_NetTracker").endsWith(c.error), c.ip);
        QCOMPARE(h.colour(c.caption), QRgb(rgb::kRed));
        QMessageBox* box = h.openBox("NetTrackerMessage");
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("NetTracker"));
        QCOMPARE(box->text(), c.error);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->close();
        QCoreApplication::processEvents();
    }
    // One more step gives any datagram time to arrive; none of the refused cases may reach the
    // device.
    h.step(50);
    QCOMPARE(dev.responder().commandCount(), 0);

    // Good settings reach the device, which confirms them.
    h.type("LEdt_CfgIP", QStringLiteral("127.0.0.2"));
    h.type("LEdt_CfgMask", QStringLiteral("255.0.0.0"));
    h.type("LEdt_CfgGateway", QStringLiteral("127.0.0.1"));
    QTest::mouseClick(h.w<QPushButton>("Btn_CfgChange"), Qt::LeftButton);
    // The captions return to the palette colour as soon as the click is accepted, before any reply
    // from the device.
    for (const char* caption : {"Lbl_CfgIP", "Lbl_CfgMask", "Lbl_CfgGateway"})
        QCOMPARE(h.colour(caption), kPaletteText);
    QVERIFY(
        h.stepUntil([&] { return h.text("Lbl_NetTracker").contains(QStringLiteral("confirmou que as")); }, 50, 200));
    QCOMPARE(dev.responder().commandCount(), 1);
    // Reads the single command the responder recorded; its fields must match what was typed.
    const auto c = *dev.responder().lastCommand();
    QCOMPARE(c.kind, sim::DiscoveryResponder::Command::Kind::SetNetwork);
    QCOMPARE(c.hostLetter, 'A');
    QVERIFY(!c.dhcp);
    QVERIFY((c.ip == Ipv4Octets{127, 0, 0, 2}));
    QVERIFY((c.mask == Ipv4Octets{255, 0, 0, 0}));
    QVERIFY((c.gateway == Ipv4Octets{127, 0, 0, 1}));
    QVERIFY(!dev.simulator().station().info.dhcp); // the next identification tells it

    // Restoring asks first; "Yes" sends the command.
    QTest::mouseClick(h.w<QPushButton>("BitBtn1"), Qt::LeftButton);
    QMessageBox* question = h.openBox("RestoreQuestion");
    QVERIFY(question);
    QCOMPARE(question->windowTitle(), QStringLiteral("Configuração URL"));
    QCOMPARE(question->text(), QStringLiteral("Resetar Configuração ... Deseja continuar "));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    QVERIFY(h.stepUntil([&] { return h.text("Lbl_NetTracker").contains(QStringLiteral("padrão foram restauradas!")); },
                        50, 200));
    QCOMPARE(dev.responder().commandCount(), 2);
    // The restore turned DHCP back on in the simulated station.
    QVERIFY(dev.simulator().station().info.dhcp);

    // A command that cannot leave says so.
    h.tracker.reset(); // discovery's socket is closed
    // The fields still hold the good values from above, so only the closed socket can stop the
    // send.
    QTest::mouseClick(h.w<QPushButton>("Btn_CfgChange"), Qt::LeftButton);
    QVERIFY(
        h.text("Lbl_NetTracker")
            .endsWith(QStringLiteral("Falha ao enviar as novas configurações ao dispositivo 00:50:C2:8A:11:3F...")));
    QCOMPARE(h.colour("Lbl_NetTracker"), QRgb(rgb::kRed));
}

// status is checked as a suffix of Lbl_NetTracker, and captionRed refers to Lbl_IP.
void FormConnectionTest::typedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("captionRed");
    QTest::addColumn<QString>("status");
    const QString ok = QStringLiteral("\tTudo OK!!! Clique no botão 'Conectar'");
    const QString bad = QStringLiteral("Erro. Endereço do dispositivo é inválido...");
    QTest::newRow("same network") << "127.0.0.9" << true << false << ok;
    // A valid loopback address outside the PC's 127.0.0.x is accepted, but the status shows both
    // addresses with a warning.
    QTest::newRow("other network") << "127.1.0.9" << true << false
                                   << QStringLiteral("\r\n\t\tSeu PC: 127.0.0.1     Equipamento: 127.1.0.9");
    QTest::newRow("out of range") << "127.0.0.256" << false << true << bad;
    QTest::newRow("last number empty") << "127.0.0." << false << true << bad;
    QTest::newRow("two dots") << "127.0.1" << false << true << bad;
    QTest::newRow("empty") << "" << false << true << bad;
    QTest::newRow("name") << "concentrador" << false << true << bad;
    // IPv6 loopback passes the loopback-only rule as well.
    QTest::newRow("ipv6 loopback") << "::1" << true << false << ok;
    QTest::newRow("colon but no address") << "abc:def" << false << true << bad;
    // A well-formed address that is not loopback leaves the caption in its normal colour but keeps
    // Connect disabled in loopback-only mode.
    QTest::newRow("not this computer")
        << "10.0.0.1" << false << false
        << QStringLiteral("Erro. Neste modo o console conecta apenas a este computador (endereços 127.x.x.x)...");
}

void FormConnectionTest::typedAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QFETCH(bool, captionRed);
    QFETCH(QString, status);
    Harness h;
    h.dlg.showForEthernet();
    // An empty row first types "1" and then erases it with Backspace, because clearing a field
    // that is already empty makes no edit and would leave addressTyped false.
    h.type("LEdt_IP", typed.isEmpty() ? QStringLiteral("1") : typed);
    if (typed.isEmpty())
        QTest::keyClick(h.w<QLineEdit>("LEdt_IP"), Qt::Key_Backspace);
    QVERIFY(h.dlg.addressTyped());
    QCOMPARE(h.w<QPushButton>("Btn_EthConnect")->isEnabled(), enabled);
    QCOMPARE(h.colour("Lbl_IP"), captionRed ? QRgb(rgb::kRed) : kPaletteText);
    QVERIFY2(h.text("Lbl_NetTracker").endsWith(status), qPrintable(h.text("Lbl_NetTracker")));
    // Only the 127.1 row produces the warning, which is drawn in this literal colour rather than
    // the palette's or rgb::'s.
    if (typed.startsWith(QLatin1String("127.1"))) {
        QVERIFY(h.text("Lbl_NetTracker").contains(QStringLiteral(" - AVISO: O seu computador e o disposito target")));
        QCOMPARE(h.colour("Lbl_NetTracker"), QRgb(0xFF8C00));
    }
}

// item is the combo index and port is the number that index stands for; the combo starts at index
// 2, which is 1771.
void FormConnectionTest::portChoices_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("port");
    QTest::newRow("857") << 0 << 857;
    QTest::newRow("771") << 1 << 771;
    QTest::newRow("1771") << 2 << 1771;
    QTest::newRow("2001") << 3 << 2001;
}

void FormConnectionTest::portChoices()
{
    QFETCH(int, item);
    QFETCH(int, port);
    Harness h;
    h.dlg.showForEthernet();
    auto* ports = h.w<QComboBox>("Cb_Port");
    QCOMPARE(ports->count(), 4);
    QCOMPARE(ports->currentText(), QStringLiteral("1771"));
    // Changing the index in code, rather than with a click, is enough for the connect to take the
    // new port.
    ports->setCurrentIndex(item);
    QCOMPARE(ports->currentText(), QString::number(port));
    h.type("LEdt_IP", QStringLiteral("127.0.0.1"));
    QTest::mouseClick(h.w<QPushButton>("Btn_EthConnect"), Qt::LeftButton);
    QCOMPARE(h.core.hw().hostAddress, QStringLiteral("127.0.0.1"));
    // One 100 ms step lets the first attempt store the port and show it in the connection text.
    h.step(100);
    QCOMPARE(h.core.hw().tcpPort, port);
    QVERIFY(h.text("Lbl_ConnectionText").contains(QStringLiteral("Ip: 127.0.0.1 Porta: %1 Tentativa: 1").arg(port)));

    // "Cancelar": back to the Ethernet page, the request withdrawn.
    QTest::mouseClick(h.w<QPushButton>("BitBtn3"), Qt::LeftButton);
    QCOMPARE(h.dlg.page(), FormConnection::Eth);
    QCOMPARE(h.text("Lbl_ConnectionText"), QStringLiteral("..."));
    QVERIFY(!h.core.session().sessionWanted());
    // The attempt count reads 4 after cancelling, whatever port was chosen.
    QCOMPARE(h.core.hw().attempts, 4);
    QCOMPARE(h.outer.menusDisconnected, 1);
    QVERIFY(h.tracker.isRunning());
}

void FormConnectionTest::connectTextsUntilGivingUp()
{
    Harness h;
    // A loopback port nobody listens on: every attempt is refused.
    quint16 port = 0;
    {
        // The server listens only inside this block and closes at the closing brace, leaving a
        // port number that is most likely unused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    h.dlg.setPreferredPort(port);
    h.dlg.showForEthernet();
    // Nobody answers discovery: one empty row, and the list says so.
    for (int i = 0; i < 30; ++i)
        h.step(50);
    QCOMPARE(h.gridRows(), 1);
    QVERIFY(h.w<QLabel>("Lbl_NetTrackerEmpty")->isVisible());
    h.type("LEdt_IP", QStringLiteral("127.0.0.1"));
    QTest::mouseClick(h.w<QPushButton>("Btn_EthConnect"), Qt::LeftButton);
    const QString base = QStringLiteral("\r\nIp: 127.0.0.1 Porta: %1 Tentativa: ").arg(port);
    // Each attempt rewrites the text with its own number while the dialog stays on the Start page;
    // attempts 1 to 3 are checked in order.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QVERIFY(h.stepUntil([&] { return h.text("Lbl_ConnectionText").endsWith(base + QString::number(attempt)); }));
        QVERIFY(h.text("Lbl_ConnectionText").startsWith(QStringLiteral("Conectando.")));
        QCOMPARE(h.dlg.page(), FormConnection::Start);
    }
    // After the third attempt, the text switches to the failure message, with the error code shown
    // in its own label.
    QVERIFY(h.stepUntil([&] { return h.text("Lbl_ConnectionText") == QStringLiteral("Falha de Conexão...\r\n"); }));
    QVERIFY(!h.text("Lbl_TcpErrorCode").isEmpty()); // the refusal, with its code
    QVERIFY(h.outer.menusDisconnected >= 1);
    // Two seconds later the dialog is back at its first page.
    QVERIFY(h.stepUntil([&] { return h.dlg.page() == FormConnection::Home; }, 50, 100));
    QVERIFY(!h.core.session().sessionWanted());
    QVERIFY(h.dlg.isVisible());
}

void FormConnectionTest::serialPortList()
{
    Harness h;
    // A fixed list of two ports, so the serial page shows a known set; set() can change it later
    // in the test.
    FixedPortSource ports(
        {{QStringLiteral("ttyS0"), QStringLiteral("Ser")}, {QStringLiteral("ttyUSB0"), QStringLiteral("ftd")}});
    h.dlg.setPortSource(&ports);
    // The main window's caption follows the access mode.
    QSignalSpy caption(&h.dlg, &FormConnection::captionChanged);
    const QString captions[] = {QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic | [SERIAL]"),
                                QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic| [MODO CONSULTA] | [SERIAL]"),
                                QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic| [MODO EDIÇÃO] | [SERIAL]")};
    // Modes 0 to 2 are cast straight to AccessMode. Each pass returns to Home and picks Serial,
    // which emits one captionChanged, so the spy's count is always the pass number plus 1.
    for (int mode = 0; mode < 3; ++mode) {
        h.core.session().setAccessMode(static_cast<AccessMode>(mode));
        h.dlg.showHome();
        QTest::mouseClick(h.w<QPushButton>("Btn_TypeSerial"), Qt::LeftButton);
        QCOMPARE(caption.size(), mode + 1);
        QCOMPARE(caption.last().at(0).toString(), captions[mode]);
    }
    QTest::mouseClick(h.w<QPushButton>("Btn_BackUartType"), Qt::LeftButton);
    QTest::mouseClick(h.w<QPushButton>("Btn_TypeEth"), Qt::LeftButton);
    QCOMPARE(caption.last().at(0).toString(),
             QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic| [MODO EDIÇÃO] | [ETHERNET]"));
    QCOMPARE(h.dlg.page(), FormConnection::Eth);
    QVERIFY(h.tracker.isRunning());
    // Leaving the Ethernet page stops discovery, and entering it starts discovery again.
    QTest::mouseClick(h.w<QPushButton>("Btn_BackEthType"), Qt::LeftButton);
    QVERIFY(!h.tracker.isRunning());
    QTest::mouseClick(h.w<QPushButton>("Btn_TypeSerial"), Qt::LeftButton);
    QCOMPARE(h.dlg.page(), FormConnection::Uart);
    auto* list = h.w<QListWidget>("LB_COMs");
    auto* connectButton = h.w<QPushButton>("Btn_UartConnect");
    // Until manual mode is chosen, the list stays hidden and Connect stays disabled.
    QVERIFY(!list->isVisible());
    QVERIFY(!connectButton->isEnabled());

    h.tick("RB_ConManual");
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("ttyS0 (Porta Física)"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("ttyUSB0 (Porta Virtual)"));
    QVERIFY(!h.w<QLabel>("Lbl_UartError")->isVisible());
    QVERIFY(!connectButton->isEnabled());
    QVERIFY(h.core.session().flags().test(req::kManualSerial));
    // Connect becomes enabled only once a port in the list is selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QVERIFY(connectButton->isEnabled());

    // A port that vanishes is noticed while the list is shown; with none
    // left, the list says so and "Conectar" stays off.
    ports.set({});
    // QTRY_COMPARE_WITH_TIMEOUT runs the event loop for up to 3000 ms of real time; the list is
    // refreshed there, not by step().
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 0, 3000);
    QVERIFY(h.w<QLabel>("Lbl_UartError")->isVisible());
    QCOMPARE(h.text("Lbl_UartError"), QStringLiteral("<- Nenhuma porta foi encontrada..."));
    QVERIFY(!connectButton->isEnabled());
    ports.set({{QStringLiteral("ttyACM0"), QStringLiteral("cdc")}});
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 3000);
    QVERIFY(!h.w<QLabel>("Lbl_UartError")->isVisible());

    // Automatic mode hides the list and enables Connect without a port, clearing the manual-serial
    // flag.
    h.tick("RB_ConAuto");
    QVERIFY(!list->isVisible());
    QVERIFY(connectButton->isEnabled());
    QVERIFY(!h.core.session().flags().test(req::kManualSerial));

    QTest::mouseClick(h.w<QPushButton>("Btn_BackUartType"), Qt::LeftButton);
    QCOMPARE(h.dlg.page(), FormConnection::Home);
    // Going back from the serial page leaves the attempt count at 4.
    QCOMPARE(h.core.hw().attempts, 4);
}

// Names that fail the format check disable Connect at once. Names that pass enable it, and the
// port's existence is checked only when Connect is clicked. A bare name is looked up under /dev,
// as the ttyQLN9 row's message shows.
void FormConnectionTest::typedSerialPort_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("error"); // after "Conectar"
    const QString badName =
        QStringLiteral("Erro. Nome de porta inválido: digite um nome como ttyUSB0 ou um caminho como /dev/ttyUSB0...");
    QTest::newRow("spaces") << "tty USB0" << false << badName;
    QTest::newRow("relative path") << "dev/ttyS0" << false << badName;
    QTest::newRow("climbing path") << "/dev/../etc/passwd" << false << badName;
    QTest::newRow("missing device")
        << "/dev/qln-no-such-port" << true
        << QStringLiteral("Erro. A porta /dev/qln-no-such-port não existe ou não é uma porta serial...");
    QTest::newRow("not a terminal") << "/dev/null" << true
                                    << QStringLiteral(
                                           "Erro. A porta /dev/null não existe ou não é uma porta serial...");
    QTest::newRow("missing name") << "ttyQLN9" << true
                                  << QStringLiteral(
                                         "Erro. A porta /dev/ttyQLN9 não existe ou não é uma porta serial...");
}

void FormConnectionTest::typedSerialPort()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QFETCH(QString, error);
    Harness h;
    // An empty source, so only the typed name can be chosen.
    FixedPortSource none;
    h.dlg.setPortSource(&none);
    h.dlg.showForSerial();
    h.tick("RB_ConManual");
    h.type("LEdt_Port", typed);
    auto* connectButton = h.w<QPushButton>("Btn_UartConnect");
    QCOMPARE(connectButton->isEnabled(), enabled);
    if (enabled)
        QTest::mouseClick(connectButton, Qt::LeftButton);
    // For disabled rows the error is already showing without a click; for enabled rows it appears
    // after the click. In both cases the page stays on Uart and no session is requested.
    QCOMPARE(h.text("Lbl_PortCheck"), error);
    QCOMPARE(h.dlg.page(), FormConnection::Uart);
    QVERIFY(!h.core.session().sessionWanted());
}

void FormConnectionTest::serialOverPseudoTerminal()
{
    Harness h;
    sim::Options o;
    o.living = false;
    sim::Simulator device(o);
    // The simulator serves the pseudo-terminal whose path it returns; an empty path means none was
    // opened.
    const QString pty = device.openPty();
    QVERIFY(!pty.isEmpty());
    // Extra ports are added to the list and shown as virtual ports, so the pseudo-terminal can be
    // chosen like any other.
    h.dlg.setExtraPorts({pty});
    QSignalSpy serialStarted(&h.dlg, &FormConnection::serialConnectStarted);
    h.dlg.showForSerial();
    h.tick("RB_ConManual");
    auto* list = h.w<QListWidget>("LB_COMs");
    const QList<QListWidgetItem*> found = list->findItems(pty + QStringLiteral(" (Porta Virtual)"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    QTest::mouseClick(h.w<QPushButton>("Btn_UartConnect"), Qt::LeftButton);
    QCOMPARE(serialStarted.size(), 1);
    QCOMPARE(h.dlg.page(), FormConnection::Start);
    // A port picked from the list in manual mode sets the manual-port flag, unlike a device picked
    // from the discovery grid.
    QVERIFY(h.core.hw().hasLogFlag(ComHw::kManualPort));
    QVERIFY(h.stepUntil(
        [&] { return h.text("Lbl_ConnectionText") == QStringLiteral("Conectando...\r\nTentativa na porta ") + pty; }));
    QVERIFY(h.stepUntil([&] { return h.polling(); }));
    QCOMPARE(h.core.hw().serialName, pty);
    QVERIFY(h.outer.portLabels.contains(QStringLiteral("Porta: ") + pty));
    QVERIFY(!h.dlg.isVisible());
}

// Creates the application object and runs the private slots; the .moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(FormConnectionTest)
#include "form_connection_test.moc"
