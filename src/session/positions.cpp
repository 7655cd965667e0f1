/*
 * Holds the configuration and diagnostics of the 48 positions. Several concentrator replies update
 * them, and each apply method decodes fixed-offset fields of a ReplyView. Each one emits
 * positionChanged for every position it touches; applyConfiguration emits configurationChanged
 * instead. Both diagnostics replies use 5-character records from offset 10, the wireless reply
 * uses 3-character records from offset 8, and the nozzle map uses 8-character records for 16
 * positions per part. Fields written by more than one reply keep whichever reply came last:
 * configured and wireless, the nozzle numbers, and the sensor type.
 */
#include "session/positions.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"

#include <algorithm>

namespace qln {

namespace {

int digit2(const ReplyView& r, int pos, int fallback = 0)
{
    // An unreadable pair comes back as -1 and yields the fallback, so by default a bad nozzle slot
    // reads as 0.
    const long long v = r.decimalNumber(pos, 2, -1);
    return v < 0 ? fallback : static_cast<int>(v);
}

// An unreadable digit counts as a failure to read the signal.
int hexDigitOf(char c)
{
    const int v = hexValue(c);
    // 16 is one beyond the highest hex digit, so the "<= 15" test in applyWirelessDiagnostics
    // rejects it.
    return v < 0 ? 16 : v;
}

} // namespace

PositionTable::PositionTable(QObject* parent) : QObject(parent)
{
    clear();
}

void PositionTable::clear()
{
    // Diagnostics restart at "FF", the status shown before any reply. pamVisible_ is set without
    // pamVisibleChanged, and emulatedProtocol_ is left as it is.
    config_.fill(PositionConfig{});
    for (auto& d : diag_) {
        d = PositionDiagnostics{};
        d.statusChars = QStringLiteral("FF");
    }
    pamVisible_ = false;
    for (int p = 0; p < kPositions; ++p)
        Q_EMIT positionChanged(p);
}

bool PositionTable::applyDiagnostics(const ReplyView& r)
{
    // Four header characters, then 5 per position, clamped to 0..48. A payload of 44 lists 8
    // positions; one shorter than 4 lists none, so every position counts as missing.
    const int count = std::clamp((r.payloadLength() - 4) / 5, 0, kPositions);
    bool anyWireless = false;
    for (int p = 0; p < kPositions; ++p) {
        PositionConfig& c = config_[static_cast<std::size_t>(p)];
        PositionDiagnostics& d = diag_[static_cast<std::size_t>(p)];
        if (p < count) {
            const int at = 10 + 5 * p;
            const char state = r.at(at);
            d.inReply = true;
            d.missingCycles = 0;
            d.stateChar = state;
            // '!', 'F' and 'R' mean configured. The lowercase 'f' and 'r' mean configured and on
            // the wireless network. Any other character leaves the position unconfigured.
            c.configured = state == '!' || state == 'F' || state == 'R' || state == 'f' || state == 'r';
            c.wireless = state == 'f' || state == 'r';
            d.wirelessShown = c.wireless;
            // Only listed positions can make the result true.
            anyWireless = anyWireless || c.wireless;
            d.statusChars = fromWire(r.mid(at + 1, 2));
            d.pumpType = r.hexNumber(at + 3, 2, -1);
        } else {
            c.configured = false;
            c.wireless = false;
            d.inReply = false;
            // missingCycles grows once for each reply that leaves the position out, and returns to
            // 0 when a reply lists it again.
            ++d.missingCycles;
            d.stateChar = 0;
            d.wirelessShown = false;
            d.statusChars = QStringLiteral("??");
            d.pumpType = -1;
        }
        Q_EMIT positionChanged(p);
    }
    return anyWireless;
}

void PositionTable::applySensorDiagnostics(const ReplyView& r)
{
    const int count = std::clamp((r.payloadLength() - 4) / 5, 0, kPositions);
    for (int p = 0; p < kPositions; ++p) {
        PositionConfig& c = config_[static_cast<std::size_t>(p)];
        if (p < count) {
            const int at = 10 + 5 * p;
            const char s = r.at(at);
            // The same state letters as the diagnostics reply, read here as a present sensor. An
            // unlisted position keeps its earlier sensorType.
            c.sensorPresent = s == '!' || s == 'F' || s == 'f' || s == 'R' || s == 'r';
            c.sensorStatus = s;
            c.sensorType = fromWire(r.mid(at + 3, 2));
        } else {
            c.sensorPresent = false;
            c.sensorStatus = 0;
        }
        Q_EMIT positionChanged(p);
    }
}

void PositionTable::applyNozzleMap(int part, const ReplyView& r)
{
    // Part p covers positions 16p..16p+15. For example, part 1 with record k=3 is position 19,
    // read from offset 34.
    if (part < 0 || part > 2)
        return;
    for (int k = 0; k < 16; ++k) {
        const int p = part * 16 + k;
        PositionConfig& c = config_[static_cast<std::size_t>(p)];
        const int at = 10 + 8 * k;
        // Decoding stops at the first incomplete record. The remaining positions of the part keep
        // their nozzles and get no signal.
        if (!r.has(at + 7))
            break;
        for (int s = 0; s < 4; ++s)
            c.nozzle[static_cast<std::size_t>(s)] = digit2(r, at + 2 * s);
        Q_EMIT positionChanged(p);
    }
}

void PositionTable::applyWirelessDiagnostics(const ReplyView& r)
{
    const int count = std::clamp((r.payloadLength() - 2) / 3, 0, kPositions);
    for (int p = 0; p < kPositions; ++p) {
        PositionDiagnostics& d = diag_[static_cast<std::size_t>(p)];
        if (p < count) {
            const int at = 8 + 3 * p;
            const char state = r.at(at);
            d.wirelessShown = state == 'f' || state == 'r';
            const int q = hexDigitOf(r.at(at + 1));
            const int s = hexDigitOf(r.at(at + 2));
            d.signalValid = q <= 15 && s <= 15;
            // Integer scaling of a hex digit 0..15 to a percentage: 'A' (10) gives 66, 'F' gives
            // 100.
            d.signalPercent = d.signalValid ? s * 100 / 15 : 0;
            d.qualityPercent = d.signalValid ? q * 100 / 15 : 0;
        } else {
            // An unlisted position gets the bare "Mac:" text and a signal of 0. qualityPercent and
            // signalValid keep their last values.
            d.mac = QStringLiteral("Mac:");
            d.wirelessShown = false;
            d.signalPercent = 0;
        }
        Q_EMIT positionChanged(p);
    }
}

void PositionTable::applyConfiguration(int p, const ReplyView& r)
{
    if (p < 0 || p >= kPositions)
        return;
    PositionConfig& c = config_[static_cast<std::size_t>(p)];
    // After the data start come protocol and hardware as hex pairs, then the total, volume and
    // price decimal places at data offsets 8, 9 and 10. Four 8-character nozzle records follow
    // from offset 12, each a 3-digit nozzle, 2-digit tank and 2-digit fuel.
    constexpr int d = 8; // data start
    c.protocol = static_cast<std::uint8_t>(r.hexNumber(d + 0, 2, 0));
    c.hardware = static_cast<std::uint8_t>(r.hexNumber(d + 2, 2, 0));
    auto digit = [&r](int pos) {
        const char ch = r.at(pos);
        // A non-digit decimal place counts as 0.
        return static_cast<std::uint8_t>(ch >= '0' && ch <= '9' ? ch - '0' : 0);
    };
    c.decimalsTotal = digit(d + 8);
    c.decimalsVolume = digit(d + 9);
    c.decimalsPrice = digit(d + 10);
    for (int s = 0; s < 4; ++s) {
        const int at = d + 12 + 8 * s;
        const long long nozzle = r.decimalNumber(at, 3, 0);
        c.nozzle[static_cast<std::size_t>(s)] = static_cast<int>(nozzle);
        c.tank[static_cast<std::size_t>(s)] = static_cast<int>(r.decimalNumber(at + 3, 2, 0));
        c.fuel[static_cast<std::size_t>(s)] = static_cast<int>(r.decimalNumber(at + 5, 2, 0));
    }
    // With no 'R' marker, sensor mode and time return to 1 and 20, and sensorType keeps its last
    // value. With the marker, unreadable mode or time also fall back to 1 and 20.
    if (r.at(d + 43) == 'R') {
        c.sensorType = fromWire(r.mid(d + 44, 2));
        c.sensorMode = r.hexNumber(d + 46, 2, 1);
        c.sensorTime = static_cast<int>(r.decimalNumber(d + 48, 2, 20));
    } else {
        c.sensorMode = 1;
        c.sensorTime = 20;
    }
    Q_EMIT configurationChanged(p);
}

void PositionTable::applyCpiMaps(const QByteArray& pumpMap, const QByteArray& nozzleMap)
{
    for (int k = 0; k < kPositions; ++k) {
        // Entry k of the pump map is a 2-digit pump number followed by a 2-digit panel position.
        // For example, "0705" puts pump 7 on position 5; entry k of the nozzle map belongs to it.
        const QByteArray entry = pumpMap.mid(4 * k, 4);
        if (entry.size() < 4)
            break;
        bool okPump = false, okPanel = false;
        const int pump = entry.left(2).toInt(&okPump);
        const int panel = entry.mid(2, 2).toInt(&okPanel);
        // An unreadable or out-of-range position skips the entry. A bad pump number is stored as
        // 0.
        if (!okPanel || panel < 0 || panel >= kPositions)
            continue;
        PositionDiagnostics& d = diag_[static_cast<std::size_t>(panel)];
        d.pamNumber = okPump ? pump : 0;
        const QByteArray nozzles = nozzleMap.mid(4 * k, 4);
        QStringList parts;
        for (char ch : nozzles)
            parts << QString::number(static_cast<int>(ch) - '0');
        d.pamLabel = parts.join(QLatin1Char(' '));
        Q_EMIT positionChanged(panel);
    }
}

void PositionTable::setPamVisible(bool on)
{
    if (on == pamVisible_)
        return;
    pamVisible_ = on;
    Q_EMIT pamVisibleChanged(on);
}

void PositionTable::setEmulatedProtocol(int protocol)
{
    // Values outside 0..3 are stored as 0 (off). Only 3 (CPI) shows the PAM elements.
    emulatedProtocol_ = protocol >= 0 && protocol <= 3 ? protocol : 0;
    setPamVisible(emulatedProtocol_ == 3);
}

void PositionTable::setMac(int p, const QString& mac)
{
    if (p < 0 || p >= kPositions)
        return;
    diag_[static_cast<std::size_t>(p)].mac = mac;
    Q_EMIT positionChanged(p);
}

} // namespace qln
