/*
 * Walks the reading part of the poll cycle as a chain of request and reply states. Each reply
 * state parses its answer into the session models and moves on: clock, URL, status, diagnostics,
 * an occasional configuration sweep, the view, sensor diagnostics, nozzle maps and wireless
 * diagnostics. step handles the first part and hands the remaining states to stepRead.
 * sweepDeadline_ and sweepIndex_ pace the configuration sweep, cardRounds_ bounds the card loop,
 * and cpiPumpMap_ carries the first CPI map until the second arrives.
 */
#include "session/procedures/poll_sweep.h"

#include "platform/text_codec.h"
#include "session/firmware_gates.h"
#include "session/session.h"

#include <algorithm>

namespace qln {

using namespace sm;

// Setting the deadline to now lets a later kSweepDue visit find it passed and start a sweep from
// position 0.
void PollSweep::sweepSoon()
{
    sweepDeadline_ = s_.now();
    sweepIndex_ = 0;
}

void PollSweep::step(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    SessionModels& m = s_.models();
    switch (state) {
    case kClock:
        // When pickPending returns true, a pending request took this slot and no clock request is
        // sent.
        if (s_.pickPending())
            return;
        s_.request(kClockReply, code::kClock);
        return;

    case kClockReply:
        if (x.await({Command::Clock, code::kClock, -1, kClock}) == Exchange::Result::Matched) {
            m.device.setClock(DeviceInfo::parseClock(x.reply()));
            s_.setState(kDelmaravicUrl);
        }
        return;

    case kDelmaravicUrl:
        // Firmware below fw::kDelmaravicUrl has no URL read and goes straight to the status.
        if (s_.firmwareNumber() < fw::kDelmaravicUrl) {
            s_.setState(kStatus);
            return;
        }
        s_.request(kDelmaravicUrlReply, code::kServerText, -1, "2");
        return;

    case kDelmaravicUrlReply: {
        Expect e{Command::ReadDelmaravicUrl, code::kServerText, -1, kDelmaravicUrl};
        e.afterWrongCode = kClock; // a bad header resumes the cycle at the clock
        if (x.await(e) == Exchange::Result::Matched) {
            bool cut = false;
            const QString url = DeviceInfo::parseDelmaravicUrl(x.reply(), &cut);
            m.device.setDelmaravicUrl(url, cut);
            s_.setState(kStatus);
        }
        return;
    }

    case kStatus:
        if (s_.pickPending())
            return;
        s_.request(kStatusReply, code::kStatus);
        return;

    case kStatusReply:
        if (x.await({Command::Status, code::kStatus, -1, kStatus}) != Exchange::Result::Matched)
            return;
        evaluateStatus(x.reply());
        // A card-reading session enters the card loop with a fresh round count. Edit access goes
        // to diagnostics only with a valid certificate, and otherwise pauses into the wireless
        // turn. Any other access goes to the view.
        if (s_.cardReading()) {
            cardRounds_ = 0;
            s_.setState(kCardRead);
        } else if (s_.accessMode() == AccessMode::Edit) {
            if (s_.certificateValid())
                s_.setState(kDiagnostics);
            else
                s_.pause(kWirelessTurn);
        } else {
            s_.setState(kView);
        }
        return;

    case kDiagnostics:
        if (s_.pickPending())
            return;
        s_.request(kDiagnosticsReply, code::kExtended, code::kSubDiagnostics);
        return;

    case kDiagnosticsReply:
        if (x.await({Command::Diagnostics, code::kExtended, code::kSubDiagnostics, kDiagnostics})
            == Exchange::Result::Matched) {
            // The next state is chosen before evaluateDiagnostics, which may send the wireless
            // probe.
            s_.setState(kSweepDue);
            evaluateDiagnostics(x.reply());
        }
        return;

    case kSweepDue:
        // A passed deadline starts a sweep and schedules the next one kSweepEveryMs (10 s) later;
        // otherwise this cycle skips the sweep.
        if (msAfter(s_.now(), sweepDeadline_)) {
            sweepDeadline_ = s_.now() + kSweepEveryMs;
            sweepIndex_ = 0;
            s_.setState(kSweep);
        } else {
            s_.setState(kView);
        }
        return;

    case kSweep:
        // Unconfigured positions are skipped. sweepIndex_ persists between visits, so each matched
        // reply moves on to the next position.
        while (sweepIndex_ < PositionTable::kPositions && !m.positions.config(sweepIndex_).configured)
            ++sweepIndex_;
        // Past the last position the sweep is over and the cycle goes on to the view.
        if (sweepIndex_ >= PositionTable::kPositions) {
            s_.setState(kView);
            return;
        }
        s_.request(kSweepReply, code::kGetConfig, -1, positionAddress(sweepIndex_).toLatin1());
        return;

    case kSweepReply: sweepReply(); return;

    case kView:
        if (!s_.beginSend())
            return;
        // The view is cleared when its request is sent, before any answer arrives.
        m.nozzles.clearView();
        s_.hw().appendHexByte(code::kView);
        s_.hw().closeFrame();
        x.sent(kViewReply);
        return;

    case kViewReply:
        if (x.await({Command::View, code::kView, -1, kView}) == Exchange::Result::Matched) {
            // The view is applied from the payload starting at index 8.
            m.nozzles.applyView(x.reply().payloadFrom(8));
            s_.setState(kSensorDiag);
        }
        return;

    case kCardRead:
        // With kCardRounds at 10, the 11th visit resets the count and leaves for diagnostics. A
        // card found returns here through kCardNext and counts as another round.
        if (++cardRounds_ > kCardRounds) {
            cardRounds_ = 0;
            s_.setState(kDiagnostics);
            return;
        }
        s_.request(kCardReadReply, code::kCardRead);
        return;

    case kCardReadReply: cardReadReply(); return;

    case kCardNext: s_.request(kCardNextReply, code::kCardNext); return;

    case kCardNextReply:
        if (x.await({Command::CardNext, code::kCardNext, -1, kCardNext}) == Exchange::Result::Matched)
            s_.setState(kCardRead);
        return;

    default: stepRead(state); return;
    }
}

void PollSweep::stepRead(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    SessionModels& m = s_.models();
    switch (state) {
    case kSensorDiag: s_.request(kSensorDiagReply, code::kExtended, code::kSubSensorDiagnostics); return;
    case kMap1: s_.request(kMap1Reply, code::kExtended, code::kSubMap1); return;
    case kMap2: s_.request(kMap2Reply, code::kExtended, code::kSubMap2); return;
    case kMap3: s_.request(kMap3Reply, code::kExtended, code::kSubMap3); return;

    case kSensorDiagReply:
        if (x.await({Command::SensorDiagnostics, code::kExtended, code::kSubSensorDiagnostics, kSensorDiag})
            == Exchange::Result::Matched) {
            m.positions.applySensorDiagnostics(x.reply());
            s_.setState(kMap1);
        }
        return;

    case kMap1Reply:
    case kMap2Reply:
    case kMap3Reply: {
        // Each map's reply state is taken as two above the previous map's reply state and one
        // above its own send state, so kMap2Reply gives part 1 with kMap2 as the send state.
        const int part = (state - kMap1Reply) / 2;
        // Parts 1 and 2 both report as NozzleMap2, while the sub-code sent and expected is
        // kSubMap1 plus the part.
        const Command cmd = part == 0 ? Command::NozzleMap1 : Command::NozzleMap2;
        const std::uint8_t sendState = static_cast<std::uint8_t>(state - 1);
        if (x.await({cmd, code::kExtended, code::kSubMap1 + part, sendState}) != Exchange::Result::Matched)
            return;
        evaluateNozzleMap(part, x.reply());
        if (state == kMap1Reply)
            s_.setState(kMap2);
        else if (state == kMap2Reply)
            s_.setState(kMap3);
        else
            s_.setState(m.device.identification().emulatedProtocol == 3 ? kCpiMap1 : kWirelessDiag);
        return;
    }

    case kCpiMap1: s_.request(kCpiMap1Reply, code::kCpiMap, -1, "0000"); return;
    case kCpiMap2: s_.request(kCpiMap2Reply, code::kCpiMap, -1, "0100"); return;

    case kCpiMap1Reply:
        if (x.await({Command::CpiMap, code::kCpiMap, -1, kCpiMap1}) == Exchange::Result::Matched) {
            // The 192 characters from index 12 are kept so that both CPI maps are applied together
            // after the second answer.
            cpiPumpMap_ = x.reply().mid(12, 192);
            s_.setState(kCpiMap2);
        }
        return;

    case kCpiMap2Reply:
        // This answer is taken whatever its code.
        if (x.await({Command::PamMap, -1, -1, kCpiMap2}) == Exchange::Result::Matched) {
            m.positions.applyCpiMaps(cpiPumpMap_, x.reply().mid(12, 192));
            s_.setState(kWirelessDiag);
        }
        return;

    case kWirelessDiag: s_.request(kWirelessDiagReply, code::kWirelessDiagnostics); return;

    case kWirelessDiagReply:
        if (x.await({Command::WirelessDiagnostics, code::kWirelessDiagnostics, -1, kWirelessDiag})
            == Exchange::Result::Matched) {
            m.positions.applyWirelessDiagnostics(x.reply());
            s_.afterWirelessDiagnostics();
        }
        return;

    default: return;
    }
}

void PollSweep::sweepReply()
{
    // A wrong code asks the same position again at once; a silent position
    // ends this sweep (the next one comes in 10 s), and so does the fourth
    // failure of one position.
    Exchange& x = s_.exchange();
    Expect e{Command::GetConfig, code::kGetConfig, -1, kSweep};
    e.giveUpHere = false;
    const Exchange::Result res = x.await(e);
    if (res == Exchange::Result::Matched) {
        s_.models().positions.applyConfiguration(sweepIndex_, x.reply());
        ++sweepIndex_;
        s_.setState(kSweep);
    } else if (res == Exchange::Result::Resent && x.lastFailureSilent()) {
        x.resetRetries();
        s_.setState(kView);
    } else if (res == Exchange::Result::Resent) {
        // A wrong code is shown, and the same position is being asked again.
        s_.headerError(Command::GetConfig);
    } else if (res == Exchange::Result::GaveUp) {
        if (!x.lastFailureSilent())
            s_.headerError(Command::GetConfig);
        s_.setState(kView);
    }
}

void PollSweep::cardReadReply()
{
    Exchange& x = s_.exchange();
    Expect e{Command::CardRead, code::kCardRead, -1, kCardRead};
    e.giveUpHere = false;
    const Exchange::Result res = x.await(e);
    if (res == Exchange::Result::Matched) {
        const ReplyView r = x.reply();
        // r.size() + 1 > 11 means at least 11 characters. With index 22 present, the 16 characters
        // from 22 are shown as the card; otherwise the card is read again.
        if (r.size() + 1 > 11 && r.has(22)) {
            Q_EMIT s_.cardRead(QStringLiteral("Cartão Lido: ") + fromWire(r.mid(22, 16)));
            s_.setState(kCardNext);
        } else {
            s_.setState(kCardRead);
        }
    } else if (res == Exchange::Result::Resent && x.lastFailureSilent()) {
        s_.setState(kSensorDiag); // no card reader answering: go on with the cycle
    } else if (res == Exchange::Result::GaveUp) {
        if (x.lastFailureSilent())
            s_.noReply(Command::CardRead);
        else
            s_.headerError(Command::CardRead);
        // Either give-up pauses and then resumes at kConnect.
        s_.pause(kConnect);
    }
}

void PollSweep::evaluateStatus(const ReplyView& r)
{
    // The payload minus two characters is taken as nozzle statuses from index 8; a payload of 34
    // gives 32. A count above kNozzles drops the whole status, and a payload under two gives zero.
    const int count = std::max(0, r.payloadLength() - 2);
    if (count > NozzleTable::kNozzles)
        return;
    s_.models().nozzles.applyStatus(r.mid(8, count));
}

void PollSweep::evaluateDiagnostics(const ReplyView& r)
{
    // If any wireless position is reported, the probe is only marked done. Otherwise it is sent
    // the first time, and the flag stops later cycles from sending it again.
    const bool anyWireless = s_.models().positions.applyDiagnostics(r);
    if (anyWireless) {
        s_.setWirelessProbeDone();
        return;
    }
    if (s_.wirelessProbeDone())
        return;
    s_.setWirelessProbeDone();
    s_.sendWirelessProbe();
}

void PollSweep::evaluateNozzleMap(int part, const ReplyView& r)
{
    PositionTable& pos = s_.models().positions;
    NozzleTable& nozzles = s_.models().nozzles;
    pos.applyNozzleMap(part, r);
    // Each part covers 16 positions, so part 1 is positions 16-31. Nozzle numbers outside
    // 1..kNozzles are skipped.
    for (int p = part * 16; p < part * 16 + 16; ++p) {
        for (int n : pos.config(p).nozzle) {
            if (n < 1 || n > NozzleTable::kNozzles)
                continue;
            // Each mapped nozzle takes its position's wireless flag and sensor status byte.
            nozzles.setWireless(n, pos.diagnostics(p).wirelessShown);
            nozzles.setPositionByte(n, pos.config(p).sensorStatus);
        }
    }
}

} // namespace qln
