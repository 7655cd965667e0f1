/*
 * Drives a Session through the scripted SessionHarness and checks what it sends and how it reacts.
 * The tests cover the order of one poll cycle by firmware, access mode and family, the models
 * filled from the default replies, and how many fuelling records one visit reads on each
 * transport. They also cover resends and reconnection after silence or wrong headers, the order in
 * which the picker runs queued requests, the IP change procedure, firmware requests refused for
 * lack of a boot file, and deadlines across the clock wrap. Every test builds its own harness and
 * sets the device script and session options before connecting. It then steps the harness until a
 * predicate over the captured commands, messages or state holds.
 */
#include "session_harness.h"

#include <gtest/gtest.h>

using namespace qln;
using namespace qln::test;

namespace {

// Turns a space-separated string such as "12 0B 33" into the list form that commandsSince returns,
// so each expected sequence can be written as one string.
QStringList split(const char* s)
{
    return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Runs one full poll cycle (from the identification to the next one) and
// returns the commands it sent.
QStringList oneCycle(SessionHarness& h)
{
    // Counting from the current number of requests keeps only this cycle's commands; the first of
    // them is the identification request that connect() waits for.
    const std::size_t start = h.requests.size();
    h.connect();
    // Searches from start + 1 so the opening identification is not found again; std::max keeps
    // whichever of "12" or "36" is present (the later if both are), and gives -1 only while
    // neither has gone out.
    auto nextCycle = [&] {
        const QStringList c = h.commandsSince(start + 1);
        return std::max(c.indexOf(QStringLiteral("12")), c.indexOf(QStringLiteral("36")));
    };
    EXPECT_TRUE(h.runUntil([&] { return nextCycle() >= 0; }));
    // The index is relative to start + 1, so taking index + 1 items from start stops just before
    // the next cycle's opener: with "12 0B 33 01 12" sent, the search list "0B 33 01 12" gives 3,
    // and mid(0, 4) gives "12 0B 33 01".
    return h.commandsSince(start).mid(0, nextCycle() + 1);
}

} // namespace

TEST(SessionCycle, OrderByFirmwareAccessModeAndFamily)
{
    struct Case {
        const char* what;
        int firmware;
        int accessMode;
        bool certificate;
        char emulated;
        const char* family;
        const char* expected;
    };
    // Per the rows, 8.02 and the 'P' emulation at 6.02 leave out "33", access modes 1 and 0 leave
    // out the "1B5A 1A 1A 1A 1A" block, and a missing certificate ends the cycle after "01".
    const Case cases[] = {
        {"edit, certificate, 8.09", 809, 2, true, 'M', "", "12 0B 33 01 1B5A 1A 1A 1A 1A 28 1B5E 1B5B 1B5C 1B5D 25"},
        {"edit, certificate, 8.02: no server URL", 802, 2, true, 'M', "",
         "12 0B 01 1B5A 1A 1A 1A 1A 28 1B5E 1B5B 1B5C 1B5D 25"},
        {"consult", 809, 1, true, 'M', "", "12 0B 33 01 28 1B5E 1B5B 1B5C 1B5D 25"},
        {"no access mode", 808, 0, true, 'M', "", "12 0B 33 01 28 1B5E 1B5B 1B5C 1B5D 25"},
        {"edit without certificate", 809, 2, false, 'M', "", "12 0B 33 01"},
        {"CPI emulation, 6.02", 602, 2, true, 'P', "", "12 0B 01 1B5A 1A 1A 1A 1A 28 1B5E 1B5B 1B5C 1B5D 29 29 25"},
    };
    // A fresh harness per row keeps the device script and session settings from leaking between
    // cases; everything is set before oneCycle because connect() runs inside it.
    for (const Case& c : cases) {
        SessionHarness h;
        h.device.ident.firmware = c.firmware;
        h.device.ident.emulated = c.emulated;
        if (!c.certificate)
            h.device.ident.certificate = "00/00/00";
        h.session.setAccessMode(static_cast<AccessMode>(c.accessMode));
        h.session.setDeviceFamily(QString::fromLatin1(c.family));
        EXPECT_EQ(oneCycle(h), split(c.expected)) << c.what;
    }
}

// A controller of the Orvanel family (preset by the connection dialog or
// told by its identification) is identified when its connection opens, so
// that its serial number is known; its cycles then begin with its
// information record.
TEST(SessionCycle, AnOrvanelControllerIsIdentifiedWhenItsConnectionOpens)
{
    SessionHarness h;
    h.device.ident.family = 'O';
    h.session.setDeviceFamily(QStringLiteral("Orv"));
    h.connect();
    // Three "36" requests mean that at least two cycles have started after the opening one, enough
    // to see what the later cycles begin with.
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(0).count(QStringLiteral("36")) >= 3; }));
    const QStringList sent = h.commandsSince(0);
    const QStringList cycle = split("0B 33 01 1B5A 1A 1A 1A 1A 28 1B5E 1B5B 1B5C 1B5D 25");
    EXPECT_EQ(sent.mid(0, 2), split("12 36"));
    EXPECT_EQ(sent.mid(2, cycle.size()), cycle);
    // The identification "12" goes out only once, at connection; unlike the cycles in the table
    // above, the following cycles open with "36".
    EXPECT_EQ(sent.count(QStringLiteral("12")), 1) << sent.join(QLatin1Char(' ')).toStdString();
    // The search starts at index 2 to skip the first "36", which sits at index 1 right after the
    // identification.
    const qsizetype second = sent.indexOf(QStringLiteral("36"), 2);
    ASSERT_GT(second, 0);
    EXPECT_EQ(sent.mid(second + 1, 2), split("0B 33"));
    EXPECT_FALSE(h.session.deviceSerial().isEmpty());
    EXPECT_TRUE(h.session.orvanel());
}

