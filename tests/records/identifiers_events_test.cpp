// Event descriptions, identifier payloads and replies, the identifier store's
// filters and the identifier file reader.

#include "link/reply_view.h"
#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/event_describer.h"
#include "records/event_texts.h"
#include "records/identifier_commands.h"
#include "records/identifier_file.h"
#include "records/identifier_store.h"
#include "session/procedures/user_request.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

// One row of the description table: an event name as the device writes it, its information field
// as hex bytes each preceded by a space, and the text DescribeEventField must return for the pair.
struct EventCase {
    const char* name;
    const char* info;
    const char* description;
};

TEST(EventTexts, DescriptionsByEventName)
{
    // Names must match with their exact spacing: "MQTT  Cmd" has two spaces and "MQTT   Param" has
    // three. Within a known name the first hex byte of the info picks the text, so " 07 01 02 03"
    // and a bare " 07" give the same sentence. A byte missing from that name's table, or an empty
    // info, gives the not-found text. An empty or unknown event name gives an empty string, and
    // "logged" gets the placeholder that stays until identifiers arrive.
    const EventCase cases[] = {
        {"MXR Info", " 07 01 02 03", "Manter Vivo: Tempo esgotado"},
        {"MXR Info", " 82 00 00 0F", "MXR Iniciou uma nova rede  <<<<<<<<<<<"},
        {"MXR Info", " 10 00 00 00", "(descrição não encontrada)"}, // 16 is not in the table
        {"MXR Info", "", "(descrição não encontrada)"},
        {"MXR Conectado", " 00", "Automação encontrou o MXR Servidor <<<<<<"},
        {"MXR Desconectado", "", "Automação perdeu o MXR Servidor <<<<<"},
        {"MQTT  Cmd", " 03 00 00 00", "Authorise parametro 3, e valor AuthId word"},
        {"MQTT  Cmd", " 09", "(descrição não encontrada)"},
        {"MQTT   Param", " 0F 00 00 00", "(descrição não encontrada)"},
        {"MQTT   Param", " 0A 00 00 00", "Não conseguiu conectar com o Mqtt Delmaravic."},
        {"MQTT   Param", " 10", "Recebeu quantidade de tanques de interesse maior que MAX_TANKS_IN_SITE"},
        {"", " 07 01 02 03", ""},
        {"Power on", " 07 01 02 03", ""},
        {"logged", " 00 00 01 23", "[buscando id...]"},
    };
    // The stream message adds name and info, so a failing row can be told apart from the others
    // that share its event name.
    for (const EventCase& c : cases)
        EXPECT_EQ(DescribeEventField(c.name, c.info), QString::fromUtf8(c.description)) << c.name << c.info;
    // An information field that ends the line: the cloud-link events get nothing.
    EXPECT_EQ(DescribeEventField("MQTT  Cmd", " 03", nullptr, true), QString());
    // The same trailing flag leaves the device's own events described.
    EXPECT_EQ(DescribeEventField("MXR Info", " 07", nullptr, true), QStringLiteral("Manter Vivo: Tempo esgotado"));
}

TEST(EventTexts, ExplanationsCarryTheDeviceAddress)
{
    // The device address ends with the three info bytes after the code, in reverse order: " 07 01
    // 02 03" ends 03:02:01, and " 27 0A 0B 0C" ends 0C:0B:0A. The leading groups are fixed text.
    // The expected strings are copied character for character, spacing included, so any change to
    // the templates shows here.
    EXPECT_EQ(ExplainEvent("MXR Info", " 07 01 02 03"),
              QStringLiteral("O servidor MXR desconectou o dispositivo 02:5A:3C:11:E0:03:02:01 por inatividade e por "
                             "falta de resposta ao comando 'Manter Vivo' (KeepAlive)."));
    EXPECT_EQ(ExplainEvent("MXR Info", " 27 0A 0B 0C"),
              QStringLiteral("O Dispositivo02:5A:3C:11:E0:0C:0B:0A  entrou na lista branca."));
    // With code 82, the second and third bytes name the two DACs (13 and 05 give DAC3 and DAC5 in
    // this case), and the fourth byte picks a frequency. When the fourth byte has no frequency, 30
    // in the next case, the number is left out but the sentence stays.
    EXPECT_EQ(ExplainEvent("MXR Info", " 82 13 05 0F"),
              QStringLiteral("O dispositivo mudou da DAC3 para a DAC5 na frequência 2425Hz."));
    EXPECT_EQ(ExplainEvent("MXR Info", " 82 13 05 30"),
              QStringLiteral("O dispositivo mudou da DAC3 para a DAC5 na frequência Hz."));
    // Codes 88 and 87 build the unit number from the second and fourth bytes, so 1A and 00 give
    // 1A00, and take its state from the third byte. State 02 gives "Semi Travado" and 00 gives
    // "Destravado". State 07, which has no text, ends the sentence at "está".
    EXPECT_EQ(ExplainEvent("MXR Info", " 88 1A 02 00"), QStringLiteral("O KTB 1A00 está Semi Travado"));
    EXPECT_EQ(ExplainEvent("MXR Info", " 88 1A 07 00"), QStringLiteral("O KTB 1A00 está"));
    EXPECT_EQ(ExplainEvent("MXR Info", " 87 05 00 00"), QStringLiteral("O repetidor 0500 está Destravado"));
    // Code 20 gives an empty explanation while code 99 gives the not-found text, so the two
    // outcomes must be kept apart. The connect and disconnect events need no info at all, and an
    // empty event name explains nothing.
    EXPECT_EQ(ExplainEvent("MXR Info", " 20 00 00 00"), QString());
    EXPECT_EQ(ExplainEvent("MXR Info", " 99 00 00 00"), QStringLiteral("(descrição não encontrada)"));
    EXPECT_EQ(ExplainEvent("MXR Conectado", ""),
              QStringLiteral("A automação encontrou o MXR Servidor através da conexão RS422."));
    EXPECT_TRUE(ExplainEvent("MXR Desconectado", "").startsWith(QStringLiteral("A automação perdeu a comunicação")));
    EXPECT_EQ(ExplainEvent("", " 07 01 02 03"), QString());
}

