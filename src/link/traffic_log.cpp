/*
 * Turns link traffic into coloured, styled lines that are kept in a bounded in-memory deque,
 * mirrored to an optional append-only file and announced by signal. frameSent reads the ComHw log
 * switches to decide whether a sent frame is logged, then writes a header line and a TX line.
 * replyReceived, tunnelSeparator and userRequestDone add their own lines, and every line goes
 * through appendLine. While setUserRequest's code is nonzero, TX lines turn green and carry the
 * request's label. forceLogOn and restoreLog are meant as a pair around frames that must be
 * logged.
 */
#include "link/traffic_log.h"

#include "platform/text_codec.h"

#include <QDateTime>
#include <QFileInfo>

namespace qln {

namespace {
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x008000, kBlue = 0x0000FF, kBlack = 0x000000;
// These are the only switches restoreLog puts back, so other flag bits changed in between keep
// their current value.
constexpr std::uint8_t kForcedBits = ComHw::kLogEnabled | ComHw::kAdvancedMode | ComHw::kQuietPhase;
} // namespace

void forceLogOn(ComHw& hw)
{
    // The whole byte is saved, so a second forceLogOn before restoreLog would save the already
    // forced switches.
    hw.savedLogFlags = hw.logFlags;
    hw.setLogFlag(ComHw::kLogEnabled, true);
    hw.setLogFlag(ComHw::kAdvancedMode, false);
    hw.setLogFlag(ComHw::kQuietPhase, false);
}

void restoreLog(ComHw& hw)
{
    // Clears the forced bits in the current byte, then ORs in the saved values of just those bits.
    hw.logFlags = static_cast<std::uint8_t>((hw.logFlags & ~kForcedBits) | (hw.savedLogFlags & kForcedBits));
}

TrafficLog::TrafficLog(ComHw& hw, QObject* parent) : QObject(parent), hw_(hw)
{ }

TrafficLog::~TrafficLog() = default;

QString TrafficLog::headerText(const QDateTime& when, const ComHw& hw)
{
    QString t = QStringLiteral("LOG \t\t") + when.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss:zzz"));
    if (hw.transport == Transport::Serial)
        t += QStringLiteral("\t\t\t[") + hw.serialName + QLatin1Char(']');
    else
        t += QStringLiteral("\t\t\t[ETH]");
    return t;
}

void TrafficLog::setUserRequest(std::uint8_t code, const QString& label)
{
    requestCode_ = code;
    requestLabel_ = label;
}

void TrafficLog::frameSent(const ComHw& hw, const LinkBuffer& b)
{
    if (hw.hasLogFlag(ComHw::kSkipNextReply))
        return;
    if (!hw.hasLogFlag(ComHw::kLogEnabled))
        return;
    const bool advanced = hw.hasLogFlag(ComHw::kAdvancedMode);
    const bool quiet = hw.hasLogFlag(ComHw::kQuietPhase);
    // A quiet phase hides frames unless advanced mode is on; with advanced mode on they are shown
    // in blue.
    if (!advanced && quiet)
        return;
    // Green while a user request is set (a code of 0 means none), else blue for advanced and quiet
    // together, else red.
    const std::uint32_t colour = requestCode_ != 0 ? kGreen : (advanced && quiet) ? kBlue : kRed;
    appendLine({headerText(QDateTime::currentDateTime(), hw), colour, true, true});
    // The frame is shown up to its first zero byte.
    int n = 0;
    // Also stops at txLength, so a buffer with no zero byte is cut at its length.
    while (n < b.txLength && b.tx[static_cast<std::size_t>(n)] != 0)
        ++n;
    const QString frame = fromWire(QByteArrayView(reinterpret_cast<const char*>(b.tx.data()), n));
    if (requestCode_ != 0)
        appendLine({QStringLiteral("TX: ") + frame + QStringLiteral(" \t[") + requestLabel_ + QStringLiteral("] ")
                        + QString(33, QLatin1Char('<')),
                    kBlack});
    else
        appendLine({QStringLiteral("TX: ") + frame, kBlack});
}

void TrafficLog::replyReceived(QByteArrayView frame)
{
    appendLine({QStringLiteral("RX: ") + fromWire(frame), kBlack});
}

void TrafficLog::tunnelSeparator()
{
    appendLine({QStringLiteral("-----------------------------"), kBlack});
}

void TrafficLog::userRequestDone()
{
    appendLine({QString(15, QLatin1Char('\t')), kGreen, true, true});
    appendLine({QString(), kBlack});
}

void TrafficLog::appendLine(const LogLine& line)
{
    lines_.push_back(line);
    // With maxLines_ 0 nothing stays in memory, but the file and the signal still get the line.
    while (static_cast<int>(lines_.size()) > maxLines_)
        lines_.pop_front();
    if (file_) {
        file_->write(toWire(line.text));
        file_->write("\n");
        // Flushing each line keeps the file complete up to the last line written.
        file_->flush();
    }
    Q_EMIT lineAdded(line);
}

void TrafficLog::clear()
{
    // Only the memory copy is cleared; the file and the user-request state are left as they are.
    lines_.clear();
    Q_EMIT cleared();
}

bool TrafficLog::setFile(const QString& path)
{
    // Any previous file is closed first, so a failed open leaves no file logging.
    file_.reset();
    if (path.isEmpty())
        return true;
    // The frames carry certificate blocks: the file is its owner's only.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly))
        return false;
    // A file that was there before is narrowed too (a device or a pipe is
    // left as it is).
    if (QFileInfo(path).isFile() && !f->setPermissions(ownerOnly))
        return false;
    // The file is installed only after both the open and the narrowing succeed.
    file_ = std::move(f);
    return true;
}

} // namespace qln
