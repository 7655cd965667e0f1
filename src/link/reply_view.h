#pragma once
// Bounded read access to the last good reply of a link buffer. Positions count
// from the reply's '>' (position 0); the code characters are at 6 and 7 and
// the data starts at 8. Reading past the end of the reply gives nothing, so a
// reply shorter than its layout leaves the missing fields empty and bytes of
// an earlier reply can never show through.

#include "link/link_buffer.h"
#include "platform/text_rules.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace qln {

class ReplyView {
public:
    ReplyView() = default;
    explicit ReplyView(const LinkBuffer& b)
    {
        if (b.replyComplete() && b.replyStart >= 0 && b.replyEnd <= b.rxCount && b.replyStart < b.replyEnd) {
            data_ = reinterpret_cast<const char*>(b.rx.data() + b.replyStart);
            size_ = b.replyEnd - b.replyStart;
            decoded_ = b.decoded.data();
            decodedCount_ = b.decodedCount;
            limit_ = computeLimit();
        }
    }
    // A view over plain bytes laid out as a reply, checksum included (tests,
    // stored replies).
    explicit ReplyView(QByteArrayView frame) : data_(frame.data()), size_(static_cast<int>(frame.size()))
    {
        limit_ = computeLimit();
    }
    // The same with the reply's decoded payload bytes (a reply kept as a
    // value).
    ReplyView(QByteArrayView frame, const std::uint8_t* decoded, int decodedCount)
        : data_(frame.data()), size_(static_cast<int>(frame.size())), decoded_(decoded), decodedCount_(decodedCount)
    {
        limit_ = computeLimit();
    }

    bool valid() const { return size_ > 0; }
    // Characters from '>' up to, not including, the carriage return.
    int size() const { return size_; }
    // One past the last payload character: reads stop here, so the checksum
    // never passes for data.
    int payloadEnd() const { return limit_; }
    QByteArrayView frame() const { return QByteArrayView(data_, size_); }

    // The character at `pos`, or 0 past the end of the payload.
    char at(int pos) const { return has(pos) ? data_[pos] : '\0'; }
    bool has(int pos) const { return pos >= 0 && pos < limit_; }
    // Up to `len` characters from `pos`; shorter (or empty) past the end.
    QByteArray mid(int pos, int len) const
    {
        if (pos < 0 || pos >= limit_ || len <= 0)
            return {};
        const int n = len < limit_ - pos ? len : limit_ - pos;
        return QByteArray(data_ + pos, n);
    }
    // Everything from `pos` to the end of the payload.
    QByteArray payloadFrom(int pos) const { return mid(pos, limit_ - pos); }

    // Payload length announced in characters 2-5, or 0 when absent.
    int payloadLength() const { return limit_ > 6 ? limit_ - 6 : 0; }
    // The reply code (characters 6-7), or -1 when absent or not hexadecimal.
    int code() const { return has(7) ? hexNumber(6, 2, -1) : -1; }
    // Characters `pos`..`pos+len-1` read as hexadecimal; `fallback` when any is
    // missing or not a hexadecimal digit.
    int hexNumber(int pos, int len, int fallback = 0) const
    {
        int v = 0;
        for (int i = 0; i < len; ++i) {
            const int h = hexValue(at(pos + i));
            if (h < 0)
                return fallback;
            v = (v << 4) | h;
        }
        return v;
    }
    // Characters read as a decimal number; `fallback` when any is missing or
    // not a digit.
    long long decimalNumber(int pos, int len, long long fallback = -1) const
    {
        long long v = 0;
        if (len <= 0)
            return fallback;
        for (int i = 0; i < len; ++i) {
            const char c = at(pos + i);
            if (c < '0' || c > '9')
                return fallback;
            v = v * 10 + (c - '0');
        }
        return v;
    }
    // Decoded byte k (the pair at characters 6+2k, 7+2k), or 0 when absent.
    std::uint8_t byte(int k) const { return k >= 0 && k < decodedCount_ ? decoded_[k] : 0; }
    int decodedCount() const { return decodedCount_; }

private:
    int computeLimit() const
    {
        if (size_ < 8)
            return size_ < 6 ? size_ : 6;
        int announced = 0;
        for (int i = 2; i < 6; ++i) {
            const int h = hexValue(data_[i]);
            if (h < 0)
                return 6;
            announced = (announced << 4) | h;
        }
        const int end = 6 + announced;
        return end < size_ - 2 ? end : size_ - 2;
    }

    const char* data_ = nullptr;
    int size_ = 0;
    int limit_ = 0;
    const std::uint8_t* decoded_ = nullptr;
    int decodedCount_ = 0;
};

} // namespace qln