TEST(EventTexts, LoggedUsersAreResolvedOnceIdentifiersArrive)
{
    IdentifierStore store;
    // The describer keeps the store's address, so identifiers appended to the store later change
    // what it shows without a new describer.
    EventDescriber describer(&store);
    // Seven columns: the six fields of the event line plus the stored description.
    RecordTable events(QStringList(), 7);
    const QByteArrayView line[] = {"1", "1", "01/01/26", "10:00:00", "logged", " 00 00 01 23"};
    // The description is made when the line is read; with no matching identifier yet it is the
    // placeholder, and that is what the row keeps.
    const QByteArray stored = describer.describe(line, true, ColumnDescriber::Source::Device);
    EXPECT_EQ(stored, QByteArray("[buscando id...]"));
    events.appendRow({"1", "1", "01/01/26", "10:00:00", "logged", " 00 00 01 23", stored});
    // shown() looks the code up again at each call, so a row stored with the placeholder shows it
    // only while the store has no match.
    EXPECT_EQ(describer.shown(events, 0), QStringLiteral("[buscando id...]"));
    // Without identifiers to look in, the search never ends: it says so.
    EXPECT_EQ(EventDescriber().shown(events, 0), QStringLiteral("(descrição não encontrada)"));

    // An identifier row in the store's nine-column order. Its code "00000123" matches the info "
    // 00 00 01 23", whose hex digits read as the decimal 123. The name's trailing spaces are
    // dropped, and the name is shown in brackets.
    RecordTable ids(QStringList(), 9);
    ids.appendRow({"000001", "0000000000001234", "27", "10", "FFFF", "00000123", toWire(QStringLiteral("JOÃO   ")),
                   "00,00", "00000000"});
    store.append(ids, 0);
    EXPECT_EQ(describer.shown(events, 0), QStringLiteral("[JOÃO]"));
    // A saved grid carries the name as shown.
    EXPECT_TRUE(csvBytes(events, {}, &describer).contains(toWire(QStringLiteral(";[JOÃO];\r\n"))));
    // Once the store holds the code, describe() gives the bracketed name at once instead of the
    // placeholder, in the wire encoding.
    EXPECT_EQ(describer.describe(line, true, ColumnDescriber::Source::Device), toWire(QStringLiteral("[JOÃO]")));
    // Not a decimal code: never resolved.
    EXPECT_EQ(loggedUserCode(" 00 0A 01 23"), -1);
}

