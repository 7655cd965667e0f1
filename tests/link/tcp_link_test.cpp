/*
 * These tests drive the TCP side of Link by hand: each test calls connectStep over and over and
 * reads what the LinkRecorder caught, such as texts, status lines, port labels and counters. Time
 * comes from a ManualClock, so attempt lengths and pauses are checked by advancing it rather than
 * by sleeping. Only socket events need real waiting, through processEvents or waitUntil. A
 * SilentListener gives a loopback port that never answers, so attempts time out. A QTcpServer
 * gives a peer that answers, sends in pieces or drops the connection. The last test covers the
 * static helpers for error texts, port labels and the Qt-to-code mapping.
 */
#include "link/link.h"
#include "link/link_recorder.h"
#include "link/reply_view.h"
#include "platform/tcp_client.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qln;
using qln::test::replyFrame;
using qln::test::waitUntil;

namespace {

// Collects the frame of each ordinary reply in arrival order so a test can compare bytes. The
// stored frame lacks the trailing '\r', as the check that appends it shows.
struct Replies : ReplyHandler {
    std::vector<QByteArray> got;
    void ordinaryReply(LinkBuffer& b) override { got.push_back(ReplyView(b).frame().toByteArray()); }
    void tunnelMessage(LinkBuffer&) override { }
};

// A loopback listener whose accept queue is full, so that further connection
// attempts get no answer at all.
struct SilentListener {
    // The listening socket; closed last, after the filler connections.
    int listenFd = -1;
    // Client sockets that take up the accept queue; nothing ever accepts them.
    std::vector<int> fillers;
    // The port the kernel chose, in host byte order.
    quint16 port = 0;
    SilentListener()
    {
        // The value-initialised address leaves sin_port at 0, so bind takes any free loopback
        // port, and getsockname below reads it back.
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 0);
        // With a backlog of 0, a few pending connections fill the queue. Later SYNs then get no
        // answer, so a connect neither succeeds nor is refused.
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // The fillers are non-blocking so that connect returns at once instead of waiting on a
        // queue that may already be full.
        for (int i = 0; i < 3; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
        // Gives the filler handshakes 50 ms to reach the queue before any test connects.
        usleep(50000);
    }
    ~SilentListener()
    {
        for (int fd : fillers)
            ::close(fd);
        ::close(listenFd);
    }
};

// Members are built in declaration order, so the link gets a ready hw and clock, and the recorder
// gets a ready link.
struct TcpFixture : ::testing::Test {
    ComHw hw;
    ManualClock clock;
    Link link{hw, clock};
    test::LinkRecorder ui{link};
    Replies replies;

    // The handler must be set before any bytes are parsed. The fixture then sets a TCP
    // concentrator on loopback with a single attempt, and resetConnect starts the procedure from
    // these settings.
    TcpFixture()
    {
        link.parser().setHandler(&replies);
        link.attachInitialSocket();
        hw.transport = Transport::Tcp;
        hw.deviceMode = DeviceMode::Concentrator;
        hw.hostAddress = QStringLiteral("127.0.0.1");
        hw.attempts = 1;
        link.resetConnect();
    }
    // Polls connectStep up to 400 times. Each round lets Qt handle socket events for up to 5 ms
    // and then sleeps 2 ms, about 2.8 s of real time at most. The ManualClock is never advanced
    // here.
    bool connectTo(quint16 port)
    {
        hw.tcpPort = port;
        for (int i = 0; i < 400; ++i) {
            if (link.connectStep())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            usleep(2000);
        }
        return false;
    }
};

} // namespace

