// The terminal's requests as the session receives them.

#include "session/catalogue.h"
#include "tools/terminal_commands.h"

#include <gtest/gtest.h>

namespace qln::terminal {
namespace {

TEST(TerminalCommands, IntervalLabel)
{
    const QLocale comma(QLocale::Portuguese, QLocale::Brazil);
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    // Values below 1000 are shown in whole milliseconds. From 1000 on they are shown in seconds
    // with two decimals and the locale's decimal separator.
    EXPECT_EQ(intervalLabel(901, comma), "(901ms)");
    EXPECT_EQ(intervalLabel(10, comma), "(10ms)");
    EXPECT_EQ(intervalLabel(999, comma), "(999ms)");
    EXPECT_EQ(intervalLabel(1000, comma), "(1,00s)");
    EXPECT_EQ(intervalLabel(1500, comma), "(1,50s)");
    EXPECT_EQ(intervalLabel(1500, point), "(1.50s)");
    EXPECT_EQ(intervalLabel(5000, comma), "(5,00s)");
}

TEST(TerminalCommands, ClockRequest)
{
    // Sunday 8 March 2026, 14:03:07: weekday 1.
    UserRequest u = clockRequest(QDateTime(QDate(2026, 3, 8), QTime(14, 3, 7)));
    EXPECT_EQ(u.code, kSetClock);
    // The args are YY MM DD, the weekday (Sunday 1), then HH MM SS: "26" "03" "08" "01" "14" "03"
    // "07".
    EXPECT_EQ(u.sentArgs(), "26030801140307");
    EXPECT_EQ(u.argLength, 14);
    EXPECT_EQ(u.label, "Ajustar Calendário");
    // Saturday: weekday 7.
    EXPECT_EQ(clockRequest(QDateTime(QDate(2026, 12, 12), QTime(0, 0, 9))).sentArgs(), "26121207000009");
    // Before 2000 the year is sent as it is, two digits.
    EXPECT_EQ(clockRequest(QDateTime(QDate(1999, 1, 4), QTime(23, 59, 59))).sentArgs(), "99010402235959");
}

TEST(TerminalCommands, RawCommand)
{
    struct Case {
        const char* choice;
        const char* parameter;
        const char* args; // nullptr: nothing is sent
    };
    // The choice's leading decimal number is sent as two hex digits with the parameter after it.
    // "00" sends the parameter alone, or nothing when the parameter is empty. An empty choice
    // sends nothing, and none of these cases is an error.
    const Case cases[] = {
        {"18 - Identificação", "", "12"}, // 18 decimal is 0x12
        {"11 - Relógio", "", "0B"},
        {"05 - Informações", "0006", "050006"},
        {"00 - Livre", "1C5F", "1C5F"}, // the parameter alone
        {"00 - Livre", "", nullptr},
        {"", "", nullptr},
        {"35 - Túnel", "5Aação", "235Aa\xe7\xe3o"}, // Windows-1252 on the wire
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        const Built b = rawCommand(QString::fromUtf8(c.choice), QString::fromUtf8(c.parameter));
        EXPECT_TRUE(b.error.isEmpty());
        if (!c.args) {
            EXPECT_FALSE(b.request);
            continue;
        }
        ASSERT_TRUE(b.request);
        EXPECT_EQ(b.request->code, opcode::kTerminalCommand);
        EXPECT_EQ(b.request->sentArgs(), QByteArray(c.args));
        EXPECT_EQ(b.request->argLength, b.request->args.size());
        EXPECT_TRUE(b.request->label.isEmpty());
    }
    // A letter and its accent typed apart travel as one character.
    EXPECT_EQ(rawCommand("00", QString::fromUtf8("a\xcc\x81")).request->sentArgs(), QByteArray("\xe1"));
    EXPECT_EQ(rawCommand("00", QString::fromUtf8("\xe2\x82\xac")).request->sentArgs(), QByteArray("\x80"));
    // Nothing that cannot travel is sent cut.
    EXPECT_FALSE(rawCommand("05", QString::fromUtf8("\xe4\xb8\xad")).request);
    EXPECT_FALSE(rawCommand("05", QString::fromUtf8("\xe4\xb8\xad")).error.isEmpty());
}

TEST(TerminalCommands, ProtocolFrame)
{
    // '?' 0x3F + '0' 0x30 * 2 + '1' 0x31 + '2' 0x32 = 0x102: "02".
    EXPECT_EQ(frameChecksum(">?0012"), "02");
    QString completed;
    // With completion on, the checksum is appended to the frame that is sent. With completion off,
    // the text is sent exactly as typed.
    Built b = protocolFrame(">?0012", true, &completed);
    ASSERT_TRUE(b.request);
    EXPECT_EQ(completed, ">?001202");
    EXPECT_EQ(b.request->code, opcode::kTerminalFrame);
    EXPECT_EQ(b.request->text1, ">?001202");
    // The identification frame of the log's example, its sum as the device has it.
    EXPECT_EQ(frameChecksum(">?000212"), "64");
    b = protocolFrame(">?00021264", false, &completed);
    ASSERT_TRUE(b.request);
    EXPECT_EQ(b.request->text1, ">?00021264");

    // The text must start with ">?" exactly. A leading space, a missing character or '<' in their
    // place gives the same error.
    for (const char* bad : {"", "?0012", "<?0012", ">0012", " >?0012"}) {
        SCOPED_TRACE(bad);
        const Built r = protocolFrame(QString::fromLatin1(bad), true);
        EXPECT_FALSE(r.request);
        EXPECT_EQ(r.error, "O comando deve começar com >?");
    }
    // The error text names the character that cannot be sent.
    const Built wide = protocolFrame(QString::fromUtf8(">?0012\xe4\xb8\xad"), true);
    EXPECT_FALSE(wide.request);
    EXPECT_TRUE(wide.error.contains(QString::fromUtf8("\xe4\xb8\xad")));
}

TEST(TerminalCommands, PresetAndCounters)
{
    struct Case {
        const char* nozzle;
        const char* value;
        bool volume;
        const char* position;
        const char* args;
    };
    // The args are "09", the nozzle as two digits and the value as six digits. Then comes '0' for
    // an amount, or '1' and the position for a volume, with '0' when the position is empty. A
    // position given for an amount is ignored.
    const Case presets[] = {
        {"7", "1000", false, "",
         "0907001000"
         "0"},
        {"12", "123456", false, "3",
         "0912123456"
         "0"},
        {"7", "25", true, "3",
         "0907000025"
         "13"},
        {"07", "25", true, "",
         "0907000025"
         "10"},
    };
    for (const Case& c : presets) {
        SCOPED_TRACE(c.args);
        const Built b = preset(c.nozzle, c.value, c.volume, c.position);
        ASSERT_TRUE(b.request);
        EXPECT_EQ(b.request->code, opcode::kTerminalPreset);
        EXPECT_EQ(b.request->sentArgs(), QByteArray(c.args));
        EXPECT_EQ(b.request->argLength, c.volume ? 12 : 11);
    }
    // Each of these is rejected: an empty nozzle or value, a three-digit nozzle, a seven-digit
    // value and a nozzle that is not a number.
    for (const auto& [n, v] : {std::pair{"", "100"}, {"1", ""}, {"123", "1"}, {"1", "1234567"}, {"a", "1"}})
        EXPECT_FALSE(preset(n, v, false, "").request) << n << " " << v;

    Built t = counter(Counter::Totaliser, "7", "123456");
    ASSERT_TRUE(t.request);
    EXPECT_EQ(t.request->code, kTotaliser);
    // The args are "5A" (or "5B" for the multiplier), the nozzle as three digits and the value as
    // ten digits, 15 characters in all.
    EXPECT_EQ(t.request->sentArgs(), "5A0070000123456");
    Built m = counter(Counter::Multiplier, "112", "1");
    ASSERT_TRUE(m.request);
    EXPECT_EQ(m.request->sentArgs(), "5B1120000000001");
    EXPECT_EQ(m.request->argLength, 15);
    EXPECT_FALSE(counter(Counter::Totaliser, "1234", "1").request);
    EXPECT_FALSE(counter(Counter::Totaliser, "1", "12345678901").request);
}

TEST(TerminalCommands, AdvancedCode)
{
    EXPECT_TRUE(isAdvancedCode("40917263"));
    // Only the exact string is accepted. There is no trimming, and one digit fewer, one more or a
    // changed digit is refused.
    for (const char* other : {"", "4091726", "409172630", " 40917263", "40917264"})
        EXPECT_FALSE(isAdvancedCode(QString::fromLatin1(other))) << other;
}

} // namespace
} // namespace qln::terminal