TEST(SessionCycle, ModelsFollowTheReplies)
{
    // Every expected value comes from the default answers of ScriptedDevice during one cycle, so
    // changing those defaults changes these expectations.
    SessionHarness h;
    oneCycle(h);
    EXPECT_EQ(h.session.firmwareNumber(), 809);
    EXPECT_EQ(h.session.deviceFamily(), QStringLiteral("Qui"));
    EXPECT_TRUE(h.session.certificateValid());
    const Identification& id = h.models.device.identification();
    EXPECT_EQ(id.ip, QStringLiteral("192.168.000.010"));
    // The key is the default serial "QLN1234567" without its first two characters, as the expected
    // value shows.
    EXPECT_EQ(id.deviceKey, QStringLiteral("N1234567"));
    EXPECT_EQ(id.emulatedProtocol, 1);
    EXPECT_EQ(id.tankServerAddress, QStringLiteral("010.000.000.005"));
    EXPECT_EQ(id.mqttPort, QStringLiteral("01883"));
    EXPECT_EQ(id.mqttState, 'F');
    EXPECT_EQ(h.models.device.clock().date, QStringLiteral("15/03/24"));
    EXPECT_EQ(h.models.device.clock().weekday, QStringLiteral("(sexta)"));
    EXPECT_EQ(h.models.device.delmaravicUrl(), QStringLiteral("http://srv.example"));

    // 16 nozzles reported: the rest are not configured.
    EXPECT_EQ(h.models.nozzles.cell(1).displayState, kFree);
    // Cells count from 1 along the status "LLLLBAPFCE#NLLLL": cell 1 is 'L' (free), cell 5 is 'B'
    // (blocked) and cell 11 is '#', also shown as blocked.
    EXPECT_EQ(h.models.nozzles.cell(5).displayState, kBlocked);
    EXPECT_EQ(h.models.nozzles.cell(11).displayState, kBlocked) << "'#' is blocked";
    // Cell 17 lies past the 16 characters reported and holds 'N' as its status character.
    EXPECT_EQ(h.models.nozzles.cell(17).statusChar, 'N');
    EXPECT_EQ(h.models.nozzles.cell(99).displayState, kNotConfigured);

    EXPECT_TRUE(h.models.positions.config(0).configured);
    EXPECT_TRUE(h.models.positions.config(3).wireless);
    EXPECT_FALSE(h.models.positions.config(4).configured);
    EXPECT_EQ(h.models.positions.config(0).nozzle[0], 5) << "from the nozzle map";
    EXPECT_EQ(h.models.positions.config(1).sensorType, QStringLiteral("15"));
    EXPECT_EQ(h.models.nozzles.viewRows().size(), 2);
    EXPECT_EQ(h.models.nozzles.cell(6).cardId, QStringLiteral("1234567890ABCDEF"));
}