// Without keep-trying, three silent attempts lead to a give-up. Each attempt ends once 6001 ms
// have passed on the clock, so the three take 18003 ms. The give-up then waits 2000 ms before it
// abandons, closes and returns to the first page, and it does this only once.
TEST_F(TcpFixture, SilentPeerIsTriedThreeTimesThenGivenUp)
{
    SilentListener silent;
    hw.tcpPort = silent.port;
    // Set here so the test can check that giving up clears it.
    hw.setLogFlag(ComHw::kRetryTcp, true);
    const Ms start = clock.nowMs();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_FALSE(link.connectStep()); // step 0 starts the attempt
        EXPECT_EQ(link.tcpStep(), Link::TcpStep::Connecting);
        EXPECT_TRUE(ui.texts.last().endsWith(QStringLiteral("Tentativa: %1").arg(attempt)))
            << ui.texts.last().toStdString();
        EXPECT_TRUE(ui.texts.last().startsWith(QStringLiteral("Conectando.")));
        QCoreApplication::processEvents();
        clock.advance(3000);
        // At 3000 ms the attempt is still going; only the text's dots change.
        EXPECT_FALSE(link.connectStep()); // still waiting: the dots grow
        clock.advance(3001);
        EXPECT_FALSE(link.connectStep()); // the attempt is over
        EXPECT_FALSE(hw.tcp.socketError());
    }
    EXPECT_EQ(ui.texts.last(), QStringLiteral("Falha de Conexão...\r\n"));
    // Unsigned literal so the comparison matches the type of Ms.
    EXPECT_EQ(clock.nowMs() - start, 3 * 6001u);
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::GivingUp);
    EXPECT_EQ(ui.menusOff, 1);
    EXPECT_FALSE(hw.hasLogFlag(ComHw::kRetryTcp));

    // 1999 ms is one short of the 2000 ms give-up wait, so nothing may be abandoned yet.
    clock.advance(1999);
    link.connectStep();
    EXPECT_EQ(ui.abandoned, 0) << "the give-up waits 2 s without blocking";
    clock.advance(1);
    link.connectStep();
    EXPECT_EQ(ui.abandoned, 1);
    EXPECT_EQ(ui.closed, 1);
    EXPECT_EQ(ui.firstPage, 1);
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::GivingUp);
    link.connectStep();
    EXPECT_EQ(ui.abandoned, 1) << "the give-up runs once";
}

// With keep-trying on, the three attempts are followed by pauses of 1, 2 and 5 s, then 10 s for
// every later one, numbered from attempt 4. The session is never given up.
TEST_F(TcpFixture, KeepingOnAfterTheThreeAttemptsWithGrowingPauses)
{
    SilentListener silent;
    hw.tcpPort = silent.port;
    link.setKeepTrying(true);
    // One full failed attempt: it starts, then the clock jumps 6001 ms, past the attempt length.
    const auto failAttempt = [&] {
        EXPECT_FALSE(link.connectStep()); // starts the attempt
        EXPECT_EQ(link.tcpStep(), Link::TcpStep::Connecting);
        QCoreApplication::processEvents();
        clock.advance(6001);
        EXPECT_FALSE(link.connectStep()); // the attempt is over
    };
    for (int i = 0; i < 3; ++i)
        failAttempt();
    int attempt = 4;
    // After 5000 the pause stays at 10000. The last two rounds check that it is capped rather than
    // still growing.
    for (const Ms pause : {1000u, 2000u, 5000u, 10000u, 10000u}) {
        ASSERT_EQ(link.tcpStep(), Link::TcpStep::RetryPause) << attempt;
        EXPECT_TRUE(link.retrying());
        // The seconds come from pause / 1000, so 5000 shows as "5".
        const QString head = QStringLiteral("reconectando em %1 s (tentativa %2) – ").arg(pause / 1000).arg(attempt);
        EXPECT_EQ(ui.texts.last(), head + QStringLiteral("127.0.0.1, porta %1 não respondeu.").arg(silent.port));
        EXPECT_TRUE(ui.status.last().startsWith(head)) << ui.status.last().toStdString();
        // connectWakeIn reports the whole pause still ahead, so the caller can sleep that long
        // instead of polling.
        EXPECT_EQ(link.connectWakeIn(clock.nowMs()), pause) << "the session sleeps through the pause";
        // One millisecond short of the pause, the link must still be pausing.
        clock.advance(pause - 1);
        link.connectStep();
        EXPECT_EQ(link.tcpStep(), Link::TcpStep::RetryPause);
        clock.advance(1);
        link.connectStep();
        EXPECT_FALSE(link.retrying());
        failAttempt();
        ++attempt;
    }
    EXPECT_EQ(ui.menusOff, 0) << "never given up";
    EXPECT_EQ(ui.abandoned, 0);
    EXPECT_TRUE(ui.texts.filter(QStringLiteral("Falha de Conexão")).isEmpty());

    // A device that answers again: the next loss starts from the procedure's
    // own attempts and the shortest pause.
    link.deviceAnswered();
    EXPECT_FALSE(link.retrying());
    EXPECT_EQ(hw.attempts, 1);
    // 20 s is longer than any pause. After deviceAnswered the three failures that follow count
    // again from the start, so the fourth attempt waits only 1 s.
    clock.advance(20000);
    link.connectStep();
    for (int i = 0; i < 3; ++i)
        failAttempt();
    EXPECT_TRUE(ui.texts.last().startsWith(QStringLiteral("reconectando em 1 s (tentativa 4)")));
}

