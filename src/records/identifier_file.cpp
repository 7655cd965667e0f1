/*
 * Parses an identifier file into one write payload per card, or into a list of numbered problems;
 * nothing is sent from here. parse() converts the bytes with importText, splits them into lines
 * and decides the format from the first field of the first line. It then checks each line: the
 * short format is tokenized with empty fields collapsed, and the table format is read field by
 * field. A line that passes adds a Line with its file line number and its payload. A line that
 * fails adds a Problem, and the rest of the file is still checked, so every error can be shown
 * together.
 */
#include "records/identifier_file.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "records/identifier_commands.h"
#include "records/import_text.h"

#include <algorithm>

namespace qln {

namespace {

// The non-empty fields of a line between ';' (a run of ';' is one
// separator and a leading ';' is skipped).
std::vector<QByteArrayView> tokens(QByteArrayView line)
{
    std::vector<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ';') {
            // Empty fields are dropped: ";12;;07" gives "12" and "07".
            if (i > start)
                out.push_back(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The first blank-separated word of a field.
QByteArrayView firstWord(QByteArrayView field)
{
    qsizetype b = 0;
    // Leading blanks and tabs are skipped, and the word ends at the next blank or tab: " 07
    // Frentista" gives "07".
    while (b < field.size() && (field[b] == ' ' || field[b] == '\t'))
        ++b;
    qsizetype e = b;
    while (e < field.size() && field[e] != ' ' && field[e] != '\t')
        ++e;
    return field.sliced(b, e - b);
}

bool isInteger(QByteArrayView t)
{
    // The text is trimmed and may carry one sign: "+3" and " 12 " pass, while "" and "-" do not.
    t = t.trimmed();
    if (t.startsWith('-') || t.startsWith('+'))
        t = t.sliced(1);
    if (t.isEmpty())
        return false;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isDigits(QByteArrayView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHex(QByteArrayView t)
{
    // A hexValue() below 0 marks a character that is not a hexadecimal digit.
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return hexValue(c) >= 0; });
}

// "10", "5,5", "12,50": what the discount field holds.
bool isDiscount(QByteArrayView t)
{
    // At most 2 digits may stand on each side of the comma, and the two sides may not both be
    // empty. So "123" and "," fail, while ",5" and "12,50" pass.
    const qsizetype comma = t.indexOf(',');
    const QByteArrayView whole = comma < 0 ? t : t.first(comma);
    const QByteArrayView part = comma < 0 ? QByteArrayView() : t.sliced(comma + 1);
    return whole.size() <= 2 && part.size() <= 2 && (whole.isEmpty() || isDigits(whole))
           && (part.isEmpty() || isDigits(part)) && !(whole.isEmpty() && part.isEmpty());
}

// "1,23457E+15", "1.2E15": how a spreadsheet shows a long number (a card of
// 16 hexadecimal characters, "0123456789E12345" too, is a card).
bool isScientific(QByteArrayView t)
{
    // A 16-character hexadecimal text is taken for a card even when it holds an 'E' with digits on
    // both sides.
    if (t.size() == 16 && std::all_of(t.begin(), t.end(), [](char c) { return hexValue(c) >= 0; }))
        return false;
    // indexOf gives -1 when the letter is absent, so the max picks whichever letter occurs. e <= 0
    // means there is no exponent letter or it stands first, and the letter must be followed by
    // something.
    const qsizetype e = std::max(t.indexOf('E'), t.indexOf('e'));
    if (e <= 0 || e + 1 >= t.size())
        return false;
    QByteArrayView mantissa = t.first(e);
    QByteArrayView exponent = t.sliced(e + 1);
    if (exponent.startsWith('+') || exponent.startsWith('-'))
        exponent = exponent.sliced(1);
    // Commas and points are removed from the mantissa before the digit test. "1,23457E+15" gives
    // mantissa "123457" and exponent "15", so it counts as scientific.
    QByteArray digits;
    for (const char c : mantissa) {
        if (c != ',' && c != '.')
            digits += c;
    }
    return isDigits(digits) && isDigits(exponent);
}

bool isHeadingWord(QByteArrayView t)
{
    t = t.trimmed();
    // "Posição" is compared in three ways, so it matches whether its bytes decode in the wire
    // encoding or as UTF-8.
    return t == "Position" || fromWire(t) == QStringLiteral("Posição")
           || QString::fromUtf8(t) == QStringLiteral("Posição");
}

bool skipped(QByteArrayView line)
{
    // ";;;;" must match exactly. A line of only blanks counts as empty.
    return line == ";;;;" || line.startsWith('#') || line.trimmed().isEmpty();
}

// Every field between ';', empty ones included, so that a record without a
// name keeps its discount and fuel control in their places.
std::vector<QByteArrayView> fields(QByteArrayView line)
{
    std::vector<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ';') {
            // Empty fields are kept: "1;;07" gives "1", "" and "07", one field more than there are
            // ';'.
            out.push_back(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace

QString IdentifierFile::problemText(int max) const
{
    QStringList out;
    for (const Problem& p : problems) {
        // The limit is checked before each line is added. With 12 problems and max 10, the text
        // has 10 lines plus "... e mais 2 linha(s) com erro."; with exactly max problems, no count
        // line is added.
        if (out.size() == max) {
            out << QStringLiteral("... e mais %1 linha(s) com erro.")
                       .arg(problems.size() - static_cast<std::size_t>(max));
            break;
        }
        out << QStringLiteral("Linha %1: %2").arg(p.number).arg(p.reason);
    }
    return out.join(QLatin1Char('\n'));
}

IdentifierFile IdentifierFile::parse(QByteArrayView fileBytes)
{
    IdentifierFile f;
    // A file saved again by a spreadsheet may be UTF-8.
    const ImportText text = importText(fileBytes);
    // A conversion failure becomes the only problem, with the line and reason that importText
    // gives.
    if (!text.ok()) {
        f.problems.push_back({text.badLine, text.badReason});
        return f;
    }
    const QByteArrayView bytes(text.wire);
    // The lines, each without its CR LF.
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            QByteArrayView l = bytes.sliced(start, i - start);
            if (l.endsWith('\r'))
                l.chop(1);
            // An empty piece after the last '\n' is not a line, so a final newline adds no line.
            // Empty lines inside the file are kept so that the numbering matches the file, and
            // they are skipped later.
            if (i < bytes.size() || !l.isEmpty())
                lines.push_back(l);
            start = i + 1;
        }
    }
    if (lines.empty())
        return f;

    // Only the first non-empty field of the first line is judged. A heading word gives Table with
    // a heading, an integer of fewer than 16 characters gives Table without one, and anything else
    // leaves Short.
    const std::vector<QByteArrayView> first = tokens(lines.front());
    const QByteArrayView key = first.empty() ? QByteArrayView() : first.front();
    if (isHeadingWord(key)) {
        f.format = Format::Table;
        f.heading = true;
    } else if (isInteger(key) && key.trimmed().size() < 16) {
        // A 16-digit first field is a card of the short format, not a position.
        f.format = Format::Table;
    }

    for (std::size_t n = f.heading ? 1 : 0; n < lines.size(); ++n) {
        const QByteArrayView line = lines[n];
        // The number is the index + 1 even after the heading is skipped, so it stays the file's
        // own line number.
        const int number = static_cast<int>(n) + 1;
        // The length test comes before the skip test, so even an over-long '#' line is reported.
        if (line.size() > kMaxLineChars) {
            f.problems.push_back(
                {number,
                 QStringLiteral("a linha tem %1 caracteres (no máximo %2)").arg(line.size()).arg(kMaxLineChars)});
            continue;
        }
        if (skipped(line))
            continue;
        const std::vector<QByteArrayView> t = f.format == Format::Table ? fields(line) : tokens(line);
        const std::size_t cardAt = f.format == Format::Table ? 1 : 0;
        // A table line needs at least 4 fields (position, card, function, version); a short line
        // needs card and function.
        if (t.size() < cardAt + 2 || (f.format == Format::Table && t.size() < 4)) {
            f.problems.push_back({number, QStringLiteral("faltam campos")});
            continue;
        }
        QByteArray card = t[cardAt].trimmed().toByteArray();
        QByteArray function = firstWord(t[cardAt + 1]).toByteArray();
        // A scientific card is refused rather than rebuilt, because its lost digits cannot be
        // recovered.
        if (isScientific(card)) {
            f.problems.push_back({number, QStringLiteral("o cartão '%1' está em notação científica: a planilha perdeu "
                                                         "dígitos dele")
                                              .arg(fromWire(card))});
            continue;
        }
        // A spreadsheet takes a card of digits for a number and drops its
        // leading zeros (so what it wrote never starts with '0'): they are
        // put back. A function it shortened ("7" for "07") cannot be told
        // from a function missing its type, and is refused below.
        if (isDigits(card) && card.size() < 16 && !card.startsWith('0'))
            card = card.rightJustified(16, '0');
        if (card.size() != 16) {
            f.problems.push_back({number, QStringLiteral("o cartão '%1' tem %2 caracteres (devem ser 16)")
                                              .arg(fromWire(card))
                                              .arg(card.size())});
            continue;
        }
        // Only the first two characters must be hexadecimal, and firstWord has already cut "07
        // Frentista" down to "07".
        if (function.size() < 2 || hexValue(function[0]) < 0 || hexValue(function[1]) < 0) {
            f.problems.push_back(
                {number,
                 QStringLiteral("a função '%1' não tem os 2 caracteres de permissão e tipo%2")
                     .arg(fromWire(function),
                          function.size() == 1
                              ? QStringLiteral(" (uma planilha tira o zero da frente: '0%1'?)").arg(fromWire(function))
                              : QString())});
            continue;
        }
        const QByteArray card16 = card;
        // Characters past the second are dropped and letters are uppercased: "0a9" gives "0A".
        const QByteArray fn = function.first(2).toUpper();
        if (f.format == Format::Short) {
            // The short payload is the 18 characters of card and function.
            f.lines.push_back({number, card16 + fn});
            continue;
        }
        // A missing trailing field reads as empty, so a line of exactly 4 fields has an empty
        // code, name, discount and fuel control. Field 4 is never read.
        auto at = [&](std::size_t i) { return i < t.size() ? t[i].toByteArray() : QByteArray(); };
        const QByteArray version = at(3).trimmed();
        const QByteArray code = at(5).trimmed();
        // The name is not trimmed, so its blanks count toward the 30-character limit.
        const QByteArray name = at(6);
        const QByteArray discount = at(7).trimmed();
        QByteArray fuelControl = at(8).trimmed();
        // A version of "FF" skips all these checks, because identifierFilePayload then sends only
        // card and function.
        if (version != "FF") {
            // The extended record: nothing may reach the device cut or
            // changed ("1" for "00000001" is put back).
            QString wrong;
            // Only the first failing field of a line is reported.
            if (code.size() > 8)
                wrong = QStringLiteral("o código '%1' tem mais de 8 caracteres").arg(fromWire(code));
            else if (name.size() > 30)
                wrong = QStringLiteral("o nome tem %1 caracteres (no máximo 30)").arg(name.size());
            else if (!discount.isEmpty() && !isDiscount(discount))
                wrong = QStringLiteral("o desconto '%1' não é um número de até 2 casas com até 2 decimais")
                            .arg(fromWire(discount));
            else if (!fuelControl.isEmpty() && (fuelControl.size() > 8 || !isHex(fuelControl)))
                wrong =
                    QStringLiteral("o controle de combustível '%1' não tem até 8 dígitos").arg(fromWire(fuelControl));
            if (!wrong.isEmpty()) {
                f.problems.push_back({number, wrong});
                continue;
            }
            // An empty fuel control stays empty here and becomes "00000000" in the payload. An
            // empty discount likewise becomes "00,00".
            if (!fuelControl.isEmpty())
                fuelControl = fuelControl.rightJustified(8, '0');
        }
        f.lines.push_back({number, identifierFilePayload(card16, fn, version, code, name, discount, fuelControl)});
    }
    return f;
}

} // namespace qln
