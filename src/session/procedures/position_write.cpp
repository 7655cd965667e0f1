/*
 * Drives the write and the removal of one pump position group as a state machine that the session
 * steps one state at a time. startWrite or startRemoval copies the in-flight PumpSetup into
 * setup_, resets the cursors and returns the first state. After that, each send state builds one
 * frame, and its reply state awaits the answer, logs it and moves the cursors on. address_ walks
 * the four logical addresses and slot_ walks the four nozzle slots of the current address; finish,
 * stop and a give-up reset both to 0. finish closes the intent and, for a wireless group or a
 * removal whose MAC is found, hands a CPU configuration job to the wireless engine.
 */
#include "session/procedures/position_write.h"

#include "session/name_tables.h"
#include "session/session.h"

namespace qln {

using namespace sm;

std::uint8_t PositionWrite::startWrite()
{
    // Without an argument of the right type this returns 0 and leaves setup_ as it was; later
    // states read only the copy in setup_.
    const PumpSetup* ps = s_.inFlightArgs<PumpSetup>();
    if (!ps)
        return 0;
    setup_ = *ps;
    address_ = 0;
    slot_ = 0;
    return kWritePosition;
}

std::uint8_t PositionWrite::startRemoval()
{
    const PumpSetup* ps = s_.inFlightArgs<PumpSetup>();
    if (!ps)
        return 0;
    setup_ = *ps;
    address_ = 0;
    slot_ = 0;
    // A removal starts at address 0 and goes only over the addresses marked for removal.
    return kRemovePosition;
}

// Appends the current logical address as the ICOM board (hex byte), the connector letter and
// address_ as a character, so address_ 2 gives '3'.
void PositionWrite::appendAddress()
{
    const PumpSetup& ps = setup_;
    ComHw& hw = s_.hw();
    hw.appendHexByte(ps.icom);
    hw.appendByte(static_cast<std::uint8_t>(ps.connector));
    hw.appendByte(static_cast<std::uint8_t>('1' + address_));
}

// Scans from slot_ for a nozzle number in 1..99 and stores it in frameNozzle_. slot_ is left on
// that slot so that the reply state's ++slot_ moves past it. Once all four slots are passed it
// returns false, and slot_ stays 4 until the next reset.
bool PositionWrite::nextSlot()
{
    const auto& nozzles = setup_.addresses[static_cast<std::size_t>(address_)].nozzle;
    while (slot_ < 4) {
        const int n = nozzles[static_cast<std::size_t>(slot_)];
        if (n >= 1 && n <= 99) {
            frameNozzle_ = n;
            return true;
        }
        ++slot_;
    }
    return false;
}

// Frame: nozzle switch code, the nozzle as two decimal digits, then the mode byte (0x11 wireless,
// 0x01 free). If beginSend refuses, nothing is built and the state is not advanced here.
void PositionWrite::sendNozzleSwitch(std::uint8_t mode, std::uint8_t replyState)
{
    if (!s_.beginSend())
        return;
    ComHw& hw = s_.hw();
    hw.appendHexByte(code::kNozzleSwitch);
    hw.appendDecimal(static_cast<std::uint16_t>(frameNozzle_), 2);
    hw.appendHexByte(mode);
    hw.closeFrame();
    s_.exchange().sent(replyState);
}

// The line is blue when resultLine judges the reply a success and red otherwise.
void PositionWrite::log(const QString& prefix)
{
    bool ok = false;
    const QString line = resultLine(prefix, s_.exchange().reply(), &ok);
    Q_EMIT configurationLog(line, ok ? rgb::kBlue : rgb::kRed);
}

// Ends the intent as Refused with the reply's result line and pauses towards kSettle.
void PositionWrite::stop()
{
    address_ = 0;
    slot_ = 0;
    s_.finishIntent({IntentEnd::Refused, resultLine(QString(), s_.exchange().reply(), nullptr)});
    s_.pause(kSettle);
}

void PositionWrite::step(std::uint8_t state)
{
    const PumpSetup& ps = setup_;
    ComHw& hw = s_.hw();
    Exchange& x = s_.exchange();
    // The lambda reads address_ at each call, so it follows the increments made inside a state.
    const auto addr = [&]() -> const PumpSetup::Address& { return ps.addresses[static_cast<std::size_t>(address_)]; };
    const QString where =
        QStringLiteral("%1    Endereço Lógico %2: ").arg(channelOf(ps.icom, ps.connector)).arg(address_ + 1);
    // A wrong code or a silence repeats the state's own frame; the fourth
    // failure ends the write.
    const auto await = [&](Command c, int code, std::uint8_t sendState) {
        const Exchange::Result res = x.await(procedureExpect(c, code, sendState));
        // A give-up resets both cursors so that a later start begins at address 0. Only Matched
        // lets the reply state go on.
        if (res == Exchange::Result::GaveUp) {
            address_ = 0;
            slot_ = 0;
        }
        return res == Exchange::Result::Matched;
    };

    switch (state) {
    case kWritePosition: {
        // With an identifier protocol the pump configuration is skipped. Each address goes
        // straight to the sensor state, which passes over disabled addresses itself.
        if (address_ < 4 && IsIdentifierProtocol(ps.protocol)) {
            s_.setState(kWriteSensor);
            return;
        }
        while (address_ < 4 && !addr().enabled)
            ++address_;
        // No enabled address remains, so every earlier one was accepted.
        if (address_ >= 4) {
            finish(false);
            return;
        }
        const PumpSetup::Address& a = addr();
        if (!s_.beginSend())
            return;
        hw.appendHexByte(code::kPumpConfig);
        hw.appendHexByte(ps.protocol);
        // Hardware values other than 1, 2 or 4 are sent as 1.
        hw.appendHexByte(ps.hardware == 1 || ps.hardware == 2 || ps.hardware == 4 ? ps.hardware : 1);
        appendAddress();
        hw.appendByte(static_cast<std::uint8_t>(ps.decimalsTotal));
        hw.appendByte(static_cast<std::uint8_t>(ps.decimalsVolume));
        hw.appendByte(static_cast<std::uint8_t>(ps.decimalsPrice));
        for (int s = 0; s < 4; ++s) {
            const auto i = static_cast<std::size_t>(s);
            // Slots with nozzle 100 or more are left out. Slot 1 with nozzle 7, tank 2 and fuel 3
            // appends "B0070203".
            if (a.nozzle[i] >= 100)
                continue;
            hw.appendByte(static_cast<std::uint8_t>('A' + s));
            hw.appendDecimal(a.nozzle[i], 3);
            hw.appendDecimal(a.tank[i], 2);
            hw.appendDecimal(a.fuel[i], 2);
        }
        hw.closeFrame();
        x.sent(kWritePumpReply);
        return;
    }

    case kWritePumpReply:
        if (!await(Command::PumpConfig, code::kPumpConfig, kWritePosition))
            return;
        log(QStringLiteral("Configuração do Canal ") + where);
        // Character 8 of the reply is the result; anything but '0' stops the whole write.
        if (x.reply().at(8) != '0') {
            stop();
            return;
        }
        slot_ = 0;
        // slot_ starts at 0 for the wireless nozzle pass; cable groups skip it.
        s_.setState(ps.cable ? kWriteSensor : kWriteWifi);
        return;

    case kWriteWifi:
        // After the last nozzle, the address's sensor follows.
        if (!nextSlot()) {
            s_.setState(kWriteSensor);
            return;
        }
        sendNozzleSwitch(0x11, kWriteWifiReply);
        return;

    case kWriteWifiReply:
        if (!await(Command::WifiNozzle, code::kNozzleSwitch, kWriteWifi))
            return;
        log(QStringLiteral("Habilitar Wireless para o Bico %1: ").arg(frameNozzle_));
        ++slot_;
        s_.setState(kWriteWifi);
        return;

    case kWriteSensor: {
        const PumpSetup::Address& a = addr();
        // Only the identifier path can arrive here with a disabled address, because kWritePosition
        // skipped disabled ones otherwise.
        if (!a.enabled) {
            ++address_;
            s_.setState(kWritePosition);
            return;
        }
        if (!s_.beginSend())
            return;
        // A configuration carries the type, a mode (sensorMode only for type 0x15, otherwise 1)
        // and the time as two characters: "5" becomes "05" and "123" becomes "12".
        hw.appendHexByte(a.sensorEnabled ? code::kSensorConfig : code::kSensorRemove);
        appendAddress();
        if (a.sensorEnabled) {
            hw.appendHexByte(static_cast<std::uint8_t>(a.sensorType));
            hw.appendHexByte(static_cast<std::uint8_t>(a.sensorType == 0x15 ? a.sensorMode : 1));
            hw.appendText(a.sensorTime.left(2).rightJustified(2, '0'));
        }
        hw.closeFrame();
        x.sent(kWriteSensorReply);
        return;
    }

    case kWriteSensorReply: {
        const PumpSetup::Address& a = addr();
        // The expected code comes from the same sensorEnabled flag that chose the sent code.
        if (!await(Command::Identifier, a.sensorEnabled ? code::kSensorConfig : code::kSensorRemove, kWriteSensor))
            return;
        log((a.sensorEnabled ? QStringLiteral("Configurar Identificador do Canal ")
                             : QStringLiteral("Desconfigurar Identificador do Canal "))
            + where);
        // Only an accepted sensor removal leads to free mode for the address's nozzles. A
        // configuration, or a refused removal, moves on to the next address without stopping.
        if (!a.sensorEnabled && x.reply().at(8) == '0') {
            slot_ = 0;
            s_.setState(kWriteFree);
        } else {
            ++address_;
            s_.setState(kWritePosition);
        }
        return;
    }

    case kWriteFree:
        // After the last nozzle in free mode, the next address follows.
        if (!nextSlot()) {
            ++address_;
            s_.setState(kWritePosition);
            return;
        }
        sendNozzleSwitch(0x01, kWriteFreeReply);
        return;

    case kWriteFreeReply:
        if (!await(Command::WifiNozzle, code::kNozzleSwitch, kWriteFree))
            return;
        log(QStringLiteral("Modo 'Livre' para o Bico %1: ").arg(frameNozzle_));
        ++slot_;
        s_.setState(kWriteFree);
        return;

    case kRemovePosition:
        // When no address marked for removal remains, the removal finishes as accepted.
        while (address_ < 4 && !addr().remove)
            ++address_;
        if (address_ >= 4) {
            finish(true);
            return;
        }
        if (!s_.beginSend())
            return;
        hw.appendHexByte(code::kRemovePump);
        appendAddress();
        hw.closeFrame();
        x.sent(kRemovePositionReply);
        return;

    case kRemovePositionReply:
        if (!await(Command::RemovePump, code::kRemovePump, kRemovePosition))
            return;
        // The removal log names ps.channel rather than the channel derived from board and
        // connector.
        log(QStringLiteral("Desconfigurar   Canal %1    Endereço Lógico %2: ").arg(ps.channel).arg(address_ + 1));
        if (x.reply().at(8) != '0') {
            stop();
            return;
        }
        ++address_;
        s_.setState(kRemovePosition);
        return;

    default: return;
    }
}

void PositionWrite::finish(bool removal)
{
    const PumpSetup& ps = setup_;
    address_ = 0;
    slot_ = 0;
    // Every address was accepted.
    s_.finishIntent({IntentEnd::Accepted, QString()});
    // A cable write ends here. A removal always looks its board up: a
    // wireless board must forget the position too.
    if (ps.cable && !removal) {
        Q_EMIT configurationRefresh(1000);
        s_.pause(s_.cycleStart());
        return;
    }
    const int index = ps.mac.isEmpty() ? -1 : s_.wireless().deviceIndexOfMac(ps.mac);
    if (index < 0) {
        if (!ps.mac.isEmpty())
            s_.say(QStringLiteral("Erro, O dispositivo KTB com MAC '") + ps.mac
                       + QStringLiteral("' não foi encontrado..."),
                   rgb::kRed, 3500);
        if (ps.cable)
            Q_EMIT configurationRefresh(1000);
        s_.pause(s_.cycleStart());
        return;
    }
    // Starts from the data last sent, so a removal keeps the previous bytes 4-8. Bytes 0-3 carry
    // each address's enabled flag, and all four are 0 for a removal.
    std::array<std::uint8_t, 9> data = lastCpuData_;
    for (int a = 0; a < 4; ++a)
        data[static_cast<std::size_t>(a)] = removal ? 0 : (ps.addresses[static_cast<std::size_t>(a)].enabled ? 1 : 0);
    if (!removal) {
        for (int k = 4; k < 8; ++k)
            data[static_cast<std::size_t>(k)] = 0;
        data[8] = ps.hardware;
    }
    lastCpuData_ = data;
    // A removal asks the board for channel 255; a write asks for the group's channel.
    s_.wireless().requestCpuConfig(ps.mac, index, removal ? 255 : ps.channel, data);
    s_.handToWireless();
}

} // namespace qln
