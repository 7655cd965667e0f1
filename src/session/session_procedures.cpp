// The request procedures: the chains of states that the request picker starts.
#include "session/name_tables.h"
#include "session/session.h"

#include "platform/text_codec.h"

namespace qln {

namespace {

// Maps a device number and connector letter to a one-based channel, four connectors per device:
// device 2, connector 'C' gives (2-1)*4 + 2 + 1 = 7.
int channelOf(int icom, char connector) { return (icom - 1) * 4 + (connector - 'A') + 1; }

// Codes listed here are sent by sendUserRequest as the code byte followed by the request's
// arguments appended as text, with no further formatting.
bool isRawArgsCode(int c)
{
    switch (c) {
    case 0x05: case 0x0A: case 0x0D: case 0x0E: case 0x13: case 0x16: case 0x17: case 0x19:
    case 0x1C: case 0x1D: case 0x1E: case 0x21: case 0x23: case 0x24: case 0x27: case 0x29:
        return true;
    default:
        return false;
    }
}

// Widens a stored nozzle row to ints so that nextSlot can take it.
std::array<int, 4> asInts(const std::array<std::uint8_t, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Only these five codes pass the check in sendUserRequest when accessMode_ is 1; any other code is
// refused there with a message.
bool allowedInConsultMode(int c) { return c == 0x05 || c == 0x17 || c == 0x0D || c == 0x0E || c == 0x27; }

// Reads two hex characters at pos and returns their value, or -1 when they are not hex or the text
// ends before pos + 2. For example, "5D" at 0 gives 93, and a lone "A" gives -1 because of the
// size check, even though it parses as 10.
int hexPair(const QByteArray& s, int pos)
{
    bool ok = false;
    const int v = s.mid(pos, 2).toInt(&ok, 16);
    return ok && s.size() >= pos + 2 ? v : -1;
}

} // namespace

void Session::backToCycle()
{
    // The pause is not renewed: the machine goes on at its next step unless
    // an earlier pause is still running.
    nextState_ = cycleStart();
    smState_ = kPause;
}

// Shared wait used by most procedure replies. It returns Matched when a complete reply has the
// expected code and, if subCode is not negative, the hexNumber(8, 2, -1) field also matches. On
// Matched it leaves the reply-complete flag set so the caller can still read the reply from
// activeLinkBuffer. On Failed, smState_ is either sendState, meaning a resend, or the state
// pause() leaves, meaning it gave up. Callers tell the two apart by comparing smState_ with their
// send state.
Session::Await Session::awaitProcedure(Command cmd, int code, int subCode, std::uint8_t sendState)
{
    LinkBuffer* b = hw_.activeLinkBuffer();
    if (b && b->replyComplete()) {
        const ReplyView r(*b);
        // A successful match resets retryCount_ so that the next request starts with a full set of
        // resends.
        if (r.code() == code && (subCode < 0 || r.hexNumber(8, 2, -1) == subCode)) {
            retryCount_ = 0;
            return Await::Matched;
        }
        // Another code counts as a failure: resend, and give up after the fourth.
        b->setFlag(LinkBuffer::kReplyComplete, false);
        // The post-increment compares the old count, so kMaxResends resends are made before giving
        // up.
        if (retryCount_++ < kMaxResends) {
            smState_ = sendState;
        } else {
            // After the last resend the counter is reset, the header error is reported and the
            // machine settles. This path is for wrong codes; a silent device is handled below and
            // goes back to connecting instead.
            retryCount_ = 0;
            headerError(cmd);
            pause(kSettle);
        }
        return Await::Failed;
    }
    // No complete reply before the deadline: the resend rule above applies, but after the last
    // resend the error reported is noReply and the next state is kConnect.
    if (msAfter(now(), replyDeadline_)) {
        if (retryCount_++ < kMaxResends) {
            smState_ = sendState;
        } else {
            retryCount_ = 0;
            noReply(cmd);
            pause(kConnect);
        }
        return Await::Failed;
    }
    return Await::Waiting;
}

// Only TCP links are torn down and redirected; on any other transport the call does nothing.
void Session::reconnectTo(const QString& host)
{
    if (hw_.transport != Transport::Tcp)
        return;
    link_.closeLink(); // the session goes idle and reconnects from there
    // The stored host is replaced only by a non-empty address that hostAllowed accepts; otherwise
    // the reconnect goes back to the previous address.
    if (!host.isEmpty() && link_.hostAllowed(host))
        hw_.hostAddress = host;
    // Resetting the connect step and setting attempts to 1 restarts the connect sequence from its
    // first step.
    hw_.connectStep = 0;
    hw_.attempts = 1;
}

// Checks text that kSetDelmaravic and kSetVantorell send between quote characters. An embedded
// quote or any non-printable character makes it fail with one message. Empty text passes.
bool Session::quotedTextOk(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('"') || !c.isPrint()) {
            say(QStringLiteral("Erro: o texto não pode conter aspas nem caracteres de controle."));
            return false;
        }
    }
    return true;
}

// The colour is blue only when both result characters, at positions 8 and 9, are '0'. The wording
// always comes from the character at position 9.
void Session::logConfigResult(const QString& prefix, const ReplyView& r)
{
    const char result = r.at(9);
    const bool ok = r.at(8) == '0' && result == '0';
    ui_->configurationLog(prefix + resultText(result), ok ? rgb::kBlue : rgb::kRed);
}

// Scans forward from slotCounter_ to the first nozzle in 1..99 and puts it in frameNozzle_. It
// does not move past the slot it finds; the reply states increment slotCounter_ after each answer.
// For {0, 12, 150, 7} starting at slot 0, it stops at slot 1 with frameNozzle_ 12; later it skips
// 150 and finds 7. When no slots remain it returns false and leaves slotCounter_ at 4.
bool Session::nextSlot(const std::array<int, 4>& nozzles)
{
    while (slotCounter_ < 4) {
        const int n = nozzles[static_cast<std::size_t>(slotCounter_)];
        if (n >= 1 && n <= 99) {
            frameNozzle_ = n;
            return true;
        }
        ++slotCounter_;
    }
    return false;
}

