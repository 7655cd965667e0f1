/*
 * These tests cover TrafficLog, which becomes the ComHw traffic sink and turns each frame into
 * colour- and style-tagged lines. sendWith sends one fixed frame under given log flags and an
 * optional user request and returns the lines logged. The other tests check the header text, how
 * forceLogOn and restoreLog must be paired, the line cap, the file copy and its permissions.
 */
#include "link/traffic_log.h"
#include "link_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qln;
using qln::test::CapturingLink;

namespace {

// Builds a new link and log on each call, so no flags or lines carry over between cases. A
// requestCode of 0 means no user request; the lines are returned as a copy.
std::vector<LogLine> sendWith(std::uint8_t flags, std::uint8_t requestCode)
{
    CapturingLink l;
    TrafficLog log(l.hw);
    l.hw.setTrafficSink(&log);
    l.hw.logFlags = flags;
    if (requestCode)
        log.setUserRequest(requestCode, QStringLiteral("Modo Livre"));
    l.hw.beginFrame();
    l.hw.appendText("130701");
    l.hw.closeFrame();
    return {log.lines().begin(), log.lines().end()};
}

} // namespace

// A logged send is a bold, underlined header followed by a plain TX line. The header is red by
// default, blue when advanced mode shows the quiet phase, and green for a user request. A quiet
// phase without advanced mode, the skip flag or logging off leave no lines.
TEST(TrafficLog, TransmissionLinesByFlags)
{
    constexpr std::uint8_t on = ComHw::kLogEnabled, adv = ComHw::kAdvancedMode, quiet = ComHw::kQuietPhase,
                           skip = ComHw::kSkipNextReply;
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint8_t request;
        int lines;
        std::uint32_t headerColour;
    };
    const Case cases[] = {
        {"logging off", 0, 0, 0, 0},
        {"on", on, 0, 2, 0xFF0000},
        {"quiet phase hides", std::uint8_t(on | quiet), 0, 0, 0},
        {"advanced shows the quiet phase in blue", std::uint8_t(on | adv | quiet), 0, 2, 0x0000FF},
        {"advanced alone is red", std::uint8_t(on | adv), 0, 2, 0xFF0000},
        {"user request is green", on, 0x13, 2, 0x008000},
        {"skipped frame leaves nothing", std::uint8_t(on | skip), 0x13, 0, 0},
        {"user request while logging is off", 0, 0x13, 0, 0},
    };
    for (const Case& c : cases) {
        const auto lines = sendWith(c.flags, c.request);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << c.what;
        if (!c.lines)
            continue;
        EXPECT_EQ(lines[0].rgb, c.headerColour) << c.what;
        EXPECT_TRUE(lines[0].bold && lines[0].underline) << c.what;
        EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("LOG \t\t"))) << c.what;
        // A user request adds its name in brackets and 33 '<' after the frame text.
        const QString tx = c.request
                               ? QStringLiteral("TX: >?000613070131 \t[Modo Livre] ") + QString(33, QLatin1Char('<'))
                               : QStringLiteral("TX: >?000613070131");
        EXPECT_EQ(lines[1].text, tx) << c.what;
        EXPECT_EQ(lines[1].rgb, 0u);
        EXPECT_FALSE(lines[1].bold);
    }
}

TEST(TrafficLog, HeaderTextAndTransportTag)
{
    ComHw hw;
    hw.transport = Transport::Tcp;
    // The header shows day/month/year, then the time with milliseconds after a colon, then the
    // transport tag: [ETH] for TCP or the serial port name.
    const QDateTime when(QDate(2026, 12, 8), QTime(14, 3, 7, 250));
    EXPECT_EQ(TrafficLog::headerText(when, hw), QStringLiteral("LOG \t\t08/12/2026 - 14:03:07:250\t\t\t[ETH]"));
    hw.transport = Transport::Serial;
    hw.serialName = QStringLiteral("ttyUSB0");
    EXPECT_TRUE(TrafficLog::headerText(when, hw).endsWith(QStringLiteral("\t\t\t[ttyUSB0]")));
}

// forceLogOn turns logging on and clears advanced and quiet mode but keeps kManualPort. restoreLog
// puts back only what was cleared and removes the logging it added. kSkipNextReply is not part of
// the restore: one set in between is kept, and one cleared in between stays cleared.
TEST(TrafficLog, ForcedLoggingRestoresOnlyWhatItForced)
{
    ComHw hw;
    hw.logFlags = ComHw::kAdvancedMode | ComHw::kQuietPhase | ComHw::kManualPort;
    forceLogOn(hw);
    EXPECT_EQ(hw.logFlags, ComHw::kLogEnabled | ComHw::kManualPort);
    hw.setLogFlag(ComHw::kSkipNextReply, true); // set while the request ran
    restoreLog(hw);
    EXPECT_EQ(hw.logFlags, ComHw::kAdvancedMode | ComHw::kQuietPhase | ComHw::kManualPort | ComHw::kSkipNextReply);

    hw.logFlags = ComHw::kLogEnabled | ComHw::kSkipNextReply;
    forceLogOn(hw);
    hw.setLogFlag(ComHw::kSkipNextReply, false); // the swallowed reply arrived
    restoreLog(hw);
    EXPECT_FALSE(hw.hasLogFlag(ComHw::kSkipNextReply)) << "a stale skip is never brought back";
}

TEST(TrafficLog, DeviceTextStaysPlainBoundedAndGoesToAFile)
{
    ComHw hw;
    TrafficLog log(hw);
    // Device text is logged as is after "RX: "; the markup-like text is not interpreted.
    log.replyReceived(QByteArrayView(">!0006<b>x</b>"));
    EXPECT_EQ(log.lines().back().text, QStringLiteral("RX: >!0006<b>x</b>"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trafego.log"));
    ASSERT_TRUE(log.setFile(path));
    // Five lines over kMaxLines drop the five oldest from memory, so the first kept is "linha 5".
    for (int i = 0; i < TrafficLog::kMaxLines + 5; ++i)
        log.appendLine({QStringLiteral("linha %1").arg(i)});
    EXPECT_EQ(static_cast<int>(log.lines().size()), TrafficLog::kMaxLines);
    EXPECT_EQ(log.lines().front().text, QStringLiteral("linha 5"));
    log.userRequestDone();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = f.readAll().split('\n');
    EXPECT_EQ(written[0], "linha 0") << "flushed line by line";
    EXPECT_EQ(written[TrafficLog::kMaxLines + 5], QByteArray(15, '\t'));
    // setFile reports failure when the directory does not exist.
    EXPECT_FALSE(log.setFile(dir.filePath(QStringLiteral("nao/existe/x.log"))));

    // The frames carry certificate blocks: new and earlier files alike are
    // readable by their owner only.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(path) & others);
    const QString earlier = dir.filePath(QStringLiteral("antigo.log"));
    QFile old(earlier);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Giving an existing file read rights for others shows that setFile removes them from files it
    // opens as well as from files it creates.
    ASSERT_TRUE(QFile::setPermissions(earlier, QFile::permissions(earlier) | QFileDevice::ReadOther));
    ASSERT_TRUE(log.setFile(earlier));
    EXPECT_FALSE(QFile::permissions(earlier) & others);
}