// A connectStep that does not end the attempt adds one dot, and after five dots it goes back to
// one. "Conectando" has 10 letters, so mid(10, indexOf('\r') - 10) keeps only the dots;
// "Conectando...\r\n" yields "...".
TEST_F(TcpFixture, ConnectingDotsCycle)
{
    SilentListener silent;
    hw.tcpPort = silent.port;
    link.connectStep();
    QStringList dots;
    for (int i = 0; i < 6; ++i) {
        link.connectStep();
        const QString t = ui.texts.last();
        dots << t.mid(10, t.indexOf(QLatin1Char('\r')) - 10);
    }
    EXPECT_EQ(dots, (QStringList{"..", "...", "....", ".....", ".", ".."}));
}

// Opening a server and closing it again gives a loopback port where nothing listens, so the
// connect is refused at once instead of timing out.
TEST_F(TcpFixture, RefusedConnectionSaysWhyOnceAndRetriesOnANewSocket)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    hw.tcpPort = port;

    link.connectStep();
    // The socket reports the refusal during event processing. The error line carries the worded
    // reason at once, but the status waits until the procedure itself notices it.
    ASSERT_TRUE(waitUntil([&] { return hw.tcp.socketError(); }));
    ASSERT_FALSE(ui.errorLines.isEmpty());
    const QString text =
        QStringLiteral("Conexão recusada por 127.0.0.1, porta %1: nenhum serviço atende nesta porta.").arg(port);
    EXPECT_TRUE(ui.errorLines.last().endsWith(QStringLiteral(" - ") + text)) << ui.errorLines.last().toStdString();
    // The attempt is told once, with its number, when the procedure sees it.
    const int told = static_cast<int>(ui.status.size());
    EXPECT_TRUE(ui.status.filter(QStringLiteral("recusada")).isEmpty());

    TcpClient* first = link.socket();
    // Noticing the error counts the attempt: hw.attempts goes from 1 to 2. The status is written
    // once, as text followed by '|'-separated fields, the first being the red colour, and the step
    // goes back to Start.
    link.connectStep(); // step 1 sees the error
    EXPECT_EQ(hw.attempts, 2);
    ASSERT_EQ(static_cast<int>(ui.status.size()), told + 1);
    EXPECT_EQ(ui.status.last(), QStringLiteral("tentativa 1 de 3 falhou – ") + text + QStringLiteral("|ff0000|5000|0"));
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::Start);
    // The failed socket is not reused. Start swaps in a new one, empties the error line and waits
    // 50 ms before connecting, so at 49 ms it is still at Start.
    link.connectStep(); // step 0 replaces the socket, then pauses 50 ms
    EXPECT_NE(link.socket(), first);
    EXPECT_TRUE(ui.errorLines.last().isEmpty());
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::Start);
    clock.advance(49);
    link.connectStep();
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::Start);
    clock.advance(1);
    link.connectStep();
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::Connecting) << "the second attempt starts after the pause";
}

// A connected link sends one frame, parses a reply that arrives three bytes at a time, and drains
// stale bytes before the next send. It then closes down to a link that is no longer up.
TEST_F(TcpFixture, RepliesArriveInPiecesAndStaleBytesAreDiscardedBeforeASend)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(connectTo(server.serverPort()));
    EXPECT_EQ(ui.texts.last(), QStringLiteral("Conectado!"));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    // Any port is named as it is.
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: %1").arg(server.serverPort()));

    hw.beginFrame();
    hw.appendHexByte(0x12);
    ASSERT_TRUE(hw.closeFrame());
    // The sent frame is 10 bytes long, so the test waits until all of them have reached the peer.
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 10; }));
    EXPECT_EQ(peer->readAll(), ">?00021264");

    const QByteArray reply = replyFrame("12ABCDEF");
    // Writing in 3-byte chunks, with events handled between them, makes the link join one frame
    // from several reads.
    for (int i = 0; i < reply.size(); i += 3) {
        peer->write(reply.mid(i, 3));
        peer->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return !replies.got.empty(); }));
    EXPECT_EQ(replies.got[0] + '\r', reply);

    // Unread bytes of an old exchange wait in the socket (the RX area is
    // full); the next send must throw them away.
    hw.tcp.rxCount = LinkBuffer::kArea;
    const QByteArray stale = replyFrame("0B260101");
    peer->write(stale);
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return link.socket()->bytesAvailable() >= stale.size(); }));
    hw.beginFrame();
    hw.appendHexByte(0x01);
    hw.closeFrame();
    // Checked right after closeFrame: sending must have emptied the socket's receive side, so the
    // stale frame never reaches the parser.
    EXPECT_EQ(link.socket()->bytesAvailable(), 0);
    peer->write(replyFrame("01LL"));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return replies.got.size() == 2; }));
    // The reply now in hw.tcp is the answer to the 0x01 request, not the stale one.
    EXPECT_EQ(ReplyView(hw.tcp).code(), 0x01);

    link.closeLink();
    EXPECT_EQ(ui.closed, 1);
    // Closing takes several ticks. tick is called inside the wait until closing() turns false.
    ASSERT_TRUE(waitUntil([&] {
        link.tick();
        return !link.closing();
    }));
    EXPECT_FALSE(hw.isLinkUp());
}