// Runs one step of the procedure state in smState_. Send states build a frame and pass their reply
// state to sent(); reply states wait and choose the next state. It returns false only for states
// it does not handle, so the caller can try another handler.
bool Session::runProcedureState()
{
    PumpSetup& ps = requests_.pumpSetup;
    switch (smState_) {
    // ----------------------------------------------------- cloud reads
    case kCloudInfo:
        // Without the session flag the cloud read is dropped and the machine goes idle.
        if (!flags_.test(req::kSession)) {
            smState_ = kIdle;
            return true;
        }
        // When beginSend returns false, smState_ is left unchanged, so the same send is tried
        // again on the next step.
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kInfo);
        hw_.appendText("0010");
        hw_.closeFrame();
        sent(kCloudInfoReply);
        return true;

    case kCloudInfoReply:
        if (awaitReply(Command::CloudState, code::kInfo, -1, kCloudInfo) == Await::Matched) {
            // kCloudKnown is cleared while the flags are replaced and set again after. A
            // successful read also queues the Vantorell text read through its request flag and
            // moves on to kClock.
            flags_.clear(req::kCloudKnown);
            models_.device.setCloudFlags(DeviceInfo::parseCloudFlags(ReplyView(*hw_.activeLinkBuffer())));
            flags_.set(req::kCloudKnown);
            flags_.set(req::kReadVantorell);
            smState_ = kClock;
        }
        return true;

    case kReadVantorell:
        if (!flags_.test(req::kSession)) {
            smState_ = kIdle;
            return true;
        }
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kServerText);
        hw_.appendText("4");
        hw_.closeFrame();
        sent(kReadVantorellReply);
        return true;

    case kReadVantorellReply:
        if (awaitReply(Command::ReadVantorellText, code::kServerText, -1, kReadVantorell) == Await::Matched) {
            QString text;
            // A text that fails to parse is reported as a header error. Either way the chain
            // returns directly to the cycle start, not through a pause.
            if (DeviceInfo::parseVantorellText(ReplyView(*hw_.activeLinkBuffer()), &text))
                models_.device.setVantorellText(text);
            else
                headerError(Command::ReadVantorellText);
            smState_ = cycleStart();
        }
        return true;

    // ------------------------------------------------- wireless network id
    case kNetworkId: {
        if (!beginSend())
            return true;
        // A fixed five-byte header followed by the configured network id, each written as a hex
        // byte.
        for (std::uint8_t v : {0x23, 0x5C, 0x10, 0x01, 0x01})
            hw_.appendHexByte(v);
        hw_.appendHexByte(wireless_->networkId());
        hw_.closeFrame();
        sent(kNetworkIdReply);
        return true;
    }

    // This reply is handled here rather than by awaitProcedure because it expects the tunnel code
    // and handles a wrong code differently.
    case kNetworkIdReply: {
        // Its messages are shown only while the log is on.
        const bool talk = hw_.hasLogFlag(ComHw::kLogEnabled);
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            // The flag is cleared as soon as the reply is taken, so the same reply is not judged
            // twice.
            b->setFlag(LinkBuffer::kReplyComplete, false);
            if (r.code() == code::kTunnel) {
                retryCount_ = 0;
                const bool ok = r.at(8) == '0' && r.at(9) == '0';
                say(QStringLiteral("Configuração 'Nova ID de Rede: ") + resultText(r.at(9)), ok ? rgb::kBlue : rgb::kRed,
                    5000);
                smState_ = cycleStart();
            } else {
                if (talk)
                    headerError(Command::NetworkId);
                // A wrong code does not count as a resend. After the pause the id is sent again
                // and retryCount_ is left as it was.
                pause(kNetworkId);
            }
        } else if (msAfter(now(), replyDeadline_)) {
            // Time-outs follow the usual rule: up to kMaxResends resends, then back to connecting.
            if (retryCount_++ < kMaxResends) {
                smState_ = kNetworkId;
            } else {
                retryCount_ = 0;
                if (talk)
                    noReply(Command::NetworkId);
                pause(kConnect);
            }
        }
        return true;
    }

    // ------------------------------------------------ certificate and login
    case kCertBlock: {
        // Blocks of 16 bytes are uploaded at offsets 0, 16, …, 240, which is 16 blocks and 256
        // bytes, so the offset always fits the single byte it is sent in. The "Orv" family skips
        // the upload. A logoff sends only the blocks at 0 and 16 before logging off.
        CertificateStore& c = requests_.certificate;
        const bool logoff = flags_.test(req::kLogoff);
        if (deviceFamily_ == QLatin1String("Orv") || c.uploadOffset > 240 || (logoff && c.uploadOffset >= 32)) {
            smState_ = kLogin;
            return true;
        }
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kCertificateBlock);
        hw_.appendHexByte(static_cast<std::uint8_t>(c.uploadOffset));
        // If the body is shorter than the offset plus 16, the block is padded with zero bytes. An
        // offset past the end of the body sends a block of all zeros.
        QByteArray block = c.body.mid(c.uploadOffset, 16);
        block.append(QByteArray(16 - block.size(), '\0'));
        hw_.appendHexBytes(reinterpret_cast<const std::uint8_t*>(block.constData()), 16);
        hw_.closeFrame();
        sent(kCertBlockReply);
        return true;
    }

    case kCertBlockReply:
        if (awaitReply(Command::Certificate, code::kCertificateBlock, -1, kCertBlock) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            if (r.at(8) == '0' && r.at(9) == '0') {
                // Each accepted block moves the offset on by 16 and loops. For example, after the
                // block at 240 is accepted the offset becomes 256, which is above 240, so the next
                // step goes to login.
                requests_.certificate.uploadOffset += 16;
                smState_ = kCertBlock;
            } else {
                say(QStringLiteral("Erro ao enviar o certificado... A Quillonex retornou: ") + resultText(r.at(9)));
                // A refused block also drops the logoff request, so the logoff is not attempted
                // again after the pause.
                flags_.clear(req::kLogoff);
                pause(kSettle);
            }
        }
        return true;

    case kCertText: {
        if (!beginSend())
            return true;
        const CertificateStore& c = requests_.certificate;
        hw_.appendHexByte(code::kCertificateText);
        // The certificate is sent whole, as the first bodyLength bytes, in one frame.
        hw_.appendText(c.body.left(c.bodyLength));
        // closeFrame returning false means the text did not fit in the frame. The request is
        // dropped and the machine returns to the cycle.
        if (!hw_.closeFrame()) {
            say(QStringLiteral("Erro ao enviar o certificado... o certificado é grande demais."));
            backToCycle();
            return true;
        }
        sent(kCertTextReply);
        return true;
    }

    case kCertTextReply:
        if (awaitReply(Command::Certificate, code::kCertificateText, -1, kCertText) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            if (r.at(8) == '0' && r.at(9) == '0') {
                smState_ = kLogin;
            } else {
                say(QStringLiteral("Erro ao enviar o certificado... A Quillonex retornou: ") + resultText(r.at(9)));
                pause(kSettle);
            }
        }
        return true;

    case kLogin:
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kLogin);
        // One byte selects logoff (0x5D) or login (0x5B); both share the kLoginReply handler.
        hw_.appendHexByte(flags_.test(req::kLogoff) ? 0x5D : 0x5B);
        hw_.closeFrame();
        sent(kLoginReply);
        return true;

    case kLoginReply: {
        // The request kind is read before the flag is cleared below, so the branches still know
        // whether this was a logoff.
        const bool logoff = flags_.test(req::kLogoff);
        const Command cmd = logoff ? Command::Logoff : Command::Login;
        const Await a = awaitReply(cmd, code::kLogin, -1, kLogin);
        // A failed wait that left the machine in kPause, rather than back at kLogin for a resend,
        // is taken as giving up; only then is the logoff request dropped.
        if (a == Await::Failed && smState_ == kPause)
            flags_.clear(req::kLogoff);
        if (a != Await::Matched)
            return true;
        flags_.clear(req::kLogoff);
        const ReplyView r(*hw_.activeLinkBuffer());
        const bool ok = r.at(8) == '0' && r.at(9) == '0';
        if (logoff) {
            if (ok) {
                say(QStringLiteral("Logoff executado."), rgb::kBlue);
                ui_->logoffAccepted();
            } else {
                say(QStringLiteral("Erro ao fazer logoff... A Quillonex retornou: ") + resultText(r.at(9)));
            }
        } else if (ok) {
            ui_->loginAccepted();
            say(QStringLiteral("Logado com êxito!!!"), rgb::kBlue);
        } else {
            // A refused login clears the chosen certificate file before telling the UI.
            requests_.certificate.certificateFile.clear();
            ui_->loginRefused();
            say(QStringLiteral("Erro ao fazer login... A Quillonex retornou: ") + resultText(r.at(9)));
        }
        // Success continues with kIdentify while the link is up, or goes idle otherwise. Any
        // refusal settles.
        if (!ok)
            pause(kSettle);
        else
            pause(hw_.isLinkUp() ? kIdentify : kIdle);
        return true;
    }

    // --------------------------------------------------- position write
    case kWritePosition: {
        // addressCounter_ walks the four logical addresses 0..3. Once it reaches 4, the group is
        // finished. That check comes before any indexing into addresses.
        if (addressCounter_ >= 4) {
            finishPositionGroup(false);
            return true;
        }
        const PumpSetup::Address& a = ps.addresses[static_cast<std::size_t>(addressCounter_)];
        // Identifier protocols skip the pump frame and go straight to the sensor step for the same
        // address. That step also skips disabled addresses.
        if (IsIdentifierProtocol(ps.protocol)) {
            smState_ = kWriteSensor;
            return true;
        }
        // A disabled address is skipped by moving the counter on; this state runs again on the
        // next step.
        if (!a.enabled) {
            ++addressCounter_;
            return true;
        }
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kPumpConfig);
        hw_.appendHexByte(ps.protocol);
        // Only hardware codes 1, 2 and 4 are sent as they are; any other value is sent as 1.
        hw_.appendHexByte(ps.hardware == 1 || ps.hardware == 2 || ps.hardware == 4 ? ps.hardware : 1);
        appendAddress(ps.icom, ps.connector, addressCounter_);
        // The three decimals are appended as single bytes of their stored value. The import path,
        // by contrast, turns 0..9 into digit characters.
        hw_.appendByte(static_cast<std::uint8_t>(ps.decimalsTotal));
        hw_.appendByte(static_cast<std::uint8_t>(ps.decimalsVolume));
        hw_.appendByte(static_cast<std::uint8_t>(ps.decimalsPrice));
        // A nozzle of 100 or more leaves its slot out. Each kept slot is its letter A to D, then
        // nozzle, tank and fuel, with widths of 3, 2 and 2.
        for (int s = 0; s < 4; ++s) {
            const auto i = static_cast<std::size_t>(s);
            if (a.nozzle[i] >= 100)
                continue;
            hw_.appendByte(static_cast<std::uint8_t>('A' + s));
            hw_.appendDecimal(a.nozzle[i], 3);
            hw_.appendDecimal(a.tank[i], 2);
            hw_.appendDecimal(a.fuel[i], 2);
        }
        hw_.closeFrame();
        sent(kWritePumpReply);
        return true;
    }

    case kWritePumpReply:
        if (awaitProcedure(Command::PumpConfig, code::kPumpConfig, -1, kWritePosition) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            logConfigResult(QStringLiteral("Configuração do Canal %1    Endereço Lógico %2: ")
                                .arg(channelOf(ps.icom, ps.connector))
                                .arg(addressCounter_ + 1),
                            r);
            // Only the character at position 8 decides whether to go on; a refusal stops the group
            // at kSettle without calling finishPositionGroup.
            if (r.at(8) != '0') {
                pause(kSettle);
                return true;
            }
            slotCounter_ = 0;
            // Cable setups go straight to the sensor step. Wireless ones first enable wireless on
            // each nozzle of this address.
            smState_ = ps.cable ? kWriteSensor : kWriteWifi;
        }
        return true;

    case kWriteWifi:
        // When the address has no valid nozzle left, the sensor step follows for the same address.
        if (!nextSlot(asInts(ps.addresses[static_cast<std::size_t>(addressCounter_)].nozzle))) {
            smState_ = kWriteSensor;
            return true;
        }
        // sendNozzleSwitch only appends to a frame, so it is called only after beginSend has
        // started one.
        if (beginSend())
            sendNozzleSwitch(0x11, kWriteWifiReply);
        return true;

    case kWriteWifiReply:
        if (awaitProcedure(Command::WifiNozzle, code::kNozzleSwitch, -1, kWriteWifi) == Await::Matched) {
            logConfigResult(QStringLiteral("Habilitar Wireless para o Bico %1: ").arg(frameNozzle_),
                            ReplyView(*hw_.activeLinkBuffer()));
            // The slot is advanced only after an answer, whatever the result, and the next nozzle
            // is then searched for.
            ++slotCounter_;
            smState_ = kWriteWifi;
        }
        return true;

    case kWriteSensor: {
        // This state is reached from kWritePosition and from the wireless loop, so a disabled
        // address is skipped here too, with a return to kWritePosition.
        const PumpSetup::Address& a = ps.addresses[static_cast<std::size_t>(addressCounter_)];
        if (!a.enabled) {
            ++addressCounter_;
            smState_ = kWritePosition;
            return true;
        }
        if (!beginSend())
            return true;
        // An enabled sensor sends the config code with type, mode and time. A disabled one sends
        // the remove code with only the address.
        hw_.appendHexByte(a.sensorEnabled ? code::kSensorConfig : code::kSensorRemove);
        appendAddress(ps.icom, ps.connector, addressCounter_);
        if (a.sensorEnabled) {
            hw_.appendHexByte(static_cast<std::uint8_t>(a.sensorType));
            // Only sensor type 0x15 sends its own mode; every other type sends mode 1.
            hw_.appendHexByte(static_cast<std::uint8_t>(a.sensorType == 0x15 ? a.sensorMode : 1));
            // The time is cut to two characters and zero-padded on the left: "7" becomes "07" and
            // "123" becomes "12".
            hw_.appendText(a.sensorTime.left(2).rightJustified(2, '0'));
        }
        hw_.closeFrame();
        sent(kWriteSensorReply);
        return true;
    }

    case kWriteSensorReply: {
        const PumpSetup::Address& a = ps.addresses[static_cast<std::size_t>(addressCounter_)];
        // The expected reply code follows the same choice made in kWriteSensor.
        const int expected = a.sensorEnabled ? code::kSensorConfig : code::kSensorRemove;
        if (awaitProcedure(Command::Identifier, expected, -1, kWriteSensor) != Await::Matched)
            return true;
        const ReplyView r(*hw_.activeLinkBuffer());
        logConfigResult((a.sensorEnabled ? QStringLiteral("Configurar Identificador do Canal ")
                                         : QStringLiteral("Desconfigurar Identificador do Canal "))
                            + QStringLiteral("%1    Endereço Lógico %2: ")
                                  .arg(channelOf(ps.icom, ps.connector))
                                  .arg(addressCounter_ + 1),
                        r);
        // A sensor removal that succeeded goes on to put every valid nozzle of this address into
        // free mode. Every other outcome, including a refused removal, moves to the next address.
        if (!a.sensorEnabled && r.at(8) == '0') {
            slotCounter_ = 0;
            smState_ = kWriteFree;
        } else {
            ++addressCounter_;
            smState_ = kWritePosition;
        }
        return true;
    }

    case kWriteFree: {
        // When the free-mode loop runs out of nozzles, the next address starts at kWritePosition.
        if (!nextSlot(asInts(ps.addresses[static_cast<std::size_t>(addressCounter_)].nozzle))) {
            ++addressCounter_;
            smState_ = kWritePosition;
            return true;
        }
        if (beginSend())
            sendNozzleSwitch(0x01, kWriteFreeReply);
        return true;
    }

    case kWriteFreeReply:
        if (awaitProcedure(Command::WifiNozzle, code::kNozzleSwitch, -1, kWriteFree) == Await::Matched) {
            logConfigResult(QStringLiteral("Modo 'Livre' para o Bico %1: ").arg(frameNozzle_),
                            ReplyView(*hw_.activeLinkBuffer()));
            ++slotCounter_;
            smState_ = kWriteFree;
        }
        return true;

    case kRemovePosition: {
        // Addresses not marked for removal are skipped in one pass. Only marked ones are sent.
        while (addressCounter_ < 4 && !ps.addresses[static_cast<std::size_t>(addressCounter_)].remove)
            ++addressCounter_;
        if (addressCounter_ >= 4) {
            finishPositionGroup(true);
            return true;
        }
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kRemovePump);
        appendAddress(ps.icom, ps.connector, addressCounter_);
        hw_.closeFrame();
        sent(kRemovePositionReply);
        return true;
    }

    case kRemovePositionReply:
        if (awaitProcedure(Command::RemovePump, code::kRemovePump, -1, kRemovePosition) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            // The removal log names ps.channel directly, not a channel computed from the device
            // and connector.
            logConfigResult(QStringLiteral("Desconfigurar   Canal %1    Endereço Lógico %2: ")
                                .arg(ps.channel)
                                .arg(addressCounter_ + 1),
                            r);
            // A refused removal stops the walk at kSettle; the remaining addresses are not sent.
            if (r.at(8) != '0') {
                pause(kSettle);
                return true;
            }
            ++addressCounter_;
            smState_ = kRemovePosition;
        }
        return true;

    // ------------------------------------------------- firmware transfer
    case kFirmwareStart:
    case kFirmwareStart + 1:
    case kFirmwareStart + 2:
    case kFirmwareStart + 3:
    case kFirmwareStart + 4:
    case kFirmwareStart + 5:
    case kFirmwareEnd:
    case kErase:
    case kEraseReply:
        // The transfer runs only with a boot file; without one the picker
        // never starts it. Should the machine land here, go back to polling.
        backToCycle();
        return true;

    // ------------------------------------------------ record-file download
    case kRecordFile:
        sendRecordFile();
        return true;

    case kRecordStream:
        recordStream();
        return true;

    // ---------------------------------------------------------- imports
    case kImportShort:
    case kImportTable:
        // Both import kinds share one sender and one reply handler, told apart only by a flag.
        identifierImportStep(smState_ == kImportTable);
        return true;

    case kImportShortReply:
    case kImportTableReply:
        identifierImportReply(smState_ == kImportTableReply);
        return true;

    // Unlike the beginSend states, this frame is started unconditionally.
    case kClearConfig:
        hw_.beginFrame();
        hw_.appendHexByte(code::kClearConfig);
        hw_.closeFrame();
        sent(kClearConfigReply);
        return true;

    case kClearConfigReply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        // Any complete reply is accepted, whatever its code. The import then starts on the first
        // pump entry.
        if (b && b->replyComplete()) {
            b->setFlag(LinkBuffer::kReplyComplete, false);
            retryCount_ = 0;
            importIndex_ = 0;
            smState_ = kImportPump;
        } else if (msAfter(now(), replyDeadline_)) {
            if (retryCount_++ < kMaxResends) {
                smState_ = kClearConfig;
            } else {
                // When the device never answers the clear, the import is ended as incomplete and
                // the machine goes back to connecting.
                retryCount_ = 0;
                noReply(Command::ClearConfig);
                endImport(false);
                pause(kConnect);
            }
        }
        return true;
    }

    case kImportPump: {
        const ImportConfiguration* cfg = import_ ? import_->configuration() : nullptr;
        // Unused entries among the 48 are skipped. With no configuration, or once the last entry
        // is passed, the import ends as complete.
        while (cfg && importIndex_ < 48 && !(*cfg)[static_cast<std::size_t>(importIndex_)].used)
            ++importIndex_;
        if (!cfg || importIndex_ >= 48) {
            endImport(true);
            smState_ = cycleStart();
            return true;
        }
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(importIndex_)];
        hw_.beginFrame();
        hw_.appendHexByte(code::kPumpConfig);
        // The protocol text is zero-padded to two characters and read as hex: "7" gives 7, "1A"
        // gives 26, and "123" is not truncated, so its first two characters give 0x12. Text that
        // is not hex falls back to 0 through max.
        hw_.appendHexByte(static_cast<std::uint8_t>(std::max(0, hexPair(e.protocol.rightJustified(2, '0'), 0))));
        const int hwCode = e.hardwareText.toInt();
        // A hardware text that does not parse gives 0 from toInt, and so is sent as 1, like any
        // value other than 1, 2 or 4.
        hw_.appendHexByte(static_cast<std::uint8_t>(hwCode == 1 || hwCode == 2 || hwCode == 4 ? hwCode : 1));
        hw_.appendText(e.icomText);
        hw_.appendText(e.connectorText.left(1));
        hw_.appendText(e.addressText.left(1));
        // Each decimal is clamped to 0..9 and sent as one digit, so 12 is sent as '9' and -1 as
        // '0'.
        for (int d : {e.decimalsTotal, e.decimalsVolume, e.decimalsPrice})
            hw_.appendByte(static_cast<std::uint8_t>('0' + std::clamp(d, 0, 9)));
        for (int s = 0; s < 4; ++s) {
            const auto i = static_cast<std::size_t>(s);
            bool ok = false;
            const int n = e.nozzle[i].toInt(&ok);
            // Nozzle texts that are not numbers or fall outside 0..99 leave their slot out. Here 0
            // is kept, although nextSlot skips it.
            if (!ok || n < 0 || n > 99)
                continue;
            hw_.appendByte(static_cast<std::uint8_t>('A' + s));
            // Padding then keeping the rightmost characters fixes the widths: nozzle "5" becomes
            // "005", and tank "123" becomes "23".
            hw_.appendText(e.nozzle[i].rightJustified(3, '0').right(3));
            hw_.appendText(e.tank[i].rightJustified(2, '0').right(2));
            hw_.appendText(e.fuel[i].rightJustified(2, '0').right(2));
        }
        hw_.closeFrame();
        sent(kImportPumpReply);
        return true;
    }

    case kImportPumpReply:
    case kImportSensorReply:
    case kImportWifiReply:
    case kImportPriceReply: {
        const ImportConfiguration* cfg = import_ ? import_->configuration() : nullptr;
        if (!cfg) {
            endImport(false);
            backToCycle();
            return true;
        }
        const ImportPosition& e = (*cfg)[static_cast<std::size_t>(importIndex_)];
        // The resend state is the reply state minus one. This holds only while each import send
        // state sits directly before its reply state.
        const std::uint8_t sendState = static_cast<std::uint8_t>(smState_ - 1);
        const int expected = smState_ == kImportPumpReply     ? code::kPumpConfig
                             : smState_ == kImportSensorReply ? code::kSensorConfig
                             : smState_ == kImportWifiReply   ? code::kNozzleSwitch
                                                              : code::kPrice;
        const Command cmd = smState_ == kImportPumpReply     ? Command::PumpConfig
                            : smState_ == kImportSensorReply ? Command::Identifier
                            : smState_ == kImportWifiReply   ? Command::WifiNozzle
                                                             : Command::Price;
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            b->setFlag(LinkBuffer::kReplyComplete, false);
            // A price reply is accepted with any code. For the other three, a wrong code ends the
            // import at once, without any resend.
            if (smState_ != kImportPriceReply && r.code() != expected) {
                headerError(cmd);
                endImport(false);
                pause(cycleStart());
                return true;
            }
            retryCount_ = 0;
            // The channel is taken from the last character of the device text and the first of the
            // connector, 'A' if empty. For example, "02", "B" and address "3" give channel 6.
            const int icom = e.icomText.right(1).toInt();
            const char connector = e.connectorText.isEmpty() ? 'A' : e.connectorText[0];
            const QString where = QStringLiteral("%1    Endereço Lógico %2: ")
                                      .arg(channelOf(icom, connector))
                                      .arg(QString::fromLatin1(e.addressText));
            switch (smState_) {
            case kImportPumpReply:
                logConfigResult(QStringLiteral("Configuração do Canal ") + where, r);
                if (r.at(8) != '0') {
                    endImport(false);
                    pause(kSettle);
                    return true;
                }
                slotCounter_ = 0;
                // After the pump frame, the optional steps are chained: sensor if enabled, then
                // wireless if set, then prices.
                smState_ = e.sensorEnabled ? kImportSensor : e.wireless ? kImportWifi : kImportPrice;
                return true;
            case kImportSensorReply:
                logConfigResult(QStringLiteral("Configurar Identificador do Canal ") + where, r);
                if (r.at(8) != '0') {
                    endImport(false);
                    pause(kSettle);
                    return true;
                }
                slotCounter_ = 0;
                smState_ = e.wireless ? kImportWifi : kImportPrice;
                return true;
            case kImportWifiReply:
                logConfigResult(QStringLiteral("Habilitar Wireless para o Bico %1: ").arg(frameNozzle_), r);
                ++slotCounter_;
                smState_ = kImportWifi;
                return true;
            // A price reply is neither logged nor checked; the next slot is simply taken.
            default:
                ++slotCounter_;
                smState_ = kImportPrice;
                return true;
            }
        }
        if (msAfter(now(), replyDeadline_)) {
            // Time-outs resend through sendState up to kMaxResends, then end the import and go
            // back to connecting.
            if (retryCount_++ < kMaxResends) {
                smState_ = sendState;
            } else {
                retryCount_ = 0;
                noReply(cmd);
                endImport(false);
                pause(kConnect);
            }
        }
        return true;
    }

    case kImportSensor: {
        // The sensor fields are sent as the texts stored in the entry, with no padding or checks.
        const ImportPosition& e = (*import_->configuration())[static_cast<std::size_t>(importIndex_)];
        hw_.beginFrame();
        hw_.appendHexByte(code::kSensorConfig);
        hw_.appendText(e.icomText);
        hw_.appendText(e.connectorText.left(1));
        hw_.appendText(e.addressText.left(1));
        hw_.appendText(e.sensorType);
        hw_.appendText(e.sensorMode);
        hw_.appendText(e.sensorTime);
        hw_.closeFrame();
        sent(kImportSensorReply);
        return true;
    }

    case kImportWifi:
    case kImportPrice: {
        const ImportPosition& e = (*import_->configuration())[static_cast<std::size_t>(importIndex_)];
        std::array<int, 4> nozzles{};
        for (int s = 0; s < 4; ++s) {
            bool ok = false;
            const int n = e.nozzle[static_cast<std::size_t>(s)].toInt(&ok);
            // A nozzle text that does not parse becomes 0, which nextSlot skips.
            nozzles[static_cast<std::size_t>(s)] = ok ? n : 0;
        }
        // When the wireless pass ends, the price pass starts again from slot 0. When the price
        // pass ends, the next entry goes back to kImportPump.
        if (!nextSlot(nozzles)) {
            slotCounter_ = 0;
            if (smState_ == kImportWifi) {
                smState_ = kImportPrice;
            } else {
                ++importIndex_;
                smState_ = kImportPump;
            }
            return true;
        }
        // The frame is begun here for both branches because sendNozzleSwitch does not begin one
        // itself.
        hw_.beginFrame();
        if (smState_ == kImportWifi) {
            sendNozzleSwitch(0x11, kImportWifiReply);
            return true;
        }
        hw_.appendHexByte(code::kPrice);
        hw_.appendDecimal(static_cast<std::uint16_t>(frameNozzle_), 2);
        // The price for the current slot is zero-padded to six characters and cut to its last six:
        // "1234" becomes "001234", and "12345678" becomes "345678".
        hw_.appendText(e.price[static_cast<std::size_t>(slotCounter_)].rightJustified(6, '0').right(6));
        hw_.closeFrame();
        sent(kImportPriceReply);
        return true;
    }

    // ------------------------------------------------------ user request
    case kUserRequest:
        sendUserRequest();
        return true;

    case kUserRequestReply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            // The expected code is userReplyCode_, which sendUserRequest may have read from the
            // typed frame rather than from u.code.
            if (r.code() == userReplyCode_) {
                retryCount_ = 0;
                // The flag is not cleared here; evaluateUserRequest reads the reply and ends with
                // a pause.
                evaluateUserRequest(r);
                return true;
            }
            b->setFlag(LinkBuffer::kReplyComplete, false);
            // A resend goes back through sendUserRequest, which builds the frame again from the
            // stored request.
            if (retryCount_++ < kMaxResends) {
                smState_ = kUserRequest;
            } else {
                retryCount_ = 0;
                headerError(Command::UserRequest);
                endUserRequest();
                pause(kSettle);
            }
        } else if (msAfter(now(), replyDeadline_)) {
            if (retryCount_++ < kMaxResends) {
                smState_ = kUserRequest;
            } else {
                retryCount_ = 0;
                noReply(Command::UserRequest);
                endUserRequest();
                pause(kConnect);
            }
        }
        return true;
    }

    // ------------------------------------------------- network settings
    case kDisableDhcp:
        // A device already on a static address skips straight to the first IP step.
        if (!models_.device.identification().dhcp) {
            smState_ = kIpStep1; // already on a static address
            return true;
        }
        if (!beginSend())
            return true;
        // Logging is forced on for the frame. It is restored on success, on giving up, or in
        // kIpStep2.
        forceLogOn(hw_);
        hw_.appendHexByte(code::kEquipment);
        hw_.appendHexByte(0xD0);
        hw_.closeFrame();
        sent(kDisableDhcpReply);
        return true;

    case kDisableDhcpReply: {
        const Await a = awaitProcedure(Command::DisableDhcp, code::kEquipment, -1, kDisableDhcp);
        if (a == Await::Waiting)
            return true;
        if (a == Await::Failed) {
            // Failed while smState_ is back at kDisableDhcp is a resend, so the forced log stays
            // on. Any other failure gave up and restores it.
            if (smState_ != kDisableDhcp)
                restoreLog(hw_);
            return true;
        }
        restoreLog(hw_);
        flags_.set(req::kIpChanging);
        hw_.deviceMode = DeviceMode::Concentrator;
        // Writing nextState_ and smState_ directly sets up the settle pause without calling
        // pause(); the link is then moved to the second address.
        nextState_ = kSettle;
        smState_ = kPause;
        reconnectTo(requests_.secondAddress);
        return true;
    }

    case kIpStep1:
        if (!beginSend())
            return true;
        forceLogOn(hw_);
        hw_.appendHexByte(code::kEquipment);
        hw_.appendHexByte(0xA2);
        hw_.closeFrame();
        sent(kIpStep1Reply);
        return true;

    case kIpStep1Reply: {
        const Await a = awaitProcedure(Command::ChangeProtocol, code::kEquipment, -1, kIpStep1);
        if (a == Await::Failed && smState_ != kIpStep1)
            restoreLog(hw_);
        // On success the forced log is left on; kIpStep2 restores it after its frame.
        if (a == Await::Matched)
            smState_ = kIpStep2;
        return true;
    }

    case kIpStep2: {
        if (!hw_.isLinkUp()) {
            restoreLog(hw_);
            smState_ = kConnect;
            return true;
        }
        const auto& a = requests_.newAddress;
        // The address frame is built in the parenthesis-command mode and the mode is switched back
        // right after closeFrame.
        hw_.deviceMode = DeviceMode::ParenCommand;
        hw_.beginFrame();
        hw_.appendText("Ci");
        // The four address bytes are written as hex after "Ci". No reply is waited for: the
        // machine pauses and reconnects to the same bytes joined in decimal with dots.
        hw_.appendHexBytes(a.data(), 4);
        hw_.closeFrame();
        hw_.deviceMode = DeviceMode::Concentrator;
        restoreLog(hw_);
        flags_.set(req::kNewIpSent);
        nextState_ = kSettle;
        smState_ = kPause;
        reconnectTo(QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]));
        return true;
    }

    // ------------------------------------------------- server settings
    case kSetDelmaravic:
    case kSetVantorell: {
        const QString& text = requests_.server.text;
        if (!quotedTextOk(text)) {
            backToCycle();
            return true;
        }
        hw_.beginFrame();
        hw_.appendHexByte(code::kServerText);
        // The prefix selects which text is set and opens the quote; the closing quote is appended
        // after the text. That is why quotedTextOk rejects quotes.
        hw_.appendText(smState_ == kSetDelmaravic ? "1\"" : "3\"");
        hw_.appendText(toWire(text));
        hw_.appendText("\"");
        if (!hw_.closeFrame()) {
            say(QStringLiteral("Erro: o texto do servidor é grande demais."));
            backToCycle();
            return true;
        }
        // The reply state is the send state plus one, matching the order the reply handler relies
        // on.
        sent(static_cast<std::uint8_t>(smState_ + 1));
        return true;
    }

    case kSetTankServer:
        sendServerAddress(0x5D);
        return true;
    case kSetMqtt:
        sendServerAddress(0x5F);
        return true;

    case kSetDelmaravicReply:
    case kSetTankServerReply:
    case kSetVantorellReply:
    case kSetMqttReply: {
        const std::uint8_t sendState = static_cast<std::uint8_t>(smState_ - 1);
        // The two address settings answer with the tunnel code; the two text settings answer with
        // the server-text code.
        const bool tunnel = smState_ == kSetTankServerReply || smState_ == kSetMqttReply;
        const Command cmd = smState_ == kSetDelmaravicReply   ? Command::SetDelmaravicUrl
                            : smState_ == kSetTankServerReply ? Command::SetTankServer
                            : smState_ == kSetVantorellReply  ? Command::SetVantorellText
                                                              : Command::SetMqttServer;
        const std::uint8_t replyState = smState_;
        if (awaitProcedure(cmd, tunnel ? code::kTunnel : code::kServerText, -1, sendState) != Await::Matched)
            return true;
        const ReplyView r(*hw_.activeLinkBuffer());
        if (r.at(8) != '0') {
            // A refusal is never taken for a success.
            headerError(cmd);
            pause(kSettle);
            return true;
        }
        // After the Vantorell text is accepted, an MQTT setting is queued. A pending kIdentify,
        // kOrvanelInfo or kClock is kept as the next state; any other next state is replaced by
        // the cycle start.
        if (replyState == kSetVantorellReply) {
            flags_.set(req::kSetMqtt);
            if (nextState_ != kIdentify && nextState_ != kOrvanelInfo && nextState_ != kClock)
                nextState_ = cycleStart();
            pauseKeepNext();
            return true;
        }
        backToCycle();
        return true;
    }

    // ------------------------------------------------- read pointers
    case kChangePointer: {
        if (!beginSend())
            return true;
        const PointerRequest& p = requests_.pointer;
        hw_.appendHexByte(code::kEquipment);
        hw_.appendHexByte(0xD3);
        // The channel is cut to two characters; the value is cut to its last six and zero-padded:
        // "42" becomes "000042".
        hw_.appendText(p.channel.left(2));
        hw_.appendText(p.value.right(6).rightJustified(6, '0'));
        hw_.closeFrame();
        sent(kChangePointerReply);
        return true;
    }

    case kChangePointerReply:
        if (awaitProcedure(Command::ChangePointer, code::kEquipment, -1, kChangePointer) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            // Only the character at position 8 is checked here; either way the machine returns to
            // the cycle.
            if (r.at(8) == '0')
                say(QStringLiteral("Ponteiro de leitura de abastecimento alterado com sucesso!"), rgb::kBlue, 2500);
            else
                headerError(Command::ChangePointer);
            backToCycle();
        }
        return true;

    case kReadPointer:
        if (!beginSend())
            return true;
        hw_.appendHexByte(code::kInfo);
        hw_.appendText("0006");
        hw_.closeFrame();
        sent(kReadPointerReply);
        return true;

    case kReadPointerReply:
        if (awaitProcedure(Command::ReadPointer, code::kInfo, -1, kReadPointer) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            // The reply carries two six-character fields, at offsets 12 and 18, which are passed
            // to the UI as text.
            ui_->pointersRead(fromWire(r.mid(12, 6)), fromWire(r.mid(18, 6)));
            backToCycle();
        }
        return true;

    // ------------------------------------- diagnostics parenthesis command
    case kParenCommand:
        if (!hw_.isLinkUp()) {
            smState_ = kConnect;
            return true;
        }
        // The query is sent in the parenthesis-query mode. The reply deadline is set here because
        // the frame does not go through sent().
        hw_.deviceMode = DeviceMode::ParenQuery;
        hw_.beginFrame();
        hw_.appendText(requests_.parenDiagnostics);
        hw_.closeFrame();
        hw_.deviceMode = DeviceMode::Concentrator;
        replyDeadline_ = now() + replyTimeout();
        smState_ = kParenResult;
        return true;

    case kParenResult: {
        // The answer is no angle frame: judge the bytes that really arrived,
        // waiting for them up to the reply time-out.
        const LinkBuffer* b = hw_.activeLinkBuffer();
        // Three received bytes are enough to end the wait early. Fewer than three at the time-out
        // counts as an error.
        const bool arrived = b && b->rxCount >= 3;
        if (!arrived && !msAfter(now(), replyDeadline_))
            return true;
        if (arrived && b->rx[1] == 'P' && b->rx[2] == '0')
            say(QStringLiteral("Comando executado com sucesso!!!"), rgb::kBlue, 2500);
        else
            say(QStringLiteral("Erro no comando enviado"), rgb::kRed, 2500);
        backToCycle();
        return true;
    }

    default:
        // States not handled here are reported back so the caller can dispatch them elsewhere.
        return false;
    }
}

