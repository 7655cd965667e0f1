#pragma once
// The last minutes of each device's signal: force and quality as the socket
// records brought them, kept by MAC so that a device keeps its history when
// it moves to another socket or address. A technician placing a repeater
// sees from it whether the link got better.

#include "platform/clock.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>

namespace qln {

class SignalHistory {
public:
    // How far back the history reaches, and how many readings one device
    // keeps at most.
    static constexpr Ms kSpanMs = 10 * 60 * 1000;
    static constexpr std::size_t kMaxSamples = 1200;
    // Devices remembered at most (the oldest silent one is forgotten).
    static constexpr int kMaxDevices = 400;

    struct Sample {
        Ms at;
        std::uint8_t force;   // 0..15
        std::uint8_t quality; // 0..15
        // The link was lost after this reading: no line joins it to the next.
        bool gapAfter = false;
    };

    void add(const QString& mac, Ms at, int force, int quality);
    // The readings of a device, oldest first, none older than kSpanMs
    // before `now`.
    std::deque<Sample> samples(const QString& mac, Ms now) const;
    // The concentrator stopped answering: every device's last reading ends
    // a stretch, so that the chart leaves the outage blank.
    void markGap();
    int devices() const { return static_cast<int>(byMac_.size()); }
    void clear() { byMac_.clear(); }

private:
    QHash<QString, std::deque<Sample>> byMac_;
};

} // namespace qln
