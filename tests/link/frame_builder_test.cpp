/*
 * Checks how the link object builds outgoing frames. beginFrame clears the receive side and opens
 * the TX area, the append calls add text, decimal or hex items while they fit, and closeFrame
 * wraps the payload in the framing of the device mode and sends it. A CapturingLink records the
 * result: last() gives the last frame sent, tx() the TX area, and sent the frames handed out. The
 * TX area holds 5000 bytes: an item that does not fit whole is dropped, and after overflow
 * closeFrame refuses to send.
 */
#include "link_fixture.h"

#include <gtest/gtest.h>

using namespace qln;
using qln::test::CapturingLink;

namespace {

// Builds and closes a frame in the default mode around one payload and returns the bytes sent.
QByteArray angle(const QByteArray& payload)
{
    CapturingLink l;
    l.hw.beginFrame();
    l.hw.appendText(payload);
    EXPECT_TRUE(l.hw.closeFrame());
    return l.last();
}

} // namespace

TEST(FrameBuilder, AngleFramesCarryLengthAndChecksum)
{
    // The frame is ">", "?", four hex length digits, the payload, then the low byte of the sum of
    // everything after ">". For "12": 63 + 3*48 + 48... that is 63 + 144 + 50 + 49 + 50 = 356 =
    // 0x164, giving "64". For the empty payload: 63 + 192 = 0xFF.
    EXPECT_EQ(angle("12"), ">?00021264");
    EXPECT_EQ(angle(""), ">?0000FF");
    EXPECT_EQ(angle("235C10FE01AA"), ">?000C235C10FE01AABE");

    const QByteArray big(4095, 'A');
    const QByteArray f = angle(big);
    // 4095 is the largest length the four hex digits must carry ("0FFF"), with 6 header bytes and
    // 2 checksum bytes around it.
    ASSERT_EQ(f.size(), 6 + 4095 + 2);
    EXPECT_EQ(f.mid(2, 4), "0FFF");
    unsigned sum = '?' + '0' + 'F' + 'F' + 'F' + 4095u * 'A';
    EXPECT_EQ(f.right(2), QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0'));
}

TEST(FrameBuilder, DecimalAndHexAppends)
{
    struct Case {
        std::uint16_t value;
        int width;
        const char* text;
    };
    // Width is a minimum filled with leading zeros: a wider value is never cut (123 at width 2
    // gives "123"), and width 0 adds no padding.
    for (const Case& c : {Case{7, 2, "07"}, Case{0, 1, "0"}, Case{123, 2, "123"}, Case{5, 9, "00005"},
                          Case{65535, 5, "65535"}, Case{42, 0, "42"}}) {
        CapturingLink l;
        l.hw.beginFrame();
        l.hw.appendDecimal(c.value, c.width);
        // mid(6) skips ">?" and the four length digits to reach the payload.
        EXPECT_EQ(l.tx().mid(6), c.text) << c.value << " width " << c.width;
    }
    CapturingLink l;
    l.hw.beginFrame();
    l.hw.appendHexByte(0xAA);
    l.hw.appendHexByte(5);
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x1B};
    l.hw.appendHexBytes(bytes, 3);
    EXPECT_EQ(l.tx().mid(6), "AA0500FF1B");
}

TEST(FrameBuilder, FullAreaDropsWholeItemsAndRefusesToSend)
{
    CapturingLink l;
    l.hw.beginFrame();
    // 6 header bytes plus 4993 payload bytes leave exactly one free byte in the 5000-byte area.
    const QByteArray fill(4999 - 6, 'x');
    l.hw.appendText(fill);
    ASSERT_EQ(l.hw.serial.txLength, 4999);
    l.hw.appendHexByte(0x12);
    // A two-byte item is dropped whole rather than split, and no overflow is flagged yet.
    EXPECT_EQ(l.hw.serial.txLength, 4999) << "a hex byte needs two free bytes";
    l.hw.appendDecimal(7, 2);
    EXPECT_EQ(l.hw.serial.txLength, 4999);
    l.hw.appendByte('y');
    EXPECT_EQ(l.hw.serial.txLength, 5000);
    // Only a byte that finds no room at all sets txOverflow.
    l.hw.appendByte('z');
    EXPECT_EQ(l.hw.serial.txLength, 5000);
    EXPECT_TRUE(l.hw.serial.txOverflow);
    EXPECT_FALSE(l.hw.closeFrame()) << "a frame that did not fit is never sent";
    EXPECT_TRUE(l.sent.empty());

    // The next frame starts clean.
    l.hw.beginFrame();
    l.hw.appendText("12");
    EXPECT_TRUE(l.hw.closeFrame());
    EXPECT_EQ(l.last(), ">?00021264");
}