// Appends to a frame that the caller has already begun: the code, the nozzle in two digits, then
// the mode byte. It then closes the frame and waits in replyState.
void Session::sendNozzleSwitch(std::uint8_t mode, std::uint8_t replyState)
{
    hw_.appendHexByte(code::kNozzleSwitch);
    hw_.appendDecimal(static_cast<std::uint16_t>(frameNozzle_), 2);
    hw_.appendHexByte(mode);
    hw_.closeFrame();
    sent(replyState);
}

// The address index 0..3 is sent as the characters '1' to '4': index 2 is sent as '3'.
void Session::appendAddress(std::uint8_t icom, char connector, int address)
{
    hw_.appendHexByte(icom);
    hw_.appendByte(static_cast<std::uint8_t>(connector));
    hw_.appendByte(static_cast<std::uint8_t>('1' + address));
}

// The port is sent low byte first: 8080, which is 0x1F90, goes out as 90 then 1F. The reply state
// is the send state plus one.
void Session::sendServerAddress(int subCode)
{
    const ServerTarget& t = requests_.server;
    hw_.beginFrame();
    hw_.appendHexByte(code::kTunnel);
    hw_.appendHexByte(static_cast<std::uint8_t>(subCode));
    hw_.appendText("000");
    hw_.appendHexBytes(t.address.data(), 4);
    hw_.appendHexByte(static_cast<std::uint8_t>(t.port & 0xFF));
    hw_.appendHexByte(static_cast<std::uint8_t>(t.port >> 8));
    hw_.closeFrame();
    sent(static_cast<std::uint8_t>(smState_ + 1));
}

