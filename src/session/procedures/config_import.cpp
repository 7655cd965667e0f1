/*
 * Imports a configuration as a state machine driven by step(). start resets the counters and
 * returns the clear state, whose matched answer leads to the pump state. index_ walks the 48
 * positions of the import source's configuration, slot_ walks the four nozzle slots of one
 * position, and written_ counts positions whose every price went through. Each send state is
 * followed by its reply state, numbered one above it. end reports the outcome to the source, to an
 * in-flight Import intent and through finished.
 */
#include "session/procedures/config_import.h"

#include "platform/text_rules.h"
#include "session/procedures/position_write.h"
#include "session/session.h"

#include <algorithm>

namespace qln {

using namespace sm;

std::uint8_t ConfigImport::start()
{
    // Every import begins with the clear, with all counters back at 0.
    index_ = 0;
    slot_ = 0;
    written_ = 0;
    running_ = true;
    return kClearConfig;
}

// Looks from slot_ onward for the first nozzle whose text is a number 1..99, leaving slot_ there
// and frameNozzle_ set. Example: nozzles "", "x", "07", "" with slot_ 0 stop at slot 2 with
// frameNozzle_ 7. A nozzle of 0 goes into the pump frame but gets no wireless or price step.
bool ConfigImport::nextSlot()
{
    const ImportConfiguration* cfg = s_.importSource() ? s_.importSource()->configuration() : nullptr;
    if (!cfg)
        return false;
    const ImportPosition& e = (*cfg)[static_cast<std::size_t>(index_)];
    while (slot_ < 4) {
        bool ok = false;
        const int n = e.nozzle[static_cast<std::size_t>(slot_)].toInt(&ok);
        if (ok && n >= 1 && n <= 99) {
            frameNozzle_ = n;
            return true;
        }
        ++slot_;
    }
    return false;
}

void ConfigImport::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    Exchange& x = s_.exchange();
    const ImportConfiguration* cfg = s_.importSource() ? s_.importSource()->configuration() : nullptr;
    // Every state but the clear pair reads the configuration, so losing it ends the import
    // incomplete and resumes the cycle.
    if (!cfg && state != kClearConfig && state != kClearConfigReply) {
        end(false);
        s_.backToCycle();
        return;
    }

    switch (state) {
    case kClearConfig:
        hw.beginFrame();
        hw.appendHexByte(code::kClearConfig);
        hw.closeFrame();
        x.sent(kClearConfigReply);
        return;

    case kClearConfigReply: {
        // Any answer of the clear command goes on.
        Expect e{Command::ClearConfig, code::kClearConfig, -1, kClearConfig};
        e.giveUpHere = false;
        const Exchange::Result res = x.await(e);
        if (res == Exchange::Result::Matched) {
            index_ = 0;
            s_.setState(kImportPump);
        } else if (res == Exchange::Result::GaveUp) {
            s_.noReply(Command::ClearConfig);
            end(false);
            s_.pause(kConnect);
        }
        return;
    }

    case kImportPump: {
        // Unused positions are skipped, and passing position 47 completes the import.
        while (index_ < 48 && !(*cfg)[static_cast<std::size_t>(index_)].used)
            ++index_;
        if (index_ >= 48) {
            end(true);
            s_.setState(s_.cycleStart());
            return;
        }
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(index_)];
        Q_EMIT positionStarted(index_);
        hw.beginFrame();
        hw.appendHexByte(code::kPumpConfig);
        // The protocol text is padded to two characters and read as a hex byte; a negative result
        // goes out as 0.
        hw.appendHexByte(static_cast<std::uint8_t>(std::max(0, hexByteAt(e.protocol.rightJustified(2, '0'), 0))));
        const int hwCode = e.hardwareText.toInt();
        // Any other hardware code, including unparsable text (which toInt reads as 0), is sent as
        // 1.
        hw.appendHexByte(static_cast<std::uint8_t>(hwCode == 1 || hwCode == 2 || hwCode == 4 ? hwCode : 1));
        hw.appendText(e.icomText);
        hw.appendText(e.connectorText.left(1));
        hw.appendText(e.addressText.left(1));
        // Each decimals count becomes one ASCII digit clamped to 0..9, so 12 goes out as '9' and
        // -1 as '0'.
        for (int d : {e.decimalsTotal, e.decimalsVolume, e.decimalsPrice})
            hw.appendByte(static_cast<std::uint8_t>('0' + std::clamp(d, 0, 9)));
        // Each valid slot adds its letter and then nozzle, tank and fuel as zero-padded fields cut
        // to their last digits. Example: slot B with nozzle "7", tank "3" and fuel "12" gives
        // "B0070312".
        for (int s = 0; s < 4; ++s) {
            const auto i = static_cast<std::size_t>(s);
            bool ok = false;
            const int n = e.nozzle[i].toInt(&ok);
            if (!ok || n < 0 || n > 99)
                continue;
            hw.appendByte(static_cast<std::uint8_t>('A' + s));
            hw.appendText(e.nozzle[i].rightJustified(3, '0').right(3));
            hw.appendText(e.tank[i].rightJustified(2, '0').right(2));
            hw.appendText(e.fuel[i].rightJustified(2, '0').right(2));
        }
        hw.closeFrame();
        x.sent(kImportPumpReply);
        return;
    }

