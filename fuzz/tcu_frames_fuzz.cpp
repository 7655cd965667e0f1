// The TCU reader's replies, cut from any bytes. Every reply handed out is a
// whole "(#" ... "$" CC ")" frame whose sum holds; the replies are the same
// whatever the read boundaries; the area never grows past its size.

#include "fuzz_support.h"

#include "platform/text_rules.h"
#include "tools/tcu_frames.h"

#include <QByteArray>
#include <QList>

using namespace qln;

namespace {

bool goodReply(const QByteArray& f)
{
    if (f.size() < 6 || !f.startsWith("(#") || !f.endsWith(')') || f.at(f.size() - 4) != '$')
        return false;
    std::uint8_t sum = 0;
    for (qsizetype i = 1; i < f.size() - 3; ++i)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(f.at(i)));
    const int hi = hexValue(f.at(f.size() - 3)), lo = hexValue(f.at(f.size() - 2));
    return hi >= 0 && lo >= 0 && sum == ((hi << 4) | lo);
}

QList<QByteArray> cut(QByteArrayView bytes, qsizetype chunk)
{
    TcuParser p;
    QList<QByteArray> out;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        p.append(bytes.sliced(at, qMin(chunk, bytes.size() - at)));
        QLN_FUZZ_CHECK(p.pending() <= TcuParser::kArea);
        while (const std::optional<QByteArray> f = p.take()) {
            QLN_FUZZ_CHECK(goodReply(*f));
            out << *f;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Beyond the area, what is kept depends on the read boundaries.
    if (size > static_cast<std::size_t>(TcuParser::kArea))
        return 0;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QList<QByteArray> whole = cut(bytes, qMax<qsizetype>(1, bytes.size()));
    QLN_FUZZ_CHECK(cut(bytes, 1) == whole);
    QLN_FUZZ_CHECK(cut(bytes, 7) == whole);
    return 0;
}