// Ends a write or removal pass over the four addresses. Counters are reset first, so the next pass
// starts at address 0 and slot 0.
void Session::finishPositionGroup(bool removal)
{
    PumpSetup& ps = requests_.pumpSetup;
    addressCounter_ = 0;
    slotCounter_ = 0;
    // Cable setups need no wireless step: the configuration view is refreshed and the cycle
    // resumes.
    if (ps.cable) {
        ui_->configurationRefresh(1000);
        pause(cycleStart());
        return;
    }
    const int index = wireless_->deviceIndexOfMac(ps.mac);
    if (index < 0) {
        say(QStringLiteral("Erro, O dispositivo KTB com MAC '") + ps.mac + QStringLiteral("' não foi encontrado..."),
            rgb::kRed, 3500);
        pause(cycleStart());
        return;
    }
    // Starts from the last data sent. The first four bytes are the enabled flags, all zero for a
    // removal. A write also zeroes bytes 4..7 and puts the hardware code in byte 8, while a
    // removal keeps bytes 4..8 from before.
    std::array<std::uint8_t, 9> data = lastCpuData_;
    for (int a = 0; a < 4; ++a)
        data[static_cast<std::size_t>(a)] = removal ? 0 : (ps.addresses[static_cast<std::size_t>(a)].enabled ? 1 : 0);
    if (!removal) {
        for (int k = 4; k < 8; ++k)
            data[static_cast<std::size_t>(k)] = 0;
        data[8] = ps.hardware;
    }
    lastCpuData_ = data;
    // A removal asks for channel 255 in place of the setup's channel. The machine then waits in
    // kWirelessTurn, with a deadline 5000 ms ahead.
    wireless_->requestCpuConfig(ps.mac, index, removal ? 255 : ps.channel, data);
    hw_.setLogFlag(ComHw::kQuietPhase, true);
    waitDeadline_ = now() + 5000;
    smState_ = kWirelessTurn;
}