TEST(SessionCycle, FuellingsForATimeBudgetOnTcpOneOnSerial)
{
    // A device that answers at once gives every waiting record in one visit
    // over TCP (the last read finds none); a serial line reads one.
    struct Case {
        Transport transport;
        int firmware;
        const char* request;
        int reads;
        int perCycle;
    };
    // With twelve records waiting, a TCP visit reads all twelve plus one request that finds none
    // (13 reads), while a serial visit reads one; the payload depends on the firmware: "02A2" at
    // 8.09, "02A1" at 8.08 and plain "02" at 6.08.
    for (const Case& c : {Case{Transport::Tcp, 809, "02A2", 13, 12}, Case{Transport::Tcp, 808, "02A1", 13, 12},
                          Case{Transport::Tcp, 608, "02", 13, 12}, Case{Transport::Serial, 809, "02A2", 1, 1}}) {
        SessionHarness h(c.transport);
        h.device.ident.firmware = c.firmware;
        h.device.fuellingsWaiting = 12;
        h.fuellings.setReadingEnabled(true);
        const QStringList cmds = oneCycle(h);
        // commandsSince keeps only the code for "02", so reads are counted by the first two
        // characters of the expected payload.
        const int reads = static_cast<int>(cmds.count(QString::fromLatin1(c.request).left(2)));
        EXPECT_EQ(reads, c.reads) << c.request;
        // oneCycle starts here from a fresh harness, so an index in its command list is also an
        // index into requests, which keeps the whole payload with its suffix.
        EXPECT_EQ(h.requests[static_cast<std::size_t>(cmds.indexOf(QStringLiteral("02")))], QByteArray(c.request));
        EXPECT_GE(h.fuellings.rows().size(), c.perCycle);
        EXPECT_TRUE(h.messages.texts.filter(QStringLiteral("Ponteiros")).isEmpty());
    }

    // A pointer that does not follow the record raises the orange warning.
    SessionHarness h;
    h.device.fuellingsWaiting = 1;
    // Only the "06" request is overridden, with a pointer that does not follow record 41; every
    // other request gets the default answer.
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "06")
            return QByteArray("06000777");
        return std::nullopt;
    };
    h.fuellings.setReadingEnabled(true);
    oneCycle(h);
    ASSERT_FALSE(h.messages.texts.filter(QStringLiteral("Ponteiros")).isEmpty());
    EXPECT_EQ(h.messages.texts.filter(QStringLiteral("Ponteiros")).first(),
              QStringLiteral("Aviso: Ponteiros não bateram após incremento..."));
    EXPECT_EQ(h.messages.colours.back(), rgb::kOrange);
    const LiveFuelling& f = h.fuellings.rows().front();
    // The record is kept despite the warning: the device's nextRecord 41 appears as six digits,
    // "000041".
    EXPECT_EQ(f.record, QStringLiteral("000041"));
    EXPECT_EQ(f.info3, QStringLiteral("CCCCC"));
    EXPECT_EQ(f.date, QStringLiteral("15/03/24"));

    // Record numbers wrap: the pointer 0 after record 9999 is no mismatch.
    SessionHarness w;
    w.device.fuellingsWaiting = 1;
    // With nextRecord 9999, a pointer answer of 0 is the next number after the wrap, so no warning
    // is expected.
    w.device.nextRecord = 9999;
    w.device.override = [&w](const QByteArray& r) -> std::optional<QByteArray> {
        if (r != "06")
            return std::nullopt;
        // Clearing the waiting count inside the override ends the visit after this one record, so
        // exactly one row is expected.
        w.device.fuellingsWaiting = 0;
        return QByteArray("06000000");
    };
    w.fuellings.setReadingEnabled(true);
    oneCycle(w);
    ASSERT_EQ(w.fuellings.rows().size(), 1u);
    EXPECT_EQ(w.fuellings.lastRecordNumber(), 9999);
    EXPECT_TRUE(w.messages.texts.filter(QStringLiteral("Ponteiros")).isEmpty());
}

