/*
 * Keeps each device's recent readings in a deque keyed by its upper-cased MAC. add trims a
 * device's deque by count and age, and evicts the longest-silent device when kMaxDevices is
 * reached. markGap flags the last reading of every device. samples copies a device's readings
 * within kSpanMs of a given time.
 */
#include "wireless/signal_history.h"

namespace qln {

void SignalHistory::add(const QString& mac, Ms at, int force, int quality)
{
    if (mac.isEmpty())
        return;
    // Upper-casing makes "aa:bb" and "AA:BB" the same device in both add and samples.
    const QString key = mac.toUpper();
    if (!byMac_.contains(key) && byMac_.size() >= kMaxDevices) {
        // Forget the device heard from longest ago.
        auto oldest = byMac_.begin();
        for (auto it = byMac_.begin(); it != byMac_.end(); ++it) {
            // An empty history counts as last heard at time 0.
            const Ms last = it->empty() ? 0 : it->back().at;
            const Ms best = oldest->empty() ? 0 : oldest->back().at;
            // The wrapped 32-bit difference keeps the comparison right across Ms overflow: a
            // negative value means `last` is earlier than `best`.
            if (static_cast<std::int32_t>(last - best) < 0)
                oldest = it;
        }
        byMac_.erase(oldest);
    }
    std::deque<Sample>& s = byMac_[key];
    // Only the low four bits are stored, so 17 becomes 1.
    s.push_back({at, static_cast<std::uint8_t>(force & 0x0F), static_cast<std::uint8_t>(quality & 0x0F), false});
    // Readings are dropped from the front while the deque holds more than kMaxSamples, or while
    // `at` lies past the front reading's time plus kSpanMs.
    while (!s.empty() && (s.size() > kMaxSamples || msAfter(at, s.front().at + kSpanMs)))
        s.pop_front();
}

void SignalHistory::markGap()
{
    for (auto it = byMac_.begin(); it != byMac_.end(); ++it) {
        if (!it->empty())
            it->back().gapAfter = true;
    }
}

std::deque<SignalHistory::Sample> SignalHistory::samples(const QString& mac, Ms now) const
{
    std::deque<Sample> out;
    const auto it = byMac_.constFind(mac.toUpper());
    if (it == byMac_.constEnd())
        return out;
    for (const Sample& s : *it) {
        if (!msAfter(now, s.at + kSpanMs))
            out.push_back(s);
    }
    return out;
}

} // namespace qln