// ------------------------------------------------------------ user request

void Session::sendUserRequest()
{
    UserRequest& u = requests_.user;
    // With the link down the request is kept and the machine goes to connect first.
    if (!hw_.isLinkUp()) {
        smState_ = kConnect;
        return;
    }
    if (!u.pending()) {
        backToCycle();
        return;
    }
    // In access mode 1, a code outside the five allowed ones is refused: the request is dropped
    // and the machine settles.
    if (accessMode_ == 1 && !allowedInConsultMode(u.code)) {
        say(QStringLiteral("No modo somente leitura você não possui permissão para executar o comando '") + u.label
            + QStringLiteral("'..."));
        u.clear();
        pause(kSettle);
        return;
    }
    const QByteArray args = u.sentArgs();
    // By default the reply must carry the request's own code. Only the typed-frame codes 0xA1,
    // 0xA2 and 0xA3 replace it below.
    userReplyCode_ = u.code;
    forceLogOn(hw_);
    // The log is told about the request only while the frame is being built; every path below
    // clears it again.
    if (log_)
        log_->setUserRequest(u.code, u.label);
    bool built = true;
    if (isRawArgsCode(u.code)) {
        hw_.beginFrame();
        hw_.appendHexByte(u.code);
        hw_.appendText(args);
    } else if (u.code == code::kUnconfigureNozzle) {
        hw_.beginFrame();
        hw_.appendHexByte(u.code);
        // The nozzle number is sent in three digits, and negative values are sent as 0.
        hw_.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.nozzleNumber)), 3);
    } else if (u.code == code::kPreset) {
        hw_.beginFrame();
        hw_.appendHexByte(u.code);
        hw_.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.nozzleNumber)), 2);
        hw_.appendText(toWire(u.text1));
        hw_.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.auxNumber)), 1);
        hw_.appendText(toWire(u.text2));
    } else if (u.code == code::kNewPrice) {
        hw_.beginFrame();
        hw_.appendHexByte(u.code);
        hw_.appendText(toWire(u.text1));
    } else if (u.code == 0xA1 || u.code == 0xA2) {
        hw_.beginFrame();
        hw_.appendText(args);
        // The arguments already start with the code in hex, so the expected reply code is read
        // from their first two characters; it is -1 when they are not hex.
        userReplyCode_ = hexPair(args, 0);
    } else if (u.code == 0xA3) {
        // The terminal's frame as typed, sent as it is.
        const QByteArray frame = toWire(u.text1);
        // The typed frame replaces both buffers and goes out through sendFrame rather than
        // closeFrame, so no size check applies. The expected code is read from characters 6 and 7.
        hw_.resetTx();
        hw_.resetRx();
        hw_.appendText(frame);
        userReplyCode_ = hexPair(frame, 6);
        hw_.sendFrame();
        sent(kUserRequestReply);
        if (log_)
            log_->clearUserRequest();
        return;
    } else {
        built = false;
    }
    // An unknown code drops the request, restores the forced log and goes back to connecting.
    if (!built) {
        say(QStringLiteral("Comando desconhecido..."));
        if (log_)
            log_->clearUserRequest();
        restoreLog(hw_);
        u.clear();
        pause(kConnect);
        return;
    }
    const bool fits = hw_.closeFrame();
    if (log_)
        log_->clearUserRequest();
    // A frame too big for closeFrame is not sent; the request is dropped and the cycle resumes.
    if (!fits) {
        say(QStringLiteral("Erro: o comando '") + u.label + QStringLiteral("' é grande demais e não foi enviado."));
        restoreLog(hw_);
        u.clear();
        backToCycle();
        return;
    }
    sent(kUserRequestReply);
}

