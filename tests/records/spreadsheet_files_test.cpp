// Configuration and identifier files as a spreadsheet saves them again
// (a Brazilian locale: ';' separators, decimal commas, numbers without their
// leading zeros, Windows-1252 or UTF-8 with or without a byte order mark, LF
// endings, no trailing ';'): each imports exactly as the file the console
// exported, or is refused naming its line. Nothing in between.
#include "records/config/config_file.h"
#include "records/identifier_file.h"
#include "records/import_text.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace qln;

namespace {

// Reads the named fixture whole. A file that fails to open is a non-fatal failure naming it, so
// the case goes on and fails on its own checks.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QLN_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Everything a position sends, as one comparable text.
QString positionsText(const ConfigFile& f)
{
    // Builds one line per used position, prefixed with its index, so a position that moves to
    // another index also shows up as a difference. Comparing whole texts makes a failure show the
    // differing lines side by side.
    QStringList out;
    for (std::size_t i = 0; i < f.positions.size(); ++i) {
        const ImportPosition& p = f.positions[i];
        if (!p.used)
            continue;
        QStringList slots;
        // Each position has four slots, each shown as nozzle/tank/fuel/price. The bytes are read
        // as Latin-1, so each byte maps to exactly one character.
        for (std::size_t s = 0; s < 4; ++s)
            slots << QString::fromLatin1(p.nozzle[s] + '/' + p.tank[s] + '/' + p.fuel[s] + '/' + p.price[s]);
        // A single-argument arg fills the lowest remaining placeholder, and a five-string arg
        // fills the next five. The call order must therefore match the numbering: %1 is the index,
        // %2 to %6 the texts, %7 to %12 the numbers, and %13 to %16 the sensor texts and slots.
        // The three decimals run together, so 2, 3 and 3 read "dec 233".
        out << QStringLiteral("%1: %2 %3 %4%5%6 %7 w%8 dec %9%10%11 sensor %12 %13 %14 %15 [%16]")
                   .arg(i)
                   .arg(QString::fromLatin1(p.protocol), QString::fromLatin1(p.hardwareText),
                        QString::fromLatin1(p.icomText), QString::fromLatin1(p.connectorText),
                        QString::fromLatin1(p.addressText))
                   .arg(p.channel)
                   .arg(p.wireless)
                   .arg(p.decimalsTotal)
                   .arg(p.decimalsVolume)
                   .arg(p.decimalsPrice)
                   .arg(p.sensorEnabled)
                   .arg(QString::fromLatin1(p.sensorType), QString::fromLatin1(p.sensorMode),
                        QString::fromLatin1(p.sensorTime), slots.join(QLatin1Char(' ')));
    }
    return out.join(QLatin1Char('\n'));
}

// Comparing the lists checks line count, order and payload bytes in one step.
QList<QByteArray> payloads(const IdentifierFile& f)
{
    QList<QByteArray> out;
    for (const IdentifierFile::Line& l : f.lines)
        out << l.payload;
    return out;
}

// One fixture with its expected outcome.
struct Case {
    const char* file;
    int refusedLine; // 0: imported exactly as the exported file
    // Only checked for refused files, as a fragment that the refusal text must contain.
    const char* says = "";
};

} // namespace

