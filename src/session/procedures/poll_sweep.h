#pragma once
// The reading part of the poll cycle (states 7-8, 13-37 and 111-114): the
// clock, the Delmaravic server URL, nozzle status, device diagnostics, the
// configuration sweep (every 10 s), the identifier view, the card reading
// of the identifier window, the identifier sensor diagnostics, the three
// nozzle maps, the CPI maps and the wireless diagnostics. The request picker
// runs before the clock, the status and the diagnostics, so that a pending
// request takes their place; the cycle then goes on with the fuelling read
// or the wireless turn.

#include "session/procedure.h"

#include <QByteArray>

namespace qln {

class PollSweep : public Procedure {
    Q_OBJECT
public:
    static constexpr Ms kSweepEveryMs = 10000;
    // Card reads per visit of the card loop.
    static constexpr int kCardRounds = 10;

    explicit PollSweep(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {
            sm::kClock,         sm::kClockReply,   sm::kDelmaravicUrl,    sm::kDelmaravicUrlReply,
            sm::kStatus,        sm::kStatusReply,  sm::kDiagnostics,      sm::kDiagnosticsReply,
            sm::kSweepDue,      sm::kSweep,        sm::kSweepReply,       sm::kView,
            sm::kViewReply,     sm::kCardRead,     sm::kCardReadReply,    sm::kCardNext,
            sm::kCardNextReply, sm::kSensorDiag,   sm::kSensorDiagReply,  sm::kMap1,
            sm::kMap1Reply,     sm::kMap2,         sm::kMap2Reply,        sm::kMap3,
            sm::kMap3Reply,     sm::kCpiMap1,      sm::kCpiMap1Reply,     sm::kCpiMap2,
            sm::kCpiMap2Reply,  sm::kWirelessDiag, sm::kWirelessDiagReply};
        return list;
    }
    void step(std::uint8_t state) override;

    // The next configuration sweep reads every configured position again at
    // once (after a position was written or removed).
    void sweepSoon();

private:
    void stepRead(std::uint8_t state);
    void evaluateStatus(const ReplyView& r);
    void evaluateDiagnostics(const ReplyView& r);
    void evaluateNozzleMap(int part, const ReplyView& r);
    void sweepReply();
    void cardReadReply();

    Ms sweepDeadline_ = 0;
    int sweepIndex_ = 0;
    int cardRounds_ = 0;
    QByteArray cpiPumpMap_;
};

} // namespace qln