void Session::evaluateUserRequest(const ReplyView& r)
{
    UserRequest& u = requests_.user;
    switch (u.code) {
    case code::kWriteIdentifier: {
        // The card shown is the first 16 characters of the arguments that were sent.
        const QString card = fromWire(u.sentArgs().left(16));
        // A reply shorter than five characters is taken as a failed write.
        if (r.size() + 1 < 6)
            say(QStringLiteral("Erro na gravação do Cartão ") + card + QStringLiteral(" !!"), rgb::kRed, 5000);
        else
            say(QStringLiteral("Cartão ") + card + QStringLiteral(" Gravado com sucesso !"), rgb::kGreen, 5000);
        break;
    }
    case code::kEraseIdentifier:
        if (r.at(8) == '0')
            say(QStringLiteral("Cartão Deletado Com Sucesso!"), rgb::kBlue, 5000);
        else
            say(QStringLiteral("Erro ao Deletar Registro!"), rgb::kRed, 5000);
        break;
    default:
        break;
    }
    ui_->userRequestReply(u, r);
    // Only labelled requests get a result line. When position 9 reads '0' but position 8 does not,
    // a generic failure text is shown instead of the text for '0'.
    if (!u.label.isEmpty()) {
        const char result = r.at(9);
        // A refusal in the first result character is never shown as success.
        const bool ok = r.at(8) == '0' && result == '0';
        const QString text = result == '0' && !ok ? QStringLiteral("Falha na execução do comando!") : resultText(result);
        say(QStringLiteral("Configuração do usuário '") + u.label + QStringLiteral("': ") + text,
            ok ? rgb::kBlue : rgb::kRed, 5000);
    }
    // endUserRequest also restores the log that sendUserRequest forced on.
    endUserRequest();
    if (log_)
        log_->userRequestDone();
    pause(cycleStart());
}