TEST(SpreadsheetFiles, ConfigurationImportsExactlyOrIsRefusedByLine)
{
    const ConfigFile exported = parseConfigFile(fixture("config_exported.csv"));
    ASSERT_TRUE(exported.ok()) << exported.errorText.toStdString();
    ASSERT_EQ(exported.used, 2);
    // The price of 1A1 slot A: 6,000 with the 3 decimals of its position.
    EXPECT_EQ(exported.positions[0].price[0], QByteArray("006000"));
    EXPECT_EQ(exported.positions[0].decimalsPrice, 3);

    const Case cases[] = {
        {"config_sheet_1252.csv", 0},
        {"config_sheet_utf8_bom_lf.csv", 0},
        {"config_sheet_utf8_lf.csv", 0},
        {"config_sheet_protocol_differs.csv", 3, "o protocolo difere da linha 2"},
        {"config_sheet_decimals_differ.csv", 3, "casas decimais do total"},
        {"config_sheet_price_too_long.csv", 2, "passa de 6 dígitos"},
        {"config_utf8_not_1252.csv", 1, "U+2192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConfigFile f = parseConfigFile(fixture(c.file));
        if (c.refusedLine == 0) {
            ASSERT_TRUE(f.ok()) << configFileErrorText(f).toStdString();
            // Equal text means every used position and every slot matches the exported file.
            EXPECT_EQ(positionsText(f), positionsText(exported));
        } else {
            EXPECT_FALSE(f.ok());
            EXPECT_EQ(f.errorLine, c.refusedLine) << f.errorText.toStdString();
            EXPECT_TRUE(f.errorText.contains(QString::fromUtf8(c.says))) << f.errorText.toStdString();
            EXPECT_TRUE(configFileErrorText(f).contains(QStringLiteral("Linha %1: ").arg(c.refusedLine)));
        }
    }
}

TEST(SpreadsheetFiles, IdentifiersImportExactlyOrAreRefusedByLine)
{
    const IdentifierFile exported = IdentifierFile::parse(fixture("identifiers_exported.csv"));
    ASSERT_TRUE(exported.usable()) << exported.problemText().toStdString();
    ASSERT_EQ(exported.lines.size(), 2u);
    // Accented text stays as single bytes rather than UTF-8, so each sheet variant must convert to
    // these same bytes.
    EXPECT_TRUE(exported.lines[0].payload.contains(QByteArray("Ant\xF4nio Concei\xE7\xE3o")));

    const Case cases[] = {
        {"identifiers_sheet_1252.csv", 0},
        {"identifiers_sheet_utf8_bom_lf.csv", 0},
        {"identifiers_sheet_utf8_lf.csv", 0},
        {"identifiers_sheet_scientific.csv", 3, "notação científica"},
        {"identifiers_sheet_function_short.csv", 2, "'07'?"},
        {"identifiers_utf8_not_1252.csv", 2, "U+0141"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const IdentifierFile f = IdentifierFile::parse(fixture(c.file));
        if (c.refusedLine == 0) {
            ASSERT_TRUE(f.usable()) << f.problemText().toStdString();
            EXPECT_EQ(payloads(f), payloads(exported));
        } else {
            EXPECT_FALSE(f.usable());
            // Asserted first so that front() is never called on an empty list.
            ASSERT_FALSE(f.problems.empty());
            // Only the first problem is checked, because later lines may add problems of their
            // own.
            EXPECT_EQ(f.problems.front().number, c.refusedLine) << f.problemText().toStdString();
            EXPECT_TRUE(f.problemText().contains(QString::fromUtf8(c.says))) << f.problemText().toStdString();
        }
    }
}

TEST(SpreadsheetFiles, TextIsUtf8OnlyWhenItSaysSoOrCannotBeAnythingElse)
{
    // bytes is the input, wire the expected output bytes, utf8 whether the input was read as
    // UTF-8, and badLine the refused line, with 0 for none.
    struct Text {
        const char* what;
        QByteArray bytes;
        QByteArray wire;
        bool utf8;
        int badLine;
    };
    const Text texts[] = {
        {"plain ASCII", "a;b\r\n", "a;b\r\n", false, 0},
        {"Windows-1252", "Jos\xE9;\r\n", "Jos\xE9;\r\n", false, 0},
        {"UTF-8 without a mark", "Jos\xC3\xA9;\n", "Jos\xE9;\n", true, 0},
        {"UTF-8 with a mark", "\xEF\xBB\xBFJos\xC3\xA9;\n", "Jos\xE9;\n", true, 0},
        {"a mark on bytes that are no UTF-8", "\xEF\xBB\xBFJos\xE9;\n", "", false, 1},
        {"the euro sign has a place in Windows-1252", "\xE2\x82\xAC 5\n", "\x80 5\n", true, 0},
        {"a character without one, on line 2", "ok\n\xE2\x86\x92\n", "", true, 2},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const ImportText r = importText(t.bytes);
        EXPECT_EQ(r.badLine, t.badLine) << r.badReason.toStdString();
        EXPECT_EQ(r.utf8, t.utf8);
        // wire is only meaningful when the text was accepted.
        if (t.badLine == 0) {
            EXPECT_EQ(r.wire, t.wire);
        }
    }
}