TEST(SessionFailures, SilentDeviceIsResentThenReconnected)
{
    // Both transports are run because their time-outs differ: 500 ms over TCP and 1000 ms over
    // serial.
    for (Transport t : {Transport::Tcp, Transport::Serial}) {
        SessionHarness h(t);
        h.device.silent = true;
        h.connect();
        const Ms timeout = t == Transport::Serial ? 1000 : 500;
        const int connects = h.link.connectCalls;
        const std::size_t sentBefore = h.requests.size();
        const Ms start = h.clock.nowMs();
        ASSERT_TRUE(h.runUntil([&] { return !h.messages.texts.isEmpty(); }));
        // The first identification request goes out inside connect(), before sentBefore is taken,
        // so the three counted here are the resends.
        EXPECT_EQ(h.requests.size() - sentBefore, 3u) << "three resends";
        // Four time-outs must pass (the request and three resends); the upper bound allows one 10
        // ms step of lateness per wait plus 20 ms, e.g. 2000 to 2060 ms over TCP.
        EXPECT_GE(h.clock.nowMs() - start, 4 * timeout);
        EXPECT_LE(h.clock.nowMs() - start, 4 * (timeout + 10) + 20);
        EXPECT_EQ(h.messages.texts.last(),
                  QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Informações'."));
        EXPECT_EQ(h.session.state(), sm::kPause);
        EXPECT_EQ(h.session.nextState(), sm::kConnect);
        ASSERT_TRUE(h.runUntil([&] { return h.link.connectCalls > connects; }));
    }
}

TEST(SessionFailures, FourWrongCodesInARowEndInTheReconnection)
{
    // A device that keeps answering with another code does not hold the
    // console on one request for ever: it counts like a silence.
    SessionHarness h;
    // The status request "01" is answered with another command's header, which counts like a
    // silence: it is sent four times, then the session reconnects.
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "01")
            return QByteArray("0B0000");
        return std::nullopt;
    };
    h.connect();
    const int connects = h.link.connectCalls;
    ASSERT_TRUE(h.runUntil([&] { return !h.messages.texts.isEmpty(); }));
    EXPECT_EQ(h.messages.texts, QStringList{QStringLiteral("Erro: Cabeçalho do comando de 'Status' é inválido...")});
    EXPECT_EQ(h.commandsSince(0).count(QStringLiteral("01")), 4) << "the request and three resends";
    EXPECT_EQ(h.session.state(), sm::kPause);
    EXPECT_EQ(h.session.nextState(), sm::kConnect);
    ASSERT_TRUE(h.runUntil([&] { return h.link.connectCalls > connects; }));
}

TEST(SessionFailures, SubCodeMustMatchForExtendedCommands)
{
    SessionHarness h;
    // The reply keeps the code "1B" but carries another sub-code, and that alone must be enough to
    // reject it as an invalid header.
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "1B5A")
            return QByteArray("1B5E0000");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return !h.messages.texts.isEmpty(); }));
    EXPECT_EQ(h.messages.texts.first(), QStringLiteral("Erro: Cabeçalho do comando de 'Diagnóstico' é inválido..."));
}

TEST(SessionPicker, PendingRequestsRunInPickerOrder)
{
    SessionHarness h;
    h.connect();
    // Both requests are submitted only once the session rests in its pause, so the picker alone
    // decides their order.
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    UserRequest u;
    u.code = 0x13;
    u.args = "0701";
    u.argLength = 4;
    u.label = QStringLiteral("Modo Livre");
    h.session.submit(u, QStringLiteral("teste"));
    // The certificate intent is submitted after the user request, yet its "22" goes out first, and
    // "21" also precedes the user's "13".
    h.session.submit(makeIntent(IntentKind::Certificate, CertificateUpload{QByteArray(256, 'C'), 256},
                                QStringLiteral("Login"), QStringLiteral("teste")));
    const std::size_t from = h.requests.size();
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(from).contains(QStringLiteral("13")); }));
    const QStringList cmds = h.commandsSince(from);
    EXPECT_EQ(cmds.first(), QStringLiteral("22")) << "the certificate goes before the user request";
    EXPECT_LT(cmds.indexOf(QStringLiteral("21")), cmds.indexOf(QStringLiteral("13")));
}

TEST(SessionPicker, RequestDuringALongPauseStartsAtOnce)
{
    SessionHarness h;
    // A 5000 ms wait interval makes the pause long enough that only an immediate start can send
    // the request on the very next step.
    h.session.setWaitInterval(5000);
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    const std::size_t from = h.requests.size();
    UserRequest u;
    u.code = 0x13;
    u.args = "0703";
    u.argLength = 4;
    u.label = QStringLiteral("Modo Bloqueado");
    h.session.submit(u, QStringLiteral("teste"));
    // One step without advancing the clock must send exactly the user request: the code as two hex
    // digits followed by its args.
    h.session.step();
    ASSERT_EQ(h.requests.size(), from + 1);
    EXPECT_EQ(h.requests.back(), QByteArray("130703"));
}

