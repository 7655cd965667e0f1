/*
 * Builds the reader's request and reply frames and pulls checked replies out of the received byte
 * stream. frame() wraps a payload as '(' kind payload '$' and two checksum digits and ')'.
 * TcuParser keeps arriving bytes in rx_ and trims them to kArea. take() then scans rx_ for a
 * "(#...$CC)" frame whose sum matches, and removes it together with every byte before it.
 */
#include "tools/tcu_frames.h"

#include "platform/text_rules.h"

#include <algorithm>

namespace qln {

namespace {

QByteArray frame(char kind, QByteArrayView payload)
{
    QByteArray f;
    f.reserve(payload.size() + 6);
    f += '(';
    f += kind;
    f += payload;
    f += '$';
    // The sum starts after the '(' and so covers the kind, the payload and the '$'; for an empty
    // request this is '%' 0x25 + '$' 0x24 = 0x49, written as "49".
    std::uint8_t sum = 0;
    for (qsizetype i = 1; i < f.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(f.at(i)));
    f += hexDigit(sum >> 4);
    f += hexDigit(sum);
    f += ')';
    return f;
}

} // namespace

QByteArray tcuRequestFrame(QByteArrayView payload)
{
    return frame('%', payload);
}

QByteArray tcuReplyFrame(QByteArrayView payload)
{
    return frame('#', payload);
}

void TcuParser::append(QByteArrayView bytes)
{
    rx_.append(bytes.data(), bytes.size());
    // Only the newest kArea bytes stay: with 4990 held and 20 arriving, the 10 oldest are dropped.
    if (rx_.size() > kArea)
        rx_.remove(0, rx_.size() - kArea);
}

void TcuParser::clear()
{
    rx_.clear();
}

std::optional<QByteArray> TcuParser::take()
{
    const qsizetype end = std::min<qsizetype>(rx_.size(), kScanLimit);
    qsizetype start = -1;
    std::uint8_t sum = 0;
    int stage = 0; // 0 wait '(', 1 want '#', 2 payload, 3 first digit, 4 second digit, 5 want ')'
    int check = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = rx_.at(i);
        if (c == '(') {
            // A frame starts here, even inside another one.
            start = i;
            stage = 1;
            continue;
        }
        switch (stage) {
        case 0: break;
        case 1:
            if (c == '#') {
                // Seeding with '#' and adding every payload byte, '$' included, gives the same sum
                // that frame() writes.
                sum = '#';
                stage = 2;
            } else {
                stage = 0;
            }
            break;
        case 2:
            sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
            if (c == '$')
                stage = 3;
            break;
        case 3:
        case 4: {
            const int v = hexValue(c);
            if (v < 0) {
                stage = 0;
                break;
            }
            check = stage == 3 ? v << 4 : check | v;
            ++stage;
            break;
        }
        case 5:
            // The XOR is zero only when the two received digits equal the running sum.
            if (c == ')' && static_cast<std::uint8_t>(sum ^ static_cast<std::uint8_t>(check)) == 0) {
                // The reply runs from its '(' to this ')', and everything up to the ')' leaves the
                // area.
                QByteArray reply = rx_.mid(start, i + 1 - start);
                rx_.remove(0, i + 1);
                return reply;
            }
            stage = 0;
            break;
        default: break;
        }
    }
    // What lies before a possible frame start is of no more use.
    const qsizetype consumed = stage == 0 ? end : start;
    if (consumed > 0)
        rx_.remove(0, consumed);
    return std::nullopt;
}

} // namespace qln
