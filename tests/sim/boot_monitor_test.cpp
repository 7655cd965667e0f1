// The simulated boot monitor on hand-made records: answers, refused groups,
// and the image it rebuilds.

#include "sim/boot_monitor.h"
#include "support/test_util.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace qln::sim {
namespace {

// Builds a record as ':' followed by raw bytes (length, address high and low, type, data) and a
// checksum that makes all bytes after ':' sum to 0 modulo 256; checksumDelta spoils it, e.g.
// record(1, 0, {}) has a body sum of 1 and a checksum of 0xFF, or 0x00 with a delta of 1.
QByteArray record(int type, int address, const QByteArray& data, int checksumDelta = 0)
{
    QByteArray body;
    body += static_cast<char>(data.size());
    body += static_cast<char>(address >> 8);
    body += static_cast<char>(address & 0xFF);
    body += static_cast<char>(type);
    body += data;
    int sum = 0;
    for (char c : body)
        sum += static_cast<std::uint8_t>(c);
    return ':' + body + static_cast<char>((0x100 - sum + checksumDelta) & 0xFF);
}

// Feeds one byte at a time, as a serial line would, and keeps only the non-empty answers, so each
// answer the monitor gives appears once in order.
QStringList feed(BootMonitor& m, const QByteArray& bytes)
{
    QStringList answers;
    for (char c : bytes) {
        const QByteArray a = m.feed(c);
        if (!a.isEmpty())
            answers << QString::fromLatin1(a);
    }
    return answers;
}

TEST(BootMonitor, AnswersGroupsAndRebuildsTheImage)
{
    const QByteArray a(128, 'a'), b(128, 'b'), c(40, 'c');
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList answers;
        QByteArray image;
    };
    // In "the second segment", the type-4 record selects segment 1, so data at address 16 lands at
    // 0x10010 and the gap before it is filled with 0xFF.
    const Case cases[] = {
        {"a whole transfer",
         record(4, 0, QByteArray(2, '\0')) + record(0, 0, a) + record(0, 128, b) + record(0, 256, c) + record(1, 0, {}),
         {"x04N", "x00N", "x01F"},
         a + b + c},
        {"a bad record refuses its group",
         record(0, 0, a) + record(0, 128, b, 1) + record(0, 0, a) + record(0, 128, b) + record(1, 0, {}),
         {"x00E", "x00N", "x01F"},
         a + b},
        {"a bad address record", record(4, 0, QByteArray(2, '\0'), 5), {"x04E"}, {}},
        {"the second segment",
         record(4, 0, QByteArray("\0\1", 2)) + record(0, 16, c) + record(1, 0, {}),
         {"x04N", "x01F"},
         QByteArray(0x10010, static_cast<char>(0xFF)) + c},
    };
    for (const Case& k : cases) {
        BootMonitor m;
        EXPECT_EQ(feed(m, k.bytes), k.answers) << k.name;
        EXPECT_TRUE(m.image() == k.image) << k.name;
    }

    // The faults: the first group refused once, then taken again.
    BootMonitor m;
    // With refuseGroup at 1, the first group is answered "x00E" although its records are sound,
    // and the resent group is accepted.
    m.refuseGroup = 1;
    EXPECT_EQ(feed(m, record(0, 0, a) + record(0, 128, b) + record(0, 0, a) + record(0, 128, b)),
              (QStringList{"x00E", "x00N"}));
    EXPECT_EQ(m.groupsRefused, 1);
    m.erase();
    EXPECT_TRUE(m.image().isEmpty());
    EXPECT_EQ(m.erases, 1);
}

} // namespace
} // namespace qln::sim
