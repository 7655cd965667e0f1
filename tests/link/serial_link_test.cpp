#include "link/link_recorder.h"
#include "link/reply_view.h"
#include "link/serial_link.h"
#include "platform/pty_pair.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace qln;
using qln::test::PtyPair;
using qln::test::replyFrame;
using qln::test::waitUntil;

namespace {

struct Replies : ReplyHandler {
    std::vector<QByteArray> got;
    std::vector<int> starts; // where each reply began in the RX area
    std::function<void()> onReply;
    void ordinaryReply(LinkBuffer& b) override
    {
        got.push_back(ReplyView(b).frame().toByteArray());
        starts.push_back(b.replyStart);
        if (onReply)
            onReply();
    }
    void tunnelMessage(LinkBuffer&) override { }
};

struct SerialFixture : ::testing::Test {
    ComHw hw;
    ManualClock clock;
    Link link{hw, clock};
    test::LinkRecorder ui{link};
    Replies replies;
    SerialDriver driver;
    FixedPortSource ports;
    SerialLink serial{link, driver, ports};

    SerialFixture()
    {
        link.parser().setHandler(&replies);
        hw.transport = Transport::Serial;
        hw.deviceMode = DeviceMode::Concentrator;
    }
    void list(std::initializer_list<QString> names)
    {
        QList<PortInfo> l;
        for (const QString& n : names)
            l.append({n, QStringLiteral("pty")});
        ports.set(l);
    }
    // Steps the connect procedure until it reports the link up.
    bool connect(int maxSteps = 12)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (link.connectStep())
                return true;
        }
        return false;
    }
    void request(std::uint8_t code)
    {
        hw.beginFrame();
        hw.appendHexByte(code);
        hw.closeFrame();
    }
    // The device's side of the port may open again: the console let it go.
    static bool released(const QString& path)
    {
        SerialDriver probe;
        int p = -1;
        return probe.openPort(path, 9600, p) == SerialDriver::kOk;
    }
};

} // namespace

TEST_F(SerialFixture, ConnectsStepByStepAndExchangesFramesThroughTheParser)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});

    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(ui.texts.last(), QStringLiteral("Conectando ... "));
    EXPECT_EQ(hw.portCount, 1);
    EXPECT_EQ(hw.portKinds, QStringList{QStringLiteral("pty")});
    EXPECT_EQ(serial.step(), SerialLink::Step::ListPorts);
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(ui.texts.last(), QStringLiteral("Conectando...\r\nTentativa na porta ") + pty.path);
    EXPECT_EQ(serial.step(), SerialLink::Step::ChoosePort);
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(hw.serialName, pty.path);
    EXPECT_EQ(serial.step(), SerialLink::Step::Open);
    EXPECT_EQ(hw.portIndex, 0) << "the next attempt starts over at the first port";
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::Opened);
    EXPECT_TRUE(hw.serialOpen);
    EXPECT_EQ(hw.serialBaud, 9600);
    EXPECT_EQ(hw.serialPortNumber, serial.port());
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: ") + pty.path);
    EXPECT_TRUE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::Start);
    EXPECT_TRUE(hw.isLinkUp());
    EXPECT_GE(ui.dialogShown, 1);

    // Identification request out, reply back in three pieces.
    request(0x12);
    EXPECT_EQ(pty.receive(10), ">?00021264");
    const QByteArray reply = replyFrame("12ABCDEF");
    for (qsizetype i = 0; i < reply.size(); i += 7)
        ASSERT_TRUE(pty.send(reply.mid(i, 7)));
    ASSERT_TRUE(waitUntil([&] { return replies.got.size() == 1; }));
    EXPECT_EQ(replies.got[0] + '\r', reply);

    // A session answers a reply with its next request from inside the
    // parser; the next reply lands at the start of the emptied RX area.
    int round = 0;
    replies.onReply = [&] {
        if (++round < 3)
            request(0x01);
    };
    ASSERT_TRUE(pty.send(replyFrame("0B01")));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pty.receive(10), ">?00020162");
        ASSERT_TRUE(pty.send(replyFrame("01AA")));
        ASSERT_TRUE(waitUntil([&] { return int(replies.got.size()) == 3 + i; }));
        EXPECT_EQ(replies.got.back(), replyFrame("01AA", false));
        EXPECT_EQ(replies.starts.back(), 0);
    }
    EXPECT_EQ(ReplyView(hw.serial).frame().toByteArray(), replyFrame("01AA", false));
}

