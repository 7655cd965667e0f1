/*
 * Converts the short texts used by device discovery into values: a dotted version into an ordering
 * number, a text padded to a width, and the index of a host-name letter. Each function reads only
 * its arguments.
 */
#include "network/net_text.h"

namespace qln {

std::uint32_t versionToNumber(QStringView text)
{
    // Unsigned arithmetic: an absurdly long number wraps instead of overflowing.
    std::uint32_t w = 100000000;
    std::uint32_t r = 0;
    std::uint32_t n = 0;
    int dots = 0;
    bool inDigits = false;
    bool letterSeen = false;
    bool digitAfterLetter = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The dot is counted before the digit and flush steps, so a letter right after the second
        // dot already sees dots at 2.
        if (u == '.')
            ++dots;
        if (u >= '0' && u <= '9') {
            inDigits = true;
            if (letterSeen)
                digitAfterLetter = true;
            n = n * 10 + (u - '0');
            continue;
        }
        const bool hexLetter = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (hexLetter && !letterSeen && dots >= 2) {
            letterSeen = true;
            const char16_t upper = (u >= 'a') ? static_cast<char16_t>(u - 'a' + 'A') : u;
            r += static_cast<std::uint32_t>(upper - 'A') * w;
            w /= 100;
            continue;
        }
        if (inDigits) {
            r += n * w;
            w /= 100;
            n = 0;
            inDigits = false;
        }
    }
    if (inDigits) {
        r += n * w;
        w /= 100;
    }
    if (letterSeen) {
        if (digitAfterLetter)
            r += 99 * w;
    } else {
        // No letter: two more places of 99. Example "2.1": the flushes give 201000000 with w at
        // 10000, then 990000 and 9900 make 201999900.
        r += 99 * w;
        w /= 100;
        r += 99 * w;
    }
    return r;
}

QString padText(const QString& text, int length, QChar fill, QChar side)
{
    if (text.size() >= length)
        return text;
    return side == QLatin1Char('R') ? text.leftJustified(length, fill) : text.rightJustified(length, fill);
}

int hostLetterIndex(QStringView hostName, int count)
{
    for (qsizetype i = 0; i + 1 < hostName.size(); ++i) {
        const QChar c = hostName[i];
        qsizetype at = -1;
        // A ':' points at the next character; a 'Z' points at index 4 wherever the 'Z' itself
        // stands.
        if (c == QLatin1Char(':'))
            at = i + 1;
        else if (c == QLatin1Char('Z'))
            at = 4;
        else
            continue;
        if (at >= hostName.size())
            return -1;
        // Example "PLC:B": ':' at index 3 gives at 4, and 'B' - 'A' is 1. Characters below 'A'
        // give a negative index, hence -1.
        const int index = hostName[at].unicode() - 'A';
        return index >= 0 && index < count ? index : -1;
    }
    return -1;
}

} // namespace qln