    case kImportSensor: {
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(index_)];
        hw.beginFrame();
        hw.appendHexByte(code::kSensorConfig);
        hw.appendText(e.icomText);
        hw.appendText(e.connectorText.left(1));
        hw.appendText(e.addressText.left(1));
        hw.appendText(e.sensorType);
        hw.appendText(e.sensorMode);
        hw.appendText(e.sensorTime);
        hw.closeFrame();
        x.sent(kImportSensorReply);
        return;
    }

    // When no slot is left, the wireless pass moves on to the prices, while the price pass counts
    // the position as written and moves to the next one.
    case kImportWifi:
    case kImportPrice: {
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(index_)];
        if (!nextSlot()) {
            slot_ = 0;
            if (state == kImportWifi) {
                s_.setState(kImportPrice);
            } else {
                ++written_;
                ++index_;
                s_.setState(kImportPump);
            }
            return;
        }
        hw.beginFrame();
        if (state == kImportWifi) {
            hw.appendHexByte(code::kNozzleSwitch);
            hw.appendDecimal(static_cast<std::uint16_t>(frameNozzle_), 2);
            hw.appendHexByte(0x11);
            hw.closeFrame();
            x.sent(kImportWifiReply);
            return;
        }
        hw.appendHexByte(code::kPrice);
        hw.appendDecimal(static_cast<std::uint16_t>(frameNozzle_), 2);
        // The same slot's price goes out as its last six digits, padded with zeros.
        hw.appendText(e.price[static_cast<std::size_t>(slot_)].rightJustified(6, '0').right(6));
        hw.closeFrame();
        x.sent(kImportPriceReply);
        return;
    }

    case kImportPumpReply:
    case kImportSensorReply:
    case kImportWifiReply:
    case kImportPriceReply: {
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(index_)];
        // A resend or a refusal goes back to the send state, one below this state.
        const std::uint8_t sendState = static_cast<std::uint8_t>(state - 1);
        const int expected = state == kImportPumpReply     ? code::kPumpConfig
                             : state == kImportSensorReply ? code::kSensorConfig
                             : state == kImportWifiReply   ? code::kNozzleSwitch
                                                           : code::kPrice;
        const Command cmd = state == kImportPumpReply     ? Command::PumpConfig
                            : state == kImportSensorReply ? Command::Identifier
                            : state == kImportWifiReply   ? Command::WifiNozzle
                                                          : Command::Price;
        // Every step is sent again, as any request, on a silence, an answer
        // with another code or a refusal; the fourth failure ends the import.
        Expect ex{cmd, expected, -1, sendState};
        ex.giveUpHere = false;
        // refusedAgain then decides on the count, resetting it on acceptance or adding a refusal
        // to it.
        ex.keepCountOnMatch = true;
        const Exchange::Result res = x.await(ex);
        if (res == Exchange::Result::Waiting || res == Exchange::Result::Resent)
            return;
        if (res == Exchange::Result::GaveUp) {
            // A give-up after silence pauses toward kConnect; one after answers with another code
            // is a header error and pauses toward the cycle start.
            if (x.lastFailureSilent()) {
                s_.noReply(cmd);
                end(false);
                s_.pause(kConnect);
            } else {
                s_.headerError(cmd);
                end(false);
                s_.pause(s_.cycleStart());
            }
            return;
        }
        const ReplyView r = x.reply();
        // The channel comes from the last digit of the icom text and the connector letter, which
        // is 'A' when empty.
        const int icom = e.icomText.right(1).toInt();
        const char connector = e.connectorText.isEmpty() ? 'A' : e.connectorText[0];
        const QString where = QStringLiteral("%1    Endereço Lógico %2: ")
                                  .arg(PositionWrite::channelOf(icom, connector))
                                  .arg(QString::fromLatin1(e.addressText));
        bool ok = false;
        switch (state) {
        case kImportPumpReply: {
            const QString line = resultLine(QStringLiteral("Configuração do Canal ") + where, r, &ok);
            Q_EMIT configurationLog(line, ok ? rgb::kBlue : rgb::kRed);
            if (refusedAgain(r, sendState))
                return;
            slot_ = 0;
            // Sensor first when it is enabled, else wireless when set, else the prices; slot_
            // restarts for the nozzle walk.
            s_.setState(e.sensorEnabled ? kImportSensor : e.wireless ? kImportWifi : kImportPrice);
            return;
        }
        case kImportSensorReply: {
            const QString line = resultLine(QStringLiteral("Configurar Identificador do Canal ") + where, r, &ok);
            Q_EMIT configurationLog(line, ok ? rgb::kBlue : rgb::kRed);
            if (refusedAgain(r, sendState))
                return;
            slot_ = 0;
            s_.setState(e.wireless ? kImportWifi : kImportPrice);
            return;
        }
        case kImportWifiReply: {
            const QString line =
                resultLine(QStringLiteral("Habilitar Wireless para o Bico %1: ").arg(frameNozzle_), r, &ok);
            Q_EMIT configurationLog(line, ok ? rgb::kBlue : rgb::kRed);
            if (refusedAgain(r, sendState))
                return;
            // nextSlot skips the slots that have no valid nozzle.
            ++slot_;
            s_.setState(kImportWifi);
            return;
        }
        default: {
            // A position counts as written only when each of its prices was
            // accepted: a refused price ends the import like a refused
            // pump configuration.
            const QString line = resultLine(QStringLiteral("Preço do Bico %1: ").arg(frameNozzle_), r, &ok);
            // Only refused prices reach the log; accepted ones are not logged, unlike the other
            // steps.
            if (r.at(8) != '0')
                Q_EMIT configurationLog(line, rgb::kRed);
            if (refusedAgain(r, sendState))
                return;
            ++slot_;
            s_.setState(kImportPrice);
            return;
        }
        }
    }
    default: return;
    }
}

