/*
 * Simulates a concentrator for session tests: every frame the session writes is captured, its
 * payload is stripped from the framing, and the scripted device answers it. Each answer is queued
 * with a due time on the harness clock, and pump delivers it through the link buffer to the
 * parser. runUntil drives the loop in a fixed order: session step, pump, check the condition, then
 * advance the clock. Tests rely on that order, so a condition met at the time limit still
 * succeeds. The requests list keeps every payload in order, and commandsSince turns it into
 * command codes.
 */
#include "session_harness.h"

#include <algorithm>

namespace qln::test {

QByteArray identificationPayload(const IdentificationSpec& s)
{
    // The buffer is built 195 characters long, but the first 6 are dropped on return, so every
    // position below is 6 ahead of the returned payload.
    QByteArray raw(195, '0');
    auto put = [&raw](int pos, const QByteArray& v) { raw.replace(pos, v.size(), v); };
    put(6, "12");
    put(8, " ");
    put(9, "B2.10");
    // The hundreds go in as two hex digits and the remainder as two decimal digits. For example,
    // 808 becomes "08.08", 604 becomes "06.04" and 1600 becomes "10.00".
    const QByteArray fw = QByteArray::number(s.firmware / 100, 16).toUpper().rightJustified(2, '0') + "."
                          + QByteArray::number(s.firmware % 100).rightJustified(2, '0');
    put(16, fw);
    put(22, "01/02/24");
    put(31, "0");
    put(33, "13,50");
    put(39, "2");
    put(42, "220");
    put(46, s.serial);
    put(57, "03/03/23");
    put(66, "LVD00001");
    put(75, "00:11:22:33:44:55");
    put(93, s.ip);
    // The positions after the IP follow its length. Later puts at fixed positions overwrite
    // whatever an earlier put left there.
    const int semi1 = 93 + static_cast<int>(s.ip.size());
    put(semi1, ";");
    const int cert = semi1 + 1;
    put(cert, s.certificate);
    put(cert + 8, " ");
    put(cert + 9, s.dhcp ? "D" : "S");
    put(cert + 10, QByteArray(1, s.emulated));
    put(cert + 11, "x");
    put(cert + 12, QByteArray(1, s.lock));
    put(cert + 13, "12345678");
    const int semi2 = cert + 21;
    put(semi2, ";");
    put(semi2 + 1, "a955");
    put(semi2 + 5, QByteArray(1, s.family));
    put(semi2 + 6, "D");
    put(semi2 + 7, "PV");
    put(139, ";010.000.000.005;05050;1;;010.000.000.006;01883;F;");
    // This put comes after the one at 139, so its character is the one that stays at position 135.
    put(135, QByteArray(1, s.family)); // family of older firmware
    put(190, "02");
    put(193, "3");
    put(194, "8");
    return raw.mid(6);
}

std::optional<QByteArray> ScriptedDevice::answer(const QByteArray& req)
{
    // An empty reply means no answer at all, because captured queues nothing for it.
    if (silent)
        return QByteArray();
    // The override runs first. If it returns nullopt, the default answers below apply. If it
    // returns an empty array, the device stays silent.
    if (override) {
        if (auto o = override(req))
            return o;
    }
    if (req == "12")
        return identificationPayload(ident);
    if (req == "36")
        return QByteArray(
            "36;1.0;6.01;01/01/24;12.5;4.1;220;pN;SD1;CNPJ;00:11:22:33:44:55;10.0.0.2;DHCP;F1;S1;i1;h1;f1;s1;x;Partner;N");
    if (req == "0B")
        return QByteArray("0B2403150"
                          "6"
                          "143055");
    if (req == "332")
        return QByteArray("331\"http://srv.example\"");
    if (req == "01")
        return "01" + status;
    if (req == "1B5A")
        return "1B" + diagnostics.mid(2);
    if (req.startsWith("1A"))
        return QByteArray("1A")
               + "0101"
                 "0000"
                 "233"
                 "A0050102"
                 "B0060103"
                 "C0000000"
                 "D0000000"
                 " "
                 "R"
                 "15"
                 "01"
                 "30";
    if (req == "28")
        return QByteArray("28")
               + "05"
                 "001250"
                 "0000000000000000"
               + "06"
                 "000000"
                 "1234567890ABCDEF";
    if (req == "1B5E")
        return QByteArray("1B5E")
               + "R0015"
                 "R0015";
    if (req.startsWith("1B5B") || req.startsWith("1B5C") || req.startsWith("1B5D"))
        return req.left(4) + QByteArray("05060000") + "07080000";
    if (req == "290000")
        return QByteArray("29000000") + QByteArray("0100") + QByteArray("0201");
    if (req == "290100")
        return QByteArray("29010000") + "1234" + "5600";
    if (req == "25")
        return QByteArray("25")
               + "rFF"
                 "f80";
    if (req.startsWith("02")) {
        // With nothing waiting, the reply is just the bare code.
        if (fuellingsWaiting <= 0)
            return QByteArray("02");
        // The characters after "02" pick the layout. With a variant, the record starts with the
        // variant's second character.
        const QByteArray variant = req.mid(2);
        const QByteArray num = QByteArray::number(nextRecord).rightJustified(6, '0');
        QByteArray rec;
        if (variant.isEmpty()) {
            rec = num + "07" + "0000" + "012345" + "002345" + "0529" + "223" + "0130" + "150324" + "1430" + "0000123400"
                  + "0000125745" + "1111222233334444" + "5555666677778888" + "00012345";
        } else {
            rec = QByteArray(1, variant[1]) + num + "07" + "0000" + "00012345" + "00002345" + "000529" + "223" + "0130"
                  + "150324" + "1430" + "00" + "0000123400" + "0000125745" + "1111222233334444" + "5555666677778888"
                  + "00012345";
            if (variant == "A2")
                rec += "AAAAA"
                       "BBBBB"
                       "CCCCC"
                       "1";
            rec += "00";
        }
        return "02" + rec;
    }
    if (req == "06") {
        // The increment moves the device's pointer and returns the new number as six digits. For
        // example, if nextRecord is 41, the reply is "06000042".
        --fuellingsWaiting;
        return "06" + QByteArray::number(++nextRecord).rightJustified(6, '0');
    }
    if (req == "1CAD")
        return QByteArray("1C00");
    // Unknown requests get no reply.
    return std::nullopt;
}

SessionHarness::SessionHarness(Transport transport)
{
    hw.transport = transport;
    hw.deviceMode = DeviceMode::Concentrator;
    session.setFuellingSink(&fuellings);
    // On a serial line, frames go through the writer, which reports every byte as written. Over
    // TCP, frames go through the channel. Both paths feed captured.
    if (transport == Transport::Serial) {
        hw.serialOpen = true;
        hw.setSerialWriter([this](const std::uint8_t* p, int n) {
            captured(QByteArray(reinterpret_cast<const char*>(p), n));
            return std::int64_t{n};
        });
    } else {
        hw.setActiveSocket(&channel);
        channel.onWrite = [this](const QByteArray& f) { captured(f); };
    }
    messages.listen(session);
    session.setWaitInterval(10);
}

void SessionHarness::captured(const QByteArray& frame)
{
    frames.push_back(frame);
    QByteArray payload = frame;
    // A frame that starts with ">?" has its first 6 and last 2 characters removed to leave the
    // payload.
    if (frame.startsWith(">?") && frame.size() >= 8)
        payload = frame.mid(6, frame.size() - 8);
    requests.push_back(payload);
    // repeats_ counts how many times in a row the same payload has been sent. answerTimes uses it
    // to choose delays for each attempt.
    repeats_ = payload == lastPayload_ ? repeats_ + 1 : 1;
    lastPayload_ = payload;
    const std::optional<QByteArray> reply = device.answer(payload);
    if (!reply || reply->isEmpty())
        return;
    // Without answerTimes, a single reply is due at once.
    if (!answerTimes) {
        pending_.push_back({clock.nowMs(), replyFrame(*reply)});
        return;
    }
    // One copy of the reply is queued for each delay returned. The stable sort keeps the queue in
    // order of due time, with equal times left in the order they were added.
    for (Ms late : answerTimes(payload, repeats_))
        pending_.push_back({clock.nowMs() + late, replyFrame(*reply)});
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return msAfter(b.due, a.due); });
}