void Session::endUserRequest()
{
    requests_.user.clear();
    restoreLog(hw_);
    ui_->userRequestDone();
}

// ------------------------------------------------------- record download

void Session::sendRecordFile()
{
    const RecordFileRequest& rf = requests_.recordFile;
    // Each record kind letter selects its own sub-code. An unknown kind goes straight to kSettle
    // and sends nothing.
    int code = -1;
    switch (rf.kind) {
    case 'C': code = 0x01; break;
    case 'A': code = 0x02; break;
    case 'E': code = 0x03; break;
    case 'I': code = 0x04; break;
    case 'B': code = 0x05; break;
    case 'D': code = 0x06; break;
    default: break;
    }
    if (code < 0) {
        smState_ = kSettle;
        return;
    }
    hw_.beginFrame();
    hw_.appendHexByte(code::kRecordFile);
    hw_.appendHexByte(static_cast<std::uint8_t>(code));
    // A count is sent, in four digits, only for kinds 'E' and 'D' and only when it is not zero.
    if ((rf.kind == 'E' || rf.kind == 'D') && rf.count != 0)
        hw_.appendDecimal(rf.count, 4);
    hw_.closeFrame();
    if (recordJob_)
        recordJob_->started(rf);
    // The transfer is marked active with 5000 ms to run. recordStream ends it when that time is up
    // or when the transfer is marked done.
    transfer_.done = false;
    transfer_.longWait = false;
    transfer_.active = true;
    transfer_.deadline = now() + 5000;
    smState_ = kRecordStream;
}

