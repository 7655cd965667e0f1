#include "records/identifier_file.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "records/identifier_commands.h"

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
    while (b < field.size() && (field[b] == ' ' || field[b] == '\t'))
        ++b;
    qsizetype e = b;
    while (e < field.size() && field[e] != ' ' && field[e] != '\t')
        ++e;
    return field.sliced(b, e - b);
}

bool isInteger(QByteArrayView t)
{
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

bool isHeadingWord(QByteArrayView t)
{
    t = t.trimmed();
    return t == "Position" || fromWire(t) == QStringLiteral("Posição")
           || QString::fromUtf8(t) == QStringLiteral("Posição");
}

bool skipped(QByteArrayView line)
{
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
        if (out.size() == max) {
            out << QStringLiteral("... e mais %1 linha(s) com erro.")
                       .arg(problems.size() - static_cast<std::size_t>(max));
            break;
        }
        out << QStringLiteral("Linha %1: %2").arg(p.number).arg(p.reason);
    }
    return out.join(QLatin1Char('\n'));
}

IdentifierFile IdentifierFile::parse(QByteArrayView bytes)
{
    IdentifierFile f;
    // The lines, each without its CR LF.
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            QByteArrayView l = bytes.sliced(start, i - start);
            if (l.endsWith('\r'))
                l.chop(1);
            if (i < bytes.size() || !l.isEmpty())
                lines.push_back(l);
            start = i + 1;
        }
    }
    if (lines.empty())
        return f;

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
        const int number = static_cast<int>(n) + 1;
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
        if (t.size() < cardAt + 2 || (f.format == Format::Table && t.size() < 4)) {
            f.problems.push_back({number, QStringLiteral("faltam campos")});
            continue;
        }
        const QByteArrayView card = t[cardAt].trimmed();
        const QByteArrayView function = firstWord(t[cardAt + 1]);
        if (card.size() != 16) {
            f.problems.push_back({number, QStringLiteral("o cartão '%1' tem %2 caracteres (devem ser 16)")
                                              .arg(fromWire(card))
                                              .arg(card.size())});
            continue;
        }
        if (function.size() < 2 || hexValue(function[0]) < 0 || hexValue(function[1]) < 0) {
            f.problems.push_back(
                {number,
                 QStringLiteral("a função '%1' não tem os 2 caracteres de permissão e tipo").arg(fromWire(function))});
            continue;
        }
        const QByteArray card16 = card.toByteArray();
        const QByteArray fn = function.first(2).toByteArray().toUpper();
        if (f.format == Format::Short) {
            f.lines.push_back({number, card16 + fn});
            continue;
        }
        auto at = [&](std::size_t i) { return i < t.size() ? t[i].toByteArray() : QByteArray(); };
        f.lines.push_back({number, identifierFilePayload(card16, fn, at(3).trimmed(), at(5).trimmed(), at(6),
                                                         at(7).trimmed(), at(8).trimmed())});
    }
    return f;
}

} // namespace qln
