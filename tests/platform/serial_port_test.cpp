/*
 * Drives SerialDriver against the slave side of a pseudo-terminal while the test plays the device
 * on the master side through PtyPair. openPort takes a device path and a baud rate, returns kOk,
 * kInUse or kFailed, and hands back a small integer handle through its last argument, which stays
 * -1 on failure; lastFailure() names the reason. Reads, writes, draining, the readyRead and
 * portLost signals and the lock against other openers are then checked through that handle. After
 * a close or a lost device the handle must answer like one never opened and be given out again.
 */
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace qln;
using qln::test::PtyPair;
using qln::test::waitUntil;

namespace {

const std::uint8_t* bytes(const QByteArray& b)
{
    // The driver's read and write calls take unsigned byte pointers, while QByteArray stores char.
    return reinterpret_cast<const std::uint8_t*>(b.constData());
}

struct SerialDriverTest : ::testing::Test {
    SerialDriver driver;
    PtyPair pty;
    int port = -1;

    // A fatal failure in SetUp skips the test body, so no case runs against a pseudo-terminal that
    // failed to open.
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    QByteArray read(int p)
    {
        // The buffer holds kMaxRead bytes, so one readPort call cannot overrun it; the count it
        // returns sizes the result.
        std::uint8_t buf[SerialDriver::kMaxRead];
        const int n = driver.readPort(p, buf, sizeof buf);
        return QByteArray(reinterpret_cast<const char*>(buf), n);
    }
};

} // namespace

TEST_F(SerialDriverTest, OpensAt9600Eight_N_OneAndCarriesBytesBothWays)
{
    ASSERT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
    EXPECT_TRUE(driver.isPortOpen(port));
    EXPECT_EQ(driver.devicePath(port), pty.path);
    EXPECT_EQ(driver.lastFailure(), SerialDriver::Failure::None);

    // The checks below expect 8 data bits, no parity, one stop bit and no hardware or software
    // flow control, with input and output passed raw.
    termios t{};
    ASSERT_EQ(::tcgetattr(driver.nativeHandle(port), &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << "raw input, no software flow control";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "bytes leave untouched";

    const QByteArray request = ">?00021264";
    // writePort returns the number of bytes written, here all ten.
    EXPECT_EQ(driver.writePort(port, bytes(request), int(request.size())), request.size());
    EXPECT_EQ(pty.receive(int(request.size())), request);

    // A reply in pieces: each piece is announced as it arrives and read at once.
    int announced = 0;
    QObject::connect(&driver, &SerialDriver::readyRead, [&](int p) {
        EXPECT_EQ(p, port);
        ++announced;
    });
    const QByteArray reply = qln::test::replyFrame("12ABCDEF");
    QByteArray got;
    // The reply goes out in 4-byte pieces, and each piece is read only after its own readyRead, so
    // every piece must be announced separately.
    for (qsizetype i = 0; i < reply.size(); i += 4) {
        // The count is saved first so that the wait is for a new announcement, not an earlier one.
        const int before = announced;
        ASSERT_TRUE(pty.send(reply.mid(i, 4)));
        ASSERT_TRUE(waitUntil([&] { return announced > before; }));
        got += read(port);
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(read(port), QByteArray()) << "a read returns at once when nothing waits";

    driver.closePort(port);
    EXPECT_FALSE(driver.isPortOpen(port));
}

TEST_F(SerialDriverTest, APortHeldElsewhereIsInUse)
{
    ASSERT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
    SerialDriver other;
    int otherPort = -1;
    // A second SerialDriver instance is refused while the first holds the port, and its handle
    // stays -1.
    EXPECT_EQ(other.openPort(pty.path, 9600, otherPort), SerialDriver::kInUse) << "the port's lock is held";
    EXPECT_EQ(other.lastFailure(), SerialDriver::Failure::InUse);
    EXPECT_EQ(otherPort, -1);

    driver.closePort(port);
    ASSERT_EQ(other.openPort(pty.path, 9600, otherPort), SerialDriver::kOk) << "closing releases the lock";
    other.closePort(otherPort);

    // A tool that locks the device with flock() holds it as well.
    const int fd = ::open(pty.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes flock fail at once instead of waiting if the device is already locked.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kInUse);
    ::close(fd);
    // Once the other descriptor is closed its flock goes with it, and the same device opens.
    EXPECT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
}

TEST_F(SerialDriverTest, OpenFailures)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    struct Case {
        QString name;
        int baud;
        SerialDriver::Failure why;
    };
    // A bare name that is not under /dev and an empty name both count as not found; a regular file
    // and /dev/null open but are not terminals; 14400, 0 and 230400 are refused as rates.
    const Case cases[] = {
        {QStringLiteral("/dev/qln-no-such-port"), 9600, SerialDriver::Failure::NotFound},
        {QStringLiteral("qln-no-such-port"), 9600, SerialDriver::Failure::NotFound},
        {QString(), 9600, SerialDriver::Failure::NotFound},
        {plain.fileName(), 9600, SerialDriver::Failure::NotATerminal},
        {QStringLiteral("/dev/null"), 9600, SerialDriver::Failure::NotATerminal},
        {pty.path, 14400, SerialDriver::Failure::BadBaud},
        {pty.path, 0, SerialDriver::Failure::BadBaud},
        {pty.path, 230400, SerialDriver::Failure::BadBaud},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " @ " + std::to_string(c.baud));
        EXPECT_EQ(driver.openPort(c.name, c.baud, port), SerialDriver::kFailed);
        EXPECT_EQ(driver.lastFailure(), c.why);
        EXPECT_EQ(port, -1);
    }
    // Every rate of the table opens, the non-standard ones included.
    for (int baud : SerialDriver::kBaudRates) {
        SCOPED_TRACE(baud);
        ASSERT_EQ(driver.openPort(pty.path, baud, port), SerialDriver::kOk);
        driver.closePort(port);
    }
}

TEST_F(SerialDriverTest, MissingPermissionFailsWithTheDialoutHint)
{
    // Diagnostics go to stderr whatever the platform's logging default is.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    if (::geteuid() != 0) {
        // Mode 0 takes every permission away from the slave node; root ignores file modes, hence
        // the separate branch below.
        ASSERT_EQ(::chmod(pty.path.toLocal8Bit().constData(), 0), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kFailed);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The handler is reset before the assertions, so nothing after the capture depends on it.
        qInstallMessageHandler(nullptr);
        EXPECT_EQ(driver.lastFailure(), SerialDriver::Failure::NoPermission);
        EXPECT_NE(err.find("dialout"), std::string::npos) << err;
        return;
    }
    // As root every device opens: try as an ordinary user in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray path = pty.path.toLocal8Bit();
    // The group is dropped before the user, since after setuid the child could no longer change
    // its groups; exit code 2 tells a failed drop apart from a wrong result (1).
    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(2);
            SerialDriver d;
            int p = -1;
            const int r = d.openPort(QString::fromLocal8Bit(path), 9600, p);
            std::_Exit(r == SerialDriver::kFailed && d.lastFailure() == SerialDriver::Failure::NoPermission ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "unable to open comport\nsem permissão para abrir .*'dialout'");
    qInstallMessageHandler(nullptr);
}