TEST_F(SerialFixture, EachConnectFromStepZeroTriesTheNextListedPort)
{
    PtyPair first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    list({first.path, second.path});

    ASSERT_TRUE(connect());
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: ") + first.path);
    EXPECT_EQ(hw.portIndex, 1);

    // The session found the first port silent and reconnects: step 0 lets
    // the open port go.
    EXPECT_FALSE(link.connectStep());
    EXPECT_FALSE(hw.serialOpen);
    EXPECT_EQ(ui.closed, 1);
    EXPECT_TRUE(released(first.path));
    ASSERT_TRUE(connect());
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: ") + second.path);
    EXPECT_EQ(hw.portIndex, 0);

    ASSERT_TRUE(connect());
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: ") + first.path) << "after the last port, the first";
    EXPECT_TRUE(released(second.path));
}

TEST_F(SerialFixture, PortsThatDoNotExistAreSkippedNamesNeedNoNumber)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // A stable name without a number, as under /dev/serial/by-id.
    QTemporaryDir dir;
    const QString byId = dir.path() + QStringLiteral("/usb-Adapter_Serial-if00-port");
    ASSERT_TRUE(QFile::link(pty.path, byId));
    list({QStringLiteral("/dev/qln-unplugged"), byId});

    ASSERT_TRUE(connect());
    EXPECT_EQ(hw.serialName, byId);
    EXPECT_TRUE(ui.texts.contains(QStringLiteral("Conectando...\r\nTentativa na porta /dev/qln-unplugged")));
}

TEST_F(SerialFixture, PortListAndExistence)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ports.set({{QStringLiteral("ttyS0"), QStringLiteral("Ser")},
               {QStringLiteral("ttyUSB0"), QStringLiteral("ftd")},
               {QStringLiteral("ttyACM0"), QStringLiteral("cdc")}});
    hw.portIndex = 2;
    serial.listPorts();
    EXPECT_EQ(hw.portNames, (QStringList{"ttyS0", "ttyUSB0", "ttyACM0"}));
    EXPECT_EQ(hw.portKinds, (QStringList{"Ser", "ftd", "cdc"}));
    EXPECT_EQ(hw.portCount, 3);
    EXPECT_EQ(hw.portIndex, 2);

    struct Case {
        QString name;
        bool exists;
    };
    const Case cases[] = {
        {QStringLiteral("ttyUSB0"), true},    {QStringLiteral("ttyUSB1"), false},
        {QStringLiteral("S0"), false},        {pty.path, true},
        {QStringLiteral("/dev/null"), false}, {QStringLiteral("/dev/qln-none"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serial.portExists(c.name), c.exists) << c.name.toStdString();

    // The adapter at the index was unplugged: the index must stay valid.
    ports.set({{QStringLiteral("ttyS0"), QStringLiteral("Ser")}});
    serial.listPorts();
    EXPECT_EQ(hw.portCount, 1);
    EXPECT_EQ(hw.portIndex, 0);

    // An unreadable list changes nothing; names are unknown, paths still checked.
    ports.setUnreadable(true);
    hw.portIndex = 4; // chosen from a longer list
    serial.listPorts();
    EXPECT_EQ(hw.portNames, QStringList{"ttyS0"});
    EXPECT_EQ(hw.portIndex, 0);
    EXPECT_FALSE(serial.portExists(QStringLiteral("ttyS0")));
    EXPECT_TRUE(serial.portExists(pty.path));

    EXPECT_FALSE(link.connectStep()); // the procedure is past its first step
    ASSERT_NE(serial.step(), SerialLink::Step::Start);
    serial.nextPort();
    EXPECT_EQ(hw.portIndex, 0);
    EXPECT_EQ(serial.step(), SerialLink::Step::Start) << "past the last port the procedure starts over";
}

TEST_F(SerialFixture, WithoutPortsTheProcedureKeepsLooking)
{
    list({});
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::ListPorts);
    EXPECT_EQ(hw.portCount, 0);
    EXPECT_FALSE(hw.serialOpen);
}