TEST(FrameBuilder, AppendBytesKeepsWhatFitsAndTextStopsAtZero)
{
    CapturingLink l;
    l.hw.beginFrame();
    // Text stops at the first zero byte, so "CD" is never appended.
    l.hw.appendText(QByteArrayView("AB\0CD", 5));
    EXPECT_EQ(l.tx().mid(6), "AB");
    std::vector<std::uint8_t> many(6000, 'q');
    // appendBytes keeps the bytes that fit, here up to the 5000-byte limit, and flags the overflow
    // for the rest.
    l.hw.appendBytes(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(l.hw.serial.txLength, 5000);
    EXPECT_TRUE(l.hw.serial.txOverflow);
}

TEST(FrameBuilder, ParenthesisFrames)
{
    CapturingLink cmd(DeviceMode::ParenCommand);
    cmd.hw.beginFrame();
    cmd.hw.appendText("Ci");
    const std::uint8_t ip[] = {192, 168, 0, 10};
    cmd.hw.appendHexBytes(ip, 4);
    ASSERT_TRUE(cmd.hw.closeFrame());
    // Command frames are "(&", the payload with the IP as hex bytes, a checksum over "&" and the
    // payload, then ")".
    const unsigned sum = ('&' + 'C' + 'i' + 'C' + '0' + 'A' + '8' + '0' + '0' + '0' + 'A') & 0xFF;
    EXPECT_EQ(cmd.last(), "(&CiC0A8000A" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + ")");

    CapturingLink query(DeviceMode::ParenQuery);
    query.hw.beginFrame();
    query.hw.appendText("X");
    ASSERT_TRUE(query.hw.closeFrame());
    // Query frames use "?" in place of "&"; here the sum is 63 + 88 = 0x97.
    EXPECT_EQ(query.last(), "(?X" + QByteArray::number(('?' + 'X') & 0xFF, 16).toUpper() + ")");
}

TEST(FrameBuilder, StxFrameAndModesWithoutFraming)
{
    CapturingLink stx(DeviceMode::WirelessServer);
    stx.hw.beginFrame();
    const std::uint8_t body[] = {0x10, 0x20, 0xF0};
    stx.hw.appendBytes(body, 3);
    ASSERT_TRUE(stx.hw.closeFrame());
    // Wireless server frames are STX, the raw body, the low byte of the body's sum (0x10 + 0x20 +
    // 0xF0 = 0x120, giving 0x20), then ETX.
    EXPECT_EQ(stx.last(), QByteArray("\x02\x10\x20\xF0\x20\x03", 6));

    // Passive mode sends the payload with no framing added.
    CapturingLink passive(DeviceMode::Passive);
    passive.hw.beginFrame();
    passive.hw.appendText("raw");
    passive.hw.closeFrame();
    EXPECT_EQ(passive.last(), "raw");
}

TEST(FrameBuilder, NothingHappensWithoutTransportOrLink)
{
    CapturingLink l;
    // With no transport, the TX area has no room, appends write nothing and closeFrame fails.
    l.hw.transport = Transport::None;
    l.hw.beginFrame();
    l.hw.appendText("12");
    EXPECT_EQ(l.hw.txFreeSpace(), 0);
    EXPECT_FALSE(l.hw.closeFrame());
    EXPECT_EQ(l.hw.serial.txLength, 0);

    l.hw.transport = Transport::Serial;
    // With a serial transport whose port is closed, the frame is still built but not sent.
    l.hw.serialOpen = false;
    l.hw.beginFrame();
    l.hw.appendText("12");
    l.hw.closeFrame();
    EXPECT_TRUE(l.sent.empty());
    EXPECT_EQ(l.tx(), ">?00021264") << "the frame stays in the TX area";
}

TEST(FrameBuilder, TunnelCommandsArmTheTunnelWait)
{
    CapturingLink l;
    // "0B" leaves the tunnel's reply flag as it was, while the two payloads in the loop clear it
    // so a tunnel reply is awaited.
    l.hw.tunnel.setFlag(LinkBuffer::kReplyComplete, true);
    l.hw.beginFrame();
    l.hw.appendText("0B");
    l.hw.closeFrame();
    EXPECT_TRUE(l.hw.tunnel.replyComplete());
    for (const char* p : {"235C1001", "1B5F00"}) {
        l.hw.tunnel.setFlag(LinkBuffer::kReplyComplete, true);
        l.hw.beginFrame();
        l.hw.appendText(p);
        l.hw.closeFrame();
        EXPECT_FALSE(l.hw.tunnel.replyComplete()) << p;
    }
}

TEST(FrameBuilder, BeginFrameEmptiesReceiveArea)
{
    CapturingLink l;
    // Receive counters and the reply flag are set as if a reply were half read; beginFrame must
    // reset all of them.
    l.hw.serial.rxCount = 40;
    l.hw.serial.parsePos = 12;
    l.hw.serial.decodedCount = 3;
    l.hw.serial.setFlag(LinkBuffer::kReplyComplete, true);
    l.hw.beginFrame();
    EXPECT_EQ(l.hw.serial.rxCount, 0);
    EXPECT_EQ(l.hw.serial.parsePos, 0);
    EXPECT_EQ(l.hw.serial.decodedCount, 0);
    EXPECT_FALSE(l.hw.serial.replyComplete());
}