TEST(IdentifierCommands, WritePayloads)
{
    // The function code joins the leading digit of each of the two choices, so "2: ..." and "7:
    // ..." give "27"; the text after each digit is ignored.
    const QByteArray fn =
        identifierFunction(QStringLiteral("2: Libera bombas"), QStringLiteral("7: Frentista Dinheiro "));
    EXPECT_EQ(fn, QByteArray("27"));
    // Without a name and code the payload takes the short form: the 16-character card followed at
    // once by the function, 18 bytes.
    EXPECT_EQ(identifierWritePayload(fn, QStringLiteral("0000000000001234"), QStringLiteral("  ,  "), {}, {}),
              QByteArray("000000000000123427"));
    // With a name and code the payload takes the extended form of seven ';'-separated fields:
    // card, function, the fixed "10" and "FFFF", the code left-padded to eight digits, the name
    // right-padded to 30 characters, and the discount. That is 16+2+2+4+8+30+5 characters plus six
    // separators, 73 in all.
    const QByteArray extended = identifierWritePayload(fn, QStringLiteral("0000000000001234"), QStringLiteral("  ,  "),
                                                       QStringLiteral("JOSE"), QStringLiteral("123"));
    EXPECT_EQ(extended, QByteArray("0000000000001234;27;10;FFFF;00000123;JOSE") + QByteArray(26, ' ') + ";00,00");
    EXPECT_EQ(extended.size(), 73);
    struct {
        const char* typed;
        const char* sent;
    } discounts[] = {{"", "00,00"}, {"  ,  ", "00,00"}, {"12,50", "12,50"}, {" 5,5 ", "05,50"}, {"ab", "00,00"}};
    for (const auto& d : discounts)
        EXPECT_EQ(identifierDiscount(QString::fromLatin1(d.typed)), QByteArray(d.sent)) << d.typed;
    // From a file: the fuel-control field ends the 82-character record.
    const QByteArray file = identifierFilePayload("0000000000001234", "27", "10", "123", "JOSE", "", "12");
    EXPECT_EQ(file.size(), 82);
    EXPECT_TRUE(file.endsWith(";00,00;00000000"));
    // Version "FF" selects the short 18-byte form even when a name and a code are given.
    EXPECT_EQ(identifierFilePayload("0000000000001234", "27", "FF", "123", "JOSE", "", ""),
              QByteArray("000000000000123427"));
    // A position is six characters: shorter text is left-padded with zeros, and longer text keeps
    // its first six characters.
    EXPECT_EQ(identifierPositionText(QStringLiteral("5")), QByteArray("000005"));
    EXPECT_EQ(identifierPositionText(QStringLiteral("12345678")), QByteArray("123456"));
}

TEST(IdentifierCommands, RepliesAsLogged)
{
    const QString card = QStringLiteral("0000000000001234");
    // A write reply is accepted when "0D" is followed by "00". With "1C" after it the write fails
    // with a message naming the card, and a frame with nothing after "0D" fails too.
    EXPECT_TRUE(identifierWriteResult(card, ReplyView(test::replyFrame("0D00", false))).ok);
    const IdentifierLogLine refused = identifierWriteResult(card, ReplyView(test::replyFrame("0D1C", false)));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, QStringLiteral("Erro na gravação do Cartão 0000000000001234 !!"));
    EXPECT_FALSE(identifierWriteResult(card, ReplyView(test::replyFrame("0D", false))).ok);
    EXPECT_EQ(identifierDeleteResult(ReplyView(test::replyFrame("0E1B", false))).text,
              QStringLiteral("Erro ao Deletar Registro!"));

    // A read reply must carry eight fields, each ended by ';'. The logged line shows only the
    // second and third, the card and the function, around "  |  ".
    const IdentifierLogLine read = identifierReadResult(
        ReplyView(test::replyFrame("2704000001;0000000000001234;27;10;FFFF;00000123;JOSE;00,00;", false)));
    EXPECT_EQ(read.text, QStringLiteral("0000000000001234  |  27"));
    // Seven fields, an empty record, a record that begins with CR.
    for (const char* bad : {"2704000001;0000000000001234;27;10;FFFF;00000123;JOSE", "2704", "2704\r;a;b;c;d;e;f;g;"})
        EXPECT_EQ(identifierReadResult(ReplyView(test::replyFrame(bad, false))).text,
                  QStringLiteral("Registro Invalido !"))
            << bad;
}