TEST_F(SerialFixture, APortInUsePausesTenSecondsThenTheListIsTriedAgain)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});
    SerialDriver otherProgram;
    int held = -1;
    ASSERT_EQ(otherProgram.openPort(pty.path, 9600, held), SerialDriver::kOk);

    for (int i = 0; i < 4; ++i)
        link.connectStep();
    ASSERT_EQ(serial.step(), SerialLink::Step::InUsePause);
    EXPECT_FALSE(hw.serialOpen);
    clock.advance(SerialLink::kInUsePauseMs - 1);
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::InUsePause);
    clock.advance(1);
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::Start);

    otherProgram.closePort(held);
    ASSERT_TRUE(connect());
    EXPECT_EQ(hw.serialName, pty.path);
}

TEST_F(SerialFixture, AnUnpluggedDeviceReleasesThePortAndTheLinkGoesDown)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});
    ASSERT_TRUE(connect());
    const int port = serial.port();

    EXPECT_TRUE(link.isUp());
    pty.unplug();
    ASSERT_TRUE(waitUntil([&] { return !hw.serialOpen; }));
    EXPECT_FALSE(hw.isLinkUp());
    // Down at once, in words, before the session's next send finds it.
    EXPECT_FALSE(link.isUp());
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: ") + pty.path + QStringLiteral(" – sem comunicação"));
    EXPECT_TRUE(ui.status.last().startsWith(QStringLiteral("Serial ") + pty.path
                                            + QStringLiteral(": a porta deixou de responder")));
    EXPECT_EQ(serial.port(), -1);
    EXPECT_FALSE(driver.isPortOpen(port));
    request(0x01); // the session's next send finds the link down; nothing breaks

    // The session reconnects: the vanished port is skipped.
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(ui.texts.last(), QStringLiteral("Conectando ... "));
    EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::Start);
    EXPECT_EQ(ui.closed, 0);
}

TEST_F(SerialFixture, ClosingTheLinkReleasesThePort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});
    ASSERT_TRUE(connect());

    link.closeLink();
    EXPECT_EQ(ui.closed, 1);
    EXPECT_FALSE(hw.isLinkUp());
    EXPECT_EQ(serial.port(), -1);
    EXPECT_TRUE(released(pty.path));
    EXPECT_TRUE(ui.stuck.isEmpty());

    // The session drops the link while it handles a reply, that is from
    // inside the port's own data event.
    ASSERT_TRUE(connect());
    replies.onReply = [&] { link.closeLink(); };
    ASSERT_TRUE(pty.send(replyFrame("12")));
    ASSERT_TRUE(waitUntil([&] { return !hw.serialOpen; }));
    QCoreApplication::processEvents(); // the closed port object is deleted here
    EXPECT_EQ(hw.serialPortNumber, -1);
    EXPECT_TRUE(released(pty.path));
    replies.onReply = nullptr;

    // Start of the program with a port open.
    ASSERT_TRUE(connect());
    hw.serial.rxCount = 7;
    serial.reset();
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta:"));
    EXPECT_EQ(hw.serial.rxCount, 0);
    EXPECT_FALSE(hw.serialOpen);
    EXPECT_TRUE(released(pty.path));
}

TEST_F(SerialFixture, InputOutsideConcentratorModeIsDropped)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});
    ASSERT_TRUE(connect());
    int events = 0;
    // Connected after the link's own handler, so it runs after the read.
    QObject::connect(&driver, &SerialDriver::readyRead, [&](int) { ++events; });

    hw.deviceMode = DeviceMode::Passive;
    ASSERT_TRUE(pty.send(QByteArray(1200, 'z') + replyFrame("12")));
    ASSERT_TRUE(waitUntil([&] { return events > 0 && driver.bytesWaiting(serial.port()) == 0; }));
    EXPECT_EQ(hw.serial.rxCount, 0);
    EXPECT_TRUE(replies.got.empty());
}

