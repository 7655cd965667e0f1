#pragma once
// Identifier files written to the concentrator card by card. Two formats:
// the identifier grid as saved (a heading whose first field is "Posição" or
// "Position", or the same lines without it: position, card, function,
// version, control, code, name, discount, fuel control), whose fields keep
// their places (an empty name is an empty field), and the short format
// (card; function), where empty fields collapse and a leading ';' is
// skipped. Lines ";;;;" and lines beginning with '#' are skipped.
//
// The whole file is read and checked before anything is written: a line of
// more than 255 characters, a card that is not 16 characters or a function
// shorter than 2 is reported by its line number and the file is refused.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace qln {

struct IdentifierFile {
    static constexpr int kMaxLineChars = 255;
    enum class Format { Short, Table };

    struct Line {
        int number = 0;     // 1-based line of the file
        QByteArray payload; // the write (0x0D) text
    };
    struct Problem {
        int number = 0;
        QString reason;
    };

    Format format = Format::Short;
    bool heading = false;
    std::vector<Line> lines;
    std::vector<Problem> problems;

    bool usable() const { return problems.empty() && !lines.empty(); }
    // "Linha 3: ..." lines of the problems (at most `max`, then a count).
    QString problemText(int max = 10) const;

    static IdentifierFile parse(QByteArrayView bytes);
};

} // namespace qln
