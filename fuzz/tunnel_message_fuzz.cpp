// The wireless server's messages out of the tunnel (STX, source, kind,
// command, length, data, checksum, ETX) in any pieces, and the socket
// records among them decoded into a device entry. The first input byte picks
// the read sizes. The messages taken must not depend on the read boundaries,
// each must hold exactly the data its length announced, and a record is read
// from a buffer of exactly its size, so a read past it is caught.

#include "fuzz_support.h"

#include "wireless/mxr_device.h"
#include "wireless/tunnel_decoder.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace qln;
using qln::fuzz::keep;

namespace {

std::vector<TunnelMessage> decode(const std::uint8_t* data, std::size_t size, qln::fuzz::Reads* reads)
{
    std::vector<TunnelMessage> out;
    TunnelDecoder d;
    const auto sink = [&out](const TunnelMessage& m) { out.push_back(m); };
    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = reads ? reads->next(size - at) : size - at;
        const int used = d.feed(data + at, static_cast<int>(n), sink);
        QLN_FUZZ_CHECK(used == static_cast<int>(n));
        at += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > TunnelDecoder::kMaxBytesPerCall)
        return 0;
    qln::fuzz::Reads reads(data[0]);
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;

    const std::vector<TunnelMessage> whole = decode(bytes, n, nullptr);
    const std::vector<TunnelMessage> pieces = decode(bytes, n, &reads);
    QLN_FUZZ_CHECK(whole.size() == pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        QLN_FUZZ_CHECK(whole[i].kind == pieces[i].kind && whole[i].command == pieces[i].command);
        QLN_FUZZ_CHECK(whole[i].data == pieces[i].data);
    }
    // A message is at least STX, four header bytes, checksum and ETX.
    QLN_FUZZ_CHECK(whole.size() <= n / 7);

    for (const TunnelMessage& m : whole) {
        QLN_FUZZ_CHECK(m.data.size() <= 255);
        const auto exact = std::make_unique<char[]>(static_cast<std::size_t>(m.data.size()) + 1);
        std::copy(m.data.cbegin(), m.data.cend(), exact.get());
        const QByteArrayView record(exact.get(), m.data.size());
        MxrDevice d;
        SocketRecord::decode(record, d);
        QLN_FUZZ_CHECK(d.signalPercent >= 0 && d.signalPercent <= 100);
        QLN_FUZZ_CHECK(d.lock <= 2 && d.macText.size() == 23 && d.versionText.size() == 3);
        for (std::uint8_t f : d.nozzleFlags)
            QLN_FUZZ_CHECK(f <= 0x0F);
        keep(SocketRecord::isEmptySocket(record));
        keep(deviceKindText(d));
    }
    return 0;
}