TEST_F(SerialFixture, NoiseIsDroppedAsItArrivesSoAReplyAfterItIsFound)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    list({pty.path});
    ASSERT_TRUE(connect());

    // Noise nearly fills the RX area; the parser has looked at all of it.
    LinkBuffer& b = hw.serial;
    b.rxCount = b.parsePos = LinkBuffer::kArea - 10;
    // 20 000 bytes of noise, as fast as the line takes them, then the reply.
    const QByteArray noise(20000, '.');
    qsizetype sent = 0;
    ASSERT_TRUE(waitUntil([&] {
        const ssize_t n = ::write(pty.master, noise.constData() + sent, static_cast<size_t>(noise.size() - sent));
        sent += n > 0 ? n : 0;
        return sent == noise.size();
    }));
    ASSERT_TRUE(pty.send(replyFrame("12")));
    ASSERT_TRUE(waitUntil([&] { return !replies.got.empty(); }));
    EXPECT_EQ(replies.got.back(), replyFrame("12", false));
    EXPECT_LT(b.rxCount, LinkBuffer::kArea / 2) << "the noise went, the reply is at the start";
    EXPECT_EQ(driver.bytesWaiting(serial.port()), 0);
}

TEST_F(SerialFixture, APortChosenByHandIsTheOnlyOneTried)
{
    PtyPair other;
    ASSERT_TRUE(other.ok());
    list({other.path, QStringLiteral("/dev/qln-nonexistent")});
    hw.setLogFlag(ComHw::kManualPort, true);
    serial.listPorts();
    hw.portIndex = 1;
    link.resetConnect();
    EXPECT_EQ(serial.manualPort(), QStringLiteral("/dev/qln-nonexistent"));

    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(link.connectStep());
    // Given up with the reason; the other port was never opened.
    EXPECT_EQ(ui.abandoned, 1);
    EXPECT_EQ(ui.menusOff, 1);
    EXPECT_EQ(link.lastFailure(), QStringLiteral("Serial /dev/qln-nonexistent: porta não encontrada (erro 2)."));
    EXPECT_TRUE(ui.status.last().startsWith(link.lastFailure()));
    EXPECT_FALSE(hw.serialOpen);
    EXPECT_EQ(serial.port(), -1);
    for (const QString& label : std::as_const(ui.portLabels))
        EXPECT_FALSE(label.contains(other.path)) << label.toStdString();

    // A chosen port held by another program is waited for, never swapped.
    PtyPair chosen;
    ASSERT_TRUE(chosen.ok());
    list({other.path, chosen.path});
    serial.listPorts();
    hw.portIndex = 1;
    link.resetConnect();
    SerialDriver otherProgram;
    int held = -1;
    ASSERT_EQ(otherProgram.openPort(chosen.path, 9600, held), SerialDriver::kOk);
    for (int i = 0; i < 4; ++i)
        link.connectStep();
    ASSERT_EQ(serial.step(), SerialLink::Step::InUsePause);
    EXPECT_EQ(ui.status.last(),
              QStringLiteral("Serial %1: porta ocupada por outro programa (erro 16).|ff0000|5000|0").arg(chosen.path));
    otherProgram.closePort(held);
    clock.advance(SerialLink::kInUsePauseMs);
    ASSERT_TRUE(connect());
    EXPECT_EQ(hw.serialName, chosen.path);
}

TEST_F(SerialFixture, AChosenPortThatIsMissingIsLookedForAgainWhileTheLinkKeepsTrying)
{
    // The adapter's path (a link of its own, as udev makes) is not there;
    // it is looked for after growing pauses until it comes back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyQLN"));
    list({path});
    hw.setLogFlag(ComHw::kManualPort, true);
    serial.listPorts();
    hw.portIndex = 0;
    link.setKeepTrying(true);
    link.resetConnect();
    const QString reason = QStringLiteral("Serial %1: porta não encontrada (erro 2).").arg(path);
    int attempt = 2;
    for (const Ms pause : {1000u, 2000u}) {
        for (int i = 0; i < 4 && serial.step() != SerialLink::Step::RetryPause; ++i)
            EXPECT_FALSE(link.connectStep());
        ASSERT_EQ(serial.step(), SerialLink::Step::RetryPause);
        EXPECT_EQ(ui.texts.last(), Link::retryText(pause, attempt, reason));
        EXPECT_EQ(serial.connectWakeIn(clock.nowMs()), pause);
        clock.advance(pause);
        EXPECT_FALSE(link.connectStep());
        ++attempt;
    }
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(QFile::link(pty.path, path));
    ASSERT_TRUE(connect());
    EXPECT_EQ(ui.abandoned, 0);
    EXPECT_EQ(ui.menusOff, 0);
    EXPECT_FALSE(link.retrying());
}