// Byte 8 of the answer is '0' for acceptance, which resets the retry count.
bool ConfigImport::refusedAgain(const ReplyView& r, std::uint8_t sendState)
{
    Exchange& x = s_.exchange();
    if (r.at(8) == '0') {
        x.resetRetries();
        return false;
    }
    // A refusal counts toward the resend limit: the same frame again, and
    // the fourth failure ends the import (the device is identified again).
    if (x.countFailure(false)) {
        s_.setState(sendState);
        return true;
    }
    end(false);
    // A refusal that exhausts the count pauses toward kSettle, not kConnect or the cycle start.
    s_.pause(kSettle);
    return true;
}

// The intent is finished only when the in-flight one is an Import. index_ and slot_ go back to 0,
// while written_ keeps its count until the next start.
void ConfigImport::end(bool complete)
{
    running_ = false;
    if (ImportSource* src = s_.importSource())
        src->finished(written_, complete);
    if (const Intent* i = s_.inFlight(); i && i->kind == IntentKind::Import)
        s_.finishIntent({complete ? IntentEnd::Accepted : IntentEnd::NotConfirmed, QString()});
    Q_EMIT finished(written_, complete);
    index_ = 0;
    slot_ = 0;
}

void ConfigImport::abort()
{
    // end clears running_, so a second abort or an abort after the import ended does nothing.
    if (running_)
        end(false);
}

} // namespace qln