void SessionHarness::deliver(const QByteArray& bytes)
{
    LinkBuffer* b = hw.activeLinkBuffer();
    for (char c : bytes) {
        // Bytes past the buffer's capacity are dropped, not wrapped.
        if (b->rxCount >= LinkBuffer::kArea)
            break;
        b->rx[static_cast<std::size_t>(b->rxCount++)] = static_cast<std::uint8_t>(c);
    }
    parser.parse(*b);
}

void SessionHarness::pump()
{
    // Everything due now arrives in one read.
    for (int guard = 0; guard < 1000 && !pending_.empty() && msReached(clock.nowMs(), pending_.front().due); ++guard) {
        QByteArray read;
        while (!pending_.empty() && msReached(clock.nowMs(), pending_.front().due)) {
            read += pending_.front().bytes;
            pending_.pop_front();
        }
        deliver(read);
    }
}

void SessionHarness::connect()
{
    session.startConnection();
    const std::size_t before = requests.size();
    // Returns once the session has sent its first request.
    runUntil([&] { return requests.size() > before; });
}

bool SessionHarness::runUntil(const std::function<bool()>& done, Ms maxMs, Ms stepMs)
{
    const Ms start = clock.nowMs();
    for (;;) {
        session.step();
        pump();
        if (done())
            return true;
        // The condition is checked before the time limit, so it can still succeed on the last
        // step. The clock only moves after both checks.
        if (clock.nowMs() - start >= maxMs)
            return false;
        clock.advance(stepMs);
    }
}

bool SessionHarness::runRequests(std::size_t count, Ms maxMs)
{
    const std::size_t target = requests.size() + count;
    return runUntil([&] { return requests.size() >= target; }, maxMs);
}

QStringList SessionHarness::commandsSince(std::size_t from) const
{
    QStringList out;
    for (std::size_t i = from; i < requests.size(); ++i) {
        const QByteArray& r = requests[i];
        // Codes that start with "1B" keep four characters, for example "1B5A", because the prefix
        // alone does not tell them apart. All other codes keep two, so "130703" becomes "13".
        out << QString::fromLatin1(r.startsWith("1B") ? r.left(4) : r.left(2));
    }
    return out;
}

} // namespace qln::test