TEST_F(SerialDriverTest, DrainThrowsAwayWhatWaits)
{
    ASSERT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
    ASSERT_TRUE(pty.send(QByteArray(120, 'x')));
    // Waiting until all 120 bytes are visible makes the number of reads the drain needs fixed.
    ASSERT_TRUE(waitUntil([&] { return driver.bytesWaiting(port) == 120; }));
    EXPECT_EQ(driver.drainPort(port), 4) << "50 + 50 + 20 bytes, then a read that finds nothing";
    EXPECT_EQ(driver.bytesWaiting(port), 0);

    // Bytes the device has received but not yet handed over go as well.
    ASSERT_TRUE(pty.send("stale"));
    ::usleep(20000);
    // The drain makes only one read, which finds nothing, yet the stale bytes are gone, because
    // the next read returns only "fresh".
    EXPECT_EQ(driver.drainPort(port), 1);
    ASSERT_TRUE(pty.send("fresh"));
    ASSERT_TRUE(waitUntil([&] { return driver.bytesWaiting(port) >= 5; }));
    EXPECT_EQ(read(port), "fresh");
}

TEST_F(SerialDriverTest, EveryOperationChecksItsHandle)
{
    ASSERT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
    const int closed = port;
    driver.closePort(closed);
    const std::uint8_t b[4] = {'a', 'b', 'c', 'd'};
    std::uint8_t in[4];
    // Covers a negative handle, one just closed, one never opened, kMaxPorts (one past the last
    // slot) and a far larger value.
    for (int p : {-1, closed, 3, SerialDriver::kMaxPorts, 1000}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(driver.isPortOpen(p));
        EXPECT_EQ(driver.readPort(p, in, 4), 0);
        EXPECT_EQ(driver.writePort(p, b, 4), -1);
        EXPECT_EQ(driver.drainPort(p), 0);
        EXPECT_EQ(driver.bytesWaiting(p), 0);
        EXPECT_EQ(driver.nativeHandle(p), -1);
        // Closing a handle that is not open still reports success.
        EXPECT_TRUE(driver.closePort(p));
    }
}

TEST_F(SerialDriverTest, AVanishedDeviceReleasesItsPort)
{
    ASSERT_EQ(driver.openPort(pty.path, 9600, port), SerialDriver::kOk);
    int lost = -1;
    QObject::connect(&driver, &SerialDriver::portLost, [&](int p) { lost = p; });
    // Closing the master makes the slave hang up, which the driver must notice and report through
    // portLost without being asked.
    pty.unplug();
    ASSERT_TRUE(waitUntil([&] { return lost >= 0; }));
    EXPECT_EQ(lost, port);
    EXPECT_FALSE(driver.isPortOpen(port));

    // The handle is free for the next port.
    PtyPair next;
    int again = -1;
    ASSERT_EQ(driver.openPort(next.path, 9600, again), SerialDriver::kOk);
    // The handle freed by the lost device is given out again to the next port opened.
    EXPECT_EQ(again, port);
}