// Once the mode is no longer Concentrator, bytes that arrive are dropped: nothing reaches the RX
// area or the reply handler.
TEST_F(TcpFixture, OtherDeviceModesDropIncomingBytes)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(connectTo(server.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    hw.deviceMode = DeviceMode::Passive;
    peer->write(replyFrame("12"));
    peer->flush();
    // The predicate never holds, so this only handles events until the limit of 100 runs out,
    // giving the bytes time to arrive.
    waitUntil([&] { return false; }, 100);
    EXPECT_EQ(hw.tcp.rxCount, 0);
    EXPECT_TRUE(replies.got.empty());
}

// A dotted address that cannot be valid fails on the first step, with no lookup and no connect.
// Unlike the silent case, the next step abandons at once, without the 2 s wait and without the
// clock moving.
TEST_F(TcpFixture, AnInvalidDottedAddressIsRefusedWithoutALookup)
{
    hw.hostAddress = QStringLiteral("999.1.1.1");
    EXPECT_FALSE(link.connectStep());
    EXPECT_FALSE(link.socket()->isActive()) << "nothing was looked up or connected";
    EXPECT_EQ(ui.texts.last(),
              QStringLiteral("Endereço IP inválido: 999.1.1.1 (quatro números de 0 a 255 separados por pontos)."));
    EXPECT_EQ(ui.menusOff, 1);
    EXPECT_EQ(link.tcpStep(), Link::TcpStep::GivingUp);
    EXPECT_EQ(link.lastFailure(), ui.texts.last());
    link.connectStep();
    EXPECT_EQ(ui.abandoned, 1);

    struct Case {
        const char* host;
        bool malformed;
    };
    const Case cases[] = {
        {"999.1.1.1", true}, {"10.0.0.256", true}, {"10.0.0", true},        {"10.1", true},
        {"1.2.3.4.", true},  {"1.2.3.4.5", true},  {"127.0.0.1", false},    {"localhost", false},
        {"::1", false},      {"", false},          {"host-1.local", false}, {"1.2.3.4a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMalformedIpv4(QString::fromLatin1(c.host)), c.malformed) << c.host;
}

// A peer that drops the connection takes the link down at once and marks it lost. The "sem
// comunicação" label stays until a new connection is made. A connectStep while up also takes the
// link down. A close from the console ends with the bare label and no loss.
TEST_F(TcpFixture, ALostConnectionGoesDownAtOnceAndComesBack)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<bool> ups;
    // Records each linkUpChanged value, so the up-then-down order can be checked.
    QObject::connect(&link, &Link::linkUpChanged, [&](bool up) { ups << up; });
    ASSERT_TRUE(connectTo(server.serverPort()));
    EXPECT_TRUE(link.isUp());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    // The device goes away: down at once, and the port label says so.
    peer->abort();
    ASSERT_TRUE(waitUntil([&] { return !link.isUp(); }));
    EXPECT_TRUE(link.isLost());
    EXPECT_EQ(ups, (QList<bool>{true, false}));
    const QString portLabel = QStringLiteral("Porta: %1").arg(server.serverPort());
    EXPECT_EQ(ui.portLabels.last(), portLabel + QStringLiteral(" – sem comunicação"));
    EXPECT_TRUE(ui.status.last().startsWith(
        QStringLiteral("O equipamento 127.0.0.1, porta %1, encerrou a conexão.|ff0000").arg(server.serverPort())));

    // The session connects again: the label stays until it is made.
    link.connectStep();
    EXPECT_EQ(ui.portLabels.last(), portLabel + QStringLiteral(" – sem comunicação"));
    ASSERT_TRUE(connectTo(server.serverPort()));
    EXPECT_TRUE(link.isUp());
    EXPECT_FALSE(link.isLost());
    EXPECT_EQ(ui.portLabels.last(), portLabel);
    // The device answering again is recorded once, with the attempts it took.
    link.deviceAnswered();
    // The clock time is matched only by its shape. '|0000ff' is the blue colour field after the
    // text.
    const QRegularExpression reconnected(
        QStringLiteral("^reconectado às \\d\\d:\\d\\d:\\d\\d após 1 tentativa\\|0000ff"));
    EXPECT_TRUE(reconnected.match(ui.status.last()).hasMatch()) << ui.status.last().toStdString();
    // A second deviceAnswered must add nothing; the reconnection is told only once.
    link.deviceAnswered();
    EXPECT_EQ(ui.status.filter(QStringLiteral("reconectado")).size(), 1);

    // A device that stops answering is found by the session, which enters
    // the connect procedure again: that alone takes the link down.
    link.connectStep();
    EXPECT_FALSE(link.isUp());
    EXPECT_EQ(ui.portLabels.last(), portLabel + QStringLiteral(" – sem comunicação"));

    // Closed by the console: no loss to tell.
    clock.advance(Link::kAttemptMs + 1); // the silent connection's time is up
    ASSERT_TRUE(connectTo(server.serverPort()));
    link.closeLink();
    EXPECT_FALSE(link.isUp());
    EXPECT_FALSE(link.isLost());
    ASSERT_TRUE(waitUntil([&] {
        link.tick();
        return !link.closing();
    }));
    EXPECT_EQ(ui.portLabels.last(), QStringLiteral("Porta: "));
}

// Codes with their own text never show the number or the word Winsock. Every other code names the
// host and port. An unknown code, 11065 here, falls back to a general network error, and no text
// contains its own code.
TEST(TcpTexts, ErrorTextsAndPortLabels)
{
    // Reasons in words, never the socket layer's numbers.
    EXPECT_EQ(Link::socketErrorText(10060), QStringLiteral("Tempo esgotado: o equipamento não respondeu à conexão."));
    EXPECT_TRUE(
        Link::socketErrorText(10013, QStringLiteral("127.0.0.1"), 1771).startsWith(QStringLiteral("Permissão negada")));
    for (int code : {10004, 10013, 10014, 10038, 10053, 10060}) {
        EXPECT_TRUE(Link::codeHasOwnText(code)) << code;
        EXPECT_FALSE(Link::socketErrorText(code).contains(QStringLiteral("(erro"))) << code;
        EXPECT_FALSE(Link::socketErrorText(code).contains(QStringLiteral("Winsock"))) << code;
    }

    // Every other code names the peer.
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {10061, "Conexão recusada por 127.0.0.1, porta 1771: nenhum serviço atende nesta porta."},
        {10065, "Sem rota até 127.0.0.1, porta 1771: equipamento inalcançável."},
        {10051, "Rede inalcançável: este computador não tem caminho até 127.0.0.1, porta 1771."},
        {11001, "Nome não encontrado: 127.0.0.1 não é um endereço conhecido."},
        {10054, "Conexão reiniciada por 127.0.0.1, porta 1771."},
        {10050, "Falha de rede na conexão com 127.0.0.1, porta 1771."},
        {10065 + 1000, "Erro de rede na conexão com 127.0.0.1, porta 1771."},
    };
    for (const Case& c : cases) {
        const QString text = Link::socketErrorText(c.code, QStringLiteral("127.0.0.1"), 1771);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_FALSE(Link::codeHasOwnText(c.code)) << c.code;
        EXPECT_FALSE(text.contains(QString::number(c.code))) << c.code;
    }

    EXPECT_EQ(Link::portLabelFor(1771), QStringLiteral("Porta: 1771"));
    EXPECT_EQ(Link::portLabelFor(857), QStringLiteral("Porta: 857"));
    EXPECT_EQ(Link::portLabelFor(771), QStringLiteral("Porta: 771"));
    EXPECT_EQ(Link::portLabelFor(2001), QStringLiteral("Porta: 2001"));
    EXPECT_EQ(Link::portLabelFor(17790), QStringLiteral("Porta: 17790"));
    // Port 0 shows as unknown, not as the number 0.
    EXPECT_EQ(Link::portLabelFor(0), QStringLiteral("Porta: Desconhecida"));

    // Linux's errors as Qt reports them, in English or in Portuguese.
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::ConnectionRefusedError, {}), 10061);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::HostNotFoundError, {}), 11001);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::SocketTimeoutError, {}), 10060);
    // A NetworkError carries no single cause, so the message text picks the code: a timeout gives
    // 10060, host unreachable 10065 and network unreachable 10051.
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::NetworkError, QStringLiteral("Connection timed out")), 10060);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::NetworkError, QStringLiteral("Host unreachable")), 10065);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::NetworkError, QStringLiteral("Network unreachable")), 10051);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::RemoteHostClosedError, QStringLiteral("Connection reset by peer")), 10054);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::SocketAccessError, {}), 10013);
    EXPECT_EQ(wsaCodeFor(QAbstractSocket::SocketResourceError, {}), 10055);
}