TEST(IdentifierStore, Filters)
{
    IdentifierStore store;
    RecordTable t(QStringList(), 9);
    // The first row stops after six fields, so it has no name and its code is zero. The other two
    // rows have names, and one name is contained in the other.
    t.appendRow({"1", "0000000000001234", "27", "FF", "FFFF", "00000000"});
    t.appendRow({"2", "0000000000001200", "27", "10", "FFFF", "00000007", "MARIA"});
    t.appendRow({"3", "0000000000009999", "27", "10", "FFFF", "00000008", "MARIANA"});
    for (int r = 0; r < 3; ++r)
        store.append(t, r);
    // Card filters match anywhere in the card text: "12" is in both ...1234 and ...1200. The
    // "First" variants return only the first matching row, so the name filter gives row 1 although
    // row 2's name contains the same text. An empty filter text matches nothing.
    EXPECT_EQ(store.filter(IdentifierFilter::CardAll, QStringLiteral("12")), (std::vector<int>{0, 1}));
    EXPECT_EQ(store.filter(IdentifierFilter::CardFirst, QStringLiteral("12")), (std::vector<int>{0}));
    EXPECT_EQ(store.filter(IdentifierFilter::NameFirst, QStringLiteral("MARIA")), (std::vector<int>{1}));
    EXPECT_TRUE(store.filter(IdentifierFilter::CardAll, QString()).empty());
    RecordTable grid(QStringList(), 9);
    // "ANA" occurs inside the third name but not at its start, so name filters search within the
    // text. fill() copies just the listed rows into the grid.
    store.fill(grid, store.filter(IdentifierFilter::NameFirst, QStringLiteral("ANA")));
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.text(0, 6), QStringLiteral("MARIANA"));
    // userName looks up by the numeric code: 8 finds the row whose code is "00000008", while the
    // nameless row with code 0 gives no value.
    EXPECT_EQ(store.userName(8), QStringLiteral("MARIANA"));
    EXPECT_FALSE(store.userName(0).has_value());
}

TEST(IdentifierFile, FormatsAndSkippedLines)
{
    // A file with a heading line takes the Table format: position, card, function, version,
    // control, code, name, discount and fuel control. A function field keeps its first two
    // characters, so "27 Frentista" gives 27. Version FF gives the short payload, and a full row
    // gives the 82-byte one.
    const IdentifierFile heading = IdentifierFile::parse(
        toWire(QStringLiteral("Posição;ID Cartão;Função;Versão;Controle;Código;Nome;Desconto;Comb. Ctrl.;\r\n"))
        + "1;0000000000001234;27 Frentista;FF;FFFF;00000000;;;;\r\n"
          "2;0000000000005678;2D;10;FFFF;00000123;JOSE;10,00;00000001;\r\n"
          "3;0000000000009999;27;10;FFFF;00000124;;12,50;00000002;\r\n"
          ";;;;\n#;End;Of;File;;;;;;\r\n");
    EXPECT_EQ(heading.format, IdentifierFile::Format::Table);
    EXPECT_TRUE(heading.heading);
    // Three lines survive. The heading, the line of empty fields and the line starting with '#'
    // give no record, and lines may end in LF or CR LF.
    ASSERT_EQ(heading.lines.size(), 3u);
    EXPECT_EQ(heading.lines[0].payload, QByteArray("000000000000123427"));
    EXPECT_EQ(heading.lines[1].payload.size(), 82);
    EXPECT_EQ(heading.lines[1].number, 3);
    // A record without a name keeps its discount and fuel control.
    EXPECT_EQ(heading.lines[2].payload,
              "0000000000009999;27;10;FFFF;00000124;" + QByteArray(30, ' ') + ";12,50;00000002");

    // Without a heading, a first field of digits still marks the Table format.
    const IdentifierFile numbered = IdentifierFile::parse("5;0000000000001234;27;FF;FFFF;;\n");
    EXPECT_EQ(numbered.format, IdentifierFile::Format::Table);
    EXPECT_FALSE(numbered.heading);
    EXPECT_EQ(numbered.lines.size(), 1u) << "the line whose first field is 5 is kept";

    // Lines that start with the card take the Short format. A leading empty field is passed over,
    // so ";0000000000009999;2D" still gives card and function, and text after the function, as in
    // "27 x", is dropped.
    const IdentifierFile brief = IdentifierFile::parse("0000000000001234;27 x\n;0000000000009999;2D\n");
    EXPECT_EQ(brief.format, IdentifierFile::Format::Short);
    ASSERT_EQ(brief.lines.size(), 2u);
    EXPECT_EQ(brief.lines[1].payload, QByteArray("00000000000099992D"));
    // An empty file yields no lines, so it is not usable.
    EXPECT_FALSE(IdentifierFile::parse("").usable());
}

TEST(IdentifierFile, BadLinesRefuseTheWholeFile)
{
    // The first line is sound; the next three fail with a 15-character card, a one-character
    // function and a 300-character line.
    const IdentifierFile f = IdentifierFile::parse("0000000000001234;27\n"
                                                   "000000000001234;27\n" // 15 characters
                                                   "0000000000001234;2\n"
                                                   + QByteArray(300, 'x') + "\n");
    EXPECT_FALSE(f.usable());
    ASSERT_EQ(f.problems.size(), 3u);
    EXPECT_EQ(f.problems[0].number, 2);
    EXPECT_EQ(f.problems[1].number, 3);
    EXPECT_EQ(f.problems[2].number, 4);
    EXPECT_TRUE(f.problemText().startsWith(QStringLiteral("Linha 2: ")));
}

} // namespace
} // namespace qln