TEST(SessionProcedures, IpChangeSendsTheParenthesisFrameAndVerifies)
{
    SessionHarness h;
    // The override plays the device's side of the procedure: "1CD0" turns DHCP off in the scripted
    // identification, a "(&Ci" frame sets the new address, and every "1C" request gets the reply
    // "1C00".
    h.device.override = [&h](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "1CD0")
            h.device.ident.dhcp = false;
        if (r.startsWith("(&Ci"))
            h.device.ident.ip = "010.000.000.007";
        if (r.startsWith("1C"))
            return QByteArray("1C00");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    Intent change = makeIntent(IntentKind::ChangeIp, IpChangeRequest{{10, 0, 0, 7}, QString()},
                               QStringLiteral("Alterar Ip"), QStringLiteral("teste"));
    change.binding = Binding::Device;
    h.session.submit(std::move(change));
    const std::size_t from = h.requests.size();
    ASSERT_TRUE(
        h.runUntil([&] { return h.messages.texts.contains(QStringLiteral("IP alterado com sucesso!!!")); }, 5000))
        << h.commandsSince(from).join(QLatin1Char(' ')).toStdString() << h.messages.texts.join('|').toStdString();
    const QStringList cmds = h.commandsSince(from);
    // The identification "12" after each change re-reads the device, so the session verifies the
    // DHCP switch and the address that the override applied.
    EXPECT_EQ(cmds.mid(0, 5), (QStringList{"1C", "12", "1C", "(&", "12"}));
    EXPECT_EQ(h.frames[from + 3].left(12), QByteArray("(&Ci0A000007"));
    EXPECT_EQ(h.link.closes, 2) << "the link is closed after the DHCP switch and after the new address";
}

TEST(SessionPicker, FirmwareRequestsWithoutABootFileAreRefusedCleanly)
{
    struct Ui {
        int missing = 0;
    } ui;
    SessionHarness h;
    QObject::connect(&h.session, &Session::bootFileMissing, [&ui] { ++ui.missing; });
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    std::vector<IntentResult> ends;
    for (IntentKind k : {IntentKind::Firmware, IntentKind::FirmwareErase})
        h.session.submit(makeIntent(k, {}, QStringLiteral("Firmware"), QStringLiteral("teste"),
                                    [&ends](const IntentResult& r) { ends.push_back(r); }));
    const std::size_t from = h.requests.size();
    // Two more identifications mean the picker has had whole cycles in which to take and refuse
    // both intents.
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(from).count(QStringLiteral("12")) >= 2; }));
    EXPECT_EQ(ui.missing, 2);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].end, IntentEnd::NotSent);
    EXPECT_EQ(ends[1].end, IntentEnd::NotSent);
    EXPECT_TRUE(h.session.intents().idle());
    EXPECT_FALSE(h.commandsSince(from).contains(QStringLiteral("1C"))) << "no erase, no transfer";
}

TEST(SessionFailures, DeadlinesHoldAcrossTheClockWrap)
{
    SessionHarness h;
    // Starting 256 ms before the clock wraps, the four 500 ms waits straddle the wrap.
    h.clock.set(0xFFFFFF00u);
    h.device.silent = true;
    h.connect();
    const Ms start = h.clock.nowMs();
    ASSERT_TRUE(h.runUntil([&] { return !h.messages.texts.isEmpty(); }));
    const Ms elapsed = h.clock.nowMs() - start;
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LE(elapsed, 2100u) << "four time-outs of 500 ms, not a wrap-sized wait";
    // Comparisons hold across the wrap: 5 counts as after 0xFFFFFFF0, and the wait from 0xFFFFFFF0
    // to 10 is 16 ms up to the wrap plus 10, that is 26.
    EXPECT_TRUE(msAfter(5u, 0xFFFFFFF0u));
    EXPECT_FALSE(msAfter(0xFFFFFFF0u, 5u));
    EXPECT_EQ(msUntil(0xFFFFFFF0u, 10u), 26u);
}
