// A datagram on the discovery port, read the way the tracker reads it, with
// every reading applied whatever its first bytes: the classification, the
// command result and its texts, the description lines and the device they
// describe, with the sort keys of its name and serial.

#include "fuzz_support.h"

#include "network/net_datagrams.h"
#include "platform/text_rules.h"

#include <QByteArrayView>
#include <QStringList>

using namespace qln;
using qln::fuzz::keep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Longer datagrams are dropped unread.
    if (size > static_cast<std::size_t>(discovery::kMaxDatagram))
        return 0;
    const QByteArrayView datagram(data, static_cast<qsizetype>(size));

    const discovery::DatagramKind kind = discovery::classify(datagram);
    if (const auto result = discovery::parseCommandResult(datagram)) {
        QLN_FUZZ_CHECK(kind == discovery::DatagramKind::CommandResult);
        QLN_FUZZ_CHECK(!discovery::commandResultText(*result).isEmpty());
        QLN_FUZZ_CHECK(result->mac <= 0xFFFFFFFFFFFFull);
        keep(discovery::commandResultColour(*result));
    }

    const QStringList lines = discovery::descriptionLines(datagram);
    for (const QString& line : lines) {
        QLN_FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        keep(hostKeyOf(line));
        QLN_FUZZ_CHECK(serialNumberOf(line) <= 99999999u);
    }
    // The tracker wants eight lines and a MAC; the fields are read from
    // fewer lines too.
    const std::uint64_t mac = parseMac(lines.value(1)).value_or(0);
    NetTrackerDevice device;
    const Ipv4Octets sender{127, 0, 0, 5};
    fillDevice(device, lines, sender, mac);
    QLN_FUZZ_CHECK(device.sameListing(device));
    QLN_FUZZ_CHECK(device.mac == mac && device.ip == sender);
    QLN_FUZZ_CHECK(device.hostName == lines.value(0) && device.macText == lines.value(1));
    return 0;
}
