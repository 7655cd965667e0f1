#pragma once
// The TCU tag reader's frames. A request is "(%" payload "$" CC ")", where
// CC is the sum modulo 256 of '%', the payload and '$' in two upper-case
// hexadecimal digits; a reply is "(#" payload "$" CC ")" summed the same way
// from its '#'.
//
// TcuParser takes the bytes as they arrive and hands out each good reply
// whole. It never keeps more than kArea bytes of an unfinished frame, and a
// '(' inside a frame starts a new one.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace qln {

QByteArray tcuRequestFrame(QByteArrayView payload);
// The reply frame a TCU would send for `payload` (tests, the fake reader).
QByteArray tcuReplyFrame(QByteArrayView payload);

class TcuParser {
public:
    static constexpr int kArea = 5000;
    // At most this many bytes are looked at per call of take().
    static constexpr int kScanLimit = 10000;

    // Adds received bytes; what does not fit in the area is dropped from the
    // front (the oldest bytes, never part of a good frame any more).
    void append(QByteArrayView bytes);
    // The next good reply in what has been received, consumed with the bytes
    // before it; nothing when no complete good reply is there.
    std::optional<QByteArray> take();
    // Empties the area (after a reply has been handled, on a new port).
    void clear();
    qsizetype pending() const { return rx_.size(); }

private:
    QByteArray rx_;
};

} // namespace qln