TEST_F(SerialFixture, AnAdapterPluggedInAgainIsFoundUnderItsNewName)
{
    // The chosen adapter is known by its serial number once opened; back
    // under another name (links of their own, as udev makes) it is opened
    // there. Another adapter never is.
    PtyPair first, second, stranger;
    ASSERT_TRUE(first.ok() && second.ok() && stranger.ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString usb0 = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString usb1 = dir.filePath(QStringLiteral("ttyUSB1"));
    const QString usb2 = dir.filePath(QStringLiteral("ttyUSB2"));
    const QString serialNumber = QStringLiteral("A10K3XQ");
    ASSERT_TRUE(QFile::link(first.path, usb0));
    ports.set({{usb0, QStringLiteral("ftd"), serialNumber}});
    hw.setLogFlag(ComHw::kManualPort, true);
    serial.listPorts();
    hw.portIndex = 0;
    link.setKeepTrying(true);
    link.resetConnect();
    ASSERT_TRUE(connect());
    EXPECT_EQ(hw.serialName, usb0);

    // Unplugged and plugged in again: ttyUSB0 is gone, the adapter is ttyUSB1.
    link.closeLink();
    ASSERT_TRUE(QFile::remove(usb0));
    ASSERT_TRUE(QFile::link(second.path, usb1));
    ports.set({{usb1, QStringLiteral("ftd"), serialNumber}});
    link.resetConnect();
    ASSERT_TRUE(connect());
    EXPECT_EQ(hw.serialName, usb1);
    EXPECT_TRUE(std::any_of(ui.texts.cbegin(), ui.texts.cend(), [&](const QString& t) {
        return t.contains(QStringLiteral("Adaptador A10K3XQ reencontrado na porta ") + usb1);
    }));

    // Gone again, and only another adapter is there: it is not taken.
    link.closeLink();
    ASSERT_TRUE(QFile::remove(usb1));
    ASSERT_TRUE(QFile::link(stranger.path, usb2));
    ports.set({{usb2, QStringLiteral("ftd"), QStringLiteral("B77")}});
    link.resetConnect();
    for (int i = 0; i < 4 && serial.step() != SerialLink::Step::RetryPause; ++i)
        EXPECT_FALSE(link.connectStep());
    EXPECT_EQ(serial.step(), SerialLink::Step::RetryPause);
    EXPECT_FALSE(hw.serialOpen);
    EXPECT_EQ(hw.serialName, usb1);
    EXPECT_TRUE(released(stranger.path));
}

TEST(SerialTexts, EveryFailureToOpenIsSaidInWords)
{
    using F = SerialDriver::Failure;
    struct Case {
        F why;
        int errnum;
        const char* text;
    };
    const Case cases[] = {
        {F::NotFound, 2, "Serial /dev/ttyUSB0: porta não encontrada (erro 2)."},
        {F::InUse, 16, "Serial /dev/ttyUSB0: porta ocupada por outro programa (erro 16)."},
        {F::NotATerminal, 25, "Serial /dev/ttyUSB0: não é uma porta serial (erro 25)."},
        {F::NoPermission, 13,
         "Serial /dev/ttyUSB0: sem permissão para abrir a porta; o usuário precisa pertencer ao grupo 'dialout' "
         "(sudo adduser $USER dialout e depois entrar novamente na sessão) (erro 13)."},
        {F::Other, 5, "Serial /dev/ttyUSB0: não foi possível abrir a porta (erro 5)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialDriver::failureText(c.why, QStringLiteral("/dev/ttyUSB0"), c.errnum),
                  QString::fromUtf8(c.text));

    // The driver keeps the system's number for the text.
    SerialDriver driver;
    int port = -1;
    EXPECT_EQ(driver.openPort(QStringLiteral("/dev/qln-none"), 9600, port), SerialDriver::kFailed);
    EXPECT_EQ(driver.lastFailure(), F::NotFound);
    EXPECT_EQ(driver.lastErrno(), 2);
}