void Session::recordStream()
{
    // While waiting, each step only reports progress.
    if (!msAfter(now(), transfer_.deadline) && !transfer_.done) {
        if (recordJob_)
            recordJob_->progress();
        return;
    }
    const bool done = transfer_.done;
    transfer_.active = false;
    // The receive buffer and its parser state are emptied when the transfer ends, so bytes left
    // from the stream are not read as a new frame.
    if (LinkBuffer* b = hw_.activeLinkBuffer()) {
        b->rx.fill(0);
        b->rxCount = 0;
        b->parsePos = 0;
        b->parseState = 0;
    }
    if (recordJob_)
        recordJob_->finished(done);
    // The request kind is cleared and the cycle resumes, whether or not the transfer was marked
    // done.
    requests_.recordFile.kind = 0;
    smState_ = cycleStart();
}

// ---------------------------------------------------------------- imports

void Session::identifierImportStep(bool table)
{
    QByteArray text;
    // A missing importer and an exhausted list both end the import as complete.
    if (!import_ || !import_->nextIdentifierText(&text)) {
        endImport(true);
        // The table is read back so that the operator sees what was written.
        requests_.recordFile = {'I', 0};
        flags_.set(req::kRecordFile);
        smState_ = cycleStart();
        return;
    }
    hw_.beginFrame();
    hw_.appendHexByte(code::kWriteIdentifier);
    hw_.appendText(text);
    hw_.closeFrame();
    // The card number is kept here because the reply handler shows it after the frame has been
    // sent.
    importCard_ = text.left(16); // the card shown in the result
    sent(table ? kImportTableReply : kImportShortReply, 5000);
}

void Session::identifierImportReply(bool table)
{
    LinkBuffer* b = hw_.activeLinkBuffer();
    // Any complete reply is accepted, whatever its code. The same five-character rule as in
    // evaluateUserRequest decides the message.
    if (b && b->replyComplete()) {
        const ReplyView r(*b);
        b->setFlag(LinkBuffer::kReplyComplete, false);
        const QString card = fromWire(importCard_);
        if (r.size() + 1 < 6)
            say(QStringLiteral("Erro na gravação do Cartão ") + card + QStringLiteral(" !!"), rgb::kRed, 5000);
        else
            say(QStringLiteral("Cartão ") + card + QStringLiteral(" Gravado com sucesso !"), rgb::kGreen, 5000);
        // The counter grows after every reply, including writes reported as failed.
        ++importWritten_;
        smState_ = table ? kImportTable : kImportShort;
        return;
    }
    // A time-out is not resent: the import stops and reports how many identifiers were written.
    if (msAfter(now(), replyDeadline_)) {
        say(QStringLiteral("Importação interrompida: o concentrador não respondeu (%1 identificadores gravados).")
                .arg(importWritten_),
            rgb::kRed, 5000);
        endImport(false);
        smState_ = cycleStart();
    }
}

// Clears the import request and reports the written count to the importer. The entry index and
// slot are reset so that the next import starts from the beginning.
void Session::endImport(bool complete)
{
    flags_.clear(req::kImport);
    if (import_)
        import_->finished(importWritten_, complete);
    importIndex_ = 0;
    slotCounter_ = 0;
}

} // namespace qln
