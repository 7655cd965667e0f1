// The wireless server behind the simulated concentrator's tunnel: its
// answers read back from the reply frames, and its network changed by the
// console's commands.
#include "sim/responder.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

using namespace qln::sim;
using namespace qln::sim::test;

namespace {

struct Message {
    int kind = -1, command = -1;
    QByteArray data;
};

// The server messages in the reply frames of one answer, checksums checked.
std::vector<Message> messages(const QByteArray& answer)
{
    std::vector<Message> out;
    for (QByteArray frame : answer.split('\r')) {
        if (!frame.startsWith(">!"))
            continue;
        const QByteArray payload = QByteArray::fromHex(frame.mid(6, frame.size() - 8));
        if (payload.size() < 7 || static_cast<std::uint8_t>(payload[0]) != 0x1B
            || static_cast<std::uint8_t>(payload[1]) != 0x5F)
            continue;
        const QByteArray msg = payload.mid(2);
        std::uint8_t sum = 0;
        for (int i = 0; i + 1 < msg.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(msg[i]));
        EXPECT_EQ(sum, static_cast<std::uint8_t>(msg.back()));
        EXPECT_EQ(static_cast<std::uint8_t>(msg[0]), 0x11);
        out.push_back({static_cast<std::uint8_t>(msg[1]), static_cast<std::uint8_t>(msg[2]), msg.mid(4, msg[3])});
    }
    return out;
}

int byteOf(const QByteArray& d, int i)
{
    return i < d.size() ? static_cast<std::uint8_t>(d[i]) : -1;
}

using Wireless = SimFixture;

TEST_F(Wireless, ListsItsNetworkAsItsVersionAsks)
{
    WirelessServer& server = sim->responder().wireless();
    // A server before 1.7 pushes every record after the one-byte header.
    server.version = 0x16;
    std::vector<Message> m = messages(ask("235C10000102"));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data, "MXR_V1.6");
    m = messages(ask("235C10030101"));
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].kind, 0x21);
    EXPECT_EQ(byteOf(m[0].data, 0), 5);
    for (std::size_t i = 1; i < m.size(); ++i) {
        EXPECT_EQ(m[i].kind, 0x20);
        EXPECT_EQ(m[i].data.size(), 32);
    }

    // From 1.7: the three-byte header, and one socket per read.
    server.version = 0x25;
    m = messages(ask("235C1003030102FF"));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data.mid(3, 4).toHex().toUpper(), "DAC0FF25");
    const QByteArray board = messages(ask("235C100303010200"))[0].data;
    EXPECT_EQ(board.left(7).toHex().toUpper().mid(0, 2), "00");
    EXPECT_EQ(byteOf(board, 1), 0x01) << "a pump board";
    EXPECT_EQ(board.mid(3, 4).toHex(), "00010000") << "address 0001 under the server";
    // The small station's wireless position is 01B2: channel 2, address 2.
    EXPECT_EQ(byteOf(board, 16), 2);
    EXPECT_EQ(board.mid(17, 4).toHex(), "00010000");
    EXPECT_EQ(messages(ask("235C100303010201"))[0].data.toHex(), "0100") << "socket 1 is empty";

    // The signals drift, within their range.
    const int first = byteOf(board, 2);
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
        ask("235C1003030102FF");
        const int s = byteOf(messages(ask("235C100303010200"))[0].data, 2);
        moved = moved || s != first;
        EXPECT_GE(s >> 4, 2);
        EXPECT_GE(s & 0x0F, 2);
    }
    EXPECT_TRUE(moved);
}

TEST_F(Wireless, CommandsChangeTheNetwork)
{
    WirelessServer& server = sim->responder().wireless();
    const auto record = [&](int socket) {
        return messages(ask("235C1003030102" + QByteArray::number(socket, 16).rightJustified(2, '0')))[0].data;
    };
    // Lock the first repeater.
    EXPECT_EQ(messages(ask("235C10140605F3AF010001"))[0].kind, 0x06);
    EXPECT_EQ(byteOf(record(2), 31), 1);
    // The board under it takes the second repeater as parent.
    ask("235C10FF1005EF50020101000902000AE0113C5A02");
    ASSERT_TRUE(server.deviceAt(0x0901));
    EXPECT_EQ(record(5).mid(3, 4).toHex(), "09010900");
    // The terminal moves to network DAC4: it is no longer listed.
    ask("235C10FF0506ED430405");
    EXPECT_EQ(byteOf(messages(ask("235C1003030102FF"))[0].data, 0), 4);
    EXPECT_EQ(record(6).toHex(), "0600");
    // A board takes pump 11 with addresses 1 and 3.
    ask("235C10040B050B010001000000000004");
    EXPECT_EQ(byteOf(record(5), 16), 11);
    EXPECT_EQ(record(5).mid(17, 4).toHex(), "01000100");
    // Frequency settings: attempts, mode, then read back; a fixed channel.
    ask("235C101505FEFF171009");
    ask("235C101504FEFF1702");
    EXPECT_EQ(messages(ask("235C101503FEFF16"))[0].data.toHex(), "fe020009");
    ask("235C10020114");
    EXPECT_EQ(messages(ask("235C1003030102FF"))[0].data.mid(2, 4).toHex(), "14dac014");
    // White list, soft reset, a network id given as its digit.
    ask("235C10030201B5");
    EXPECT_TRUE(server.whiteListCleared);
    ask("235C10140A09F3B00200000000DAC0");
    EXPECT_EQ(server.softResets, 1);
    EXPECT_EQ(ask("235C10010105").mid(6, 4), "2300");
    EXPECT_EQ(station().networkId, 0xC5);
    EXPECT_EQ(messages(ask("235C1003030102FF"))[0].data.mid(3, 2).toHex().toUpper(), "DAC5");
}

} // namespace
