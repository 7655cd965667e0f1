/*
 * Computes where each address of the wireless tree is drawn, and converts between addresses and
 * slot names. buildSlots lays out fixed positions: the server, its 25 children on an ellipse, then
 * a 5 x 7 grid of repeaters, each followed by its 25 children on a smaller ellipse. Every
 * non-server slot takes its name from slotName, which first checks the address against the tree's
 * bit layout. addressOfSlotName reverses that naming by reading the hex digits after the prefix.
 * drawnParent and repeaterLineOffset give the scene what it needs to draw each dotted line.
 */
#include "wireless/network_layout.h"

#include "platform/text_rules.h"
#include "wireless/mxr_device.h"

#include <cmath>
#include <numbers>

namespace qln::layout {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Truncating the centre first puts every ring on whole-pixel centres; e.g. centre (217.9, 55.8) at
// 10 x 10 gives the rectangle from (212, 50).
QRectF around(double cx, double cy, double w, double h)
{
    // Centres are whole pixels, as the drawing places them.
    const double x = std::trunc(cx), y = std::trunc(cy);
    return QRectF(x - w / 2, y - h / 2, w, h);
}

bool validAddress(std::uint16_t address)
{
    if (address == 0)
        return true;
    const int low = address & 0xFF;
    const int column = (address >> 8) & 0x07;
    const int depth = address >> 11;
    // Column 0 means a child of the server, which needs depth 0 and a child number 1..25; any
    // other column needs a depth from kDepthCodes and a low byte up to 25, where 0 is the repeater
    // itself.
    if (column == 0)
        return depth == 0 && low >= 1 && low <= kChildren;
    bool rowKnown = false;
    for (int code : kDepthCodes)
        rowKnown = rowKnown || code == depth;
    return rowKnown && low <= kChildren;
}

} // namespace

QRectF serverRect()
{
    return QRectF(280, -18, 60, 36);
}

std::uint16_t repeaterAddress(int row, int column)
{
    // e.g. row 2, column 0: depth code 3, so 1 * 256 + 3 * 2048 = 0x1900.
    return static_cast<std::uint16_t>((column + 1) * 256 + kDepthCodes[static_cast<std::size_t>(row)] * 2048);
}

std::vector<Slot> buildSlots(const QRectF& server)
{
    std::vector<Slot> slots;
    // 1 server + 25 children + 35 repeaters with 25 children each = 936 slots.
    slots.reserve(1 + kChildren + kRows * kColumns * (1 + kChildren));
    slots.push_back({kServerName, 0, server, false, true});
    const QPointF sc = server.center();
    for (int i = 0; i < kChildren; ++i) {
        // 25 steps of 14.4 degrees close the whole ellipse; i = 0 lies left of the server, 93 px
        // out (1.55 x 60).
        const double a = 14.4 * i * kDegree;
        const auto address = static_cast<std::uint16_t>(i + 1);
        slots.push_back({slotName(address), address,
                         around(sc.x() - std::cos(a) * 1.55 * server.width(),
                                sc.y() - std::sin(a) * 1.55 * server.height(), 10, 10),
                         false, false});
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint16_t rep = repeaterAddress(r, c);
            // With the server's left edge at 280, columns start at x -50 and step 110; rows start
            // at y 100 and step 75.
            const QRectF rr(c * 110 + (server.left() - 360) + 30, r * 75 + 100, 30, 17);
            slots.push_back({slotName(rep), rep, rr, true, false});
            const QPointF rc = rr.center();
            for (int k = 0; k < kChildren; ++k) {
                // 14-degree steps cover only 0..336 degrees, so this ellipse is not a full turn.
                const double a = 14.0 * k * kDegree;
                const auto address = static_cast<std::uint16_t>(rep + k + 1);
                slots.push_back({slotName(address), address,
                                 around(rc.x() - std::cos(a) * 1.65 * rr.width(),
                                        rc.y() - std::sin(a) * 1.85 * rr.height(), 10, 10),
                                 false, false});
            }
        }
    }
    return slots;
}

QString slotName(std::uint16_t address)
{
    if (address == 0)
        return kServerName;
    if (!validAddress(address))
        return {};
    return (isRepeaterOrServer(address) ? QStringLiteral("RT") : QStringLiteral("ED")) + addressText(address);
}

std::optional<std::uint16_t> addressOfSlotName(const QString& name)
{
    if (name == kServerName)
        return std::uint16_t{0};
    if (name.size() != 6)
        return std::nullopt;
    int value = 0;
    // Reads the four hex digits after the two-letter prefix, e.g. "RT1900" gives 0x1900; any
    // non-hex character gives nullopt.
    for (int i = 2; i < 6; ++i) {
        const int d = hexValue(name[i]);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t drawnParent(std::uint16_t address)
{
    if (isRepeaterOrServer(address))
        return 0;
    // Clearing the child number gives the repeater, e.g. 0x1905 gives 0x1900; a server's child has
    // high byte 0, which is the server.
    return static_cast<std::uint16_t>(address & 0xFF00);
}

int repeaterLineOffset(std::uint16_t address)
{
    // Bit 0x0400 is set for columns 4..7, and column 4 is taken first, so offsets run 0, 4, 8 for
    // columns 1-3 and 8, 4, 0 for columns 5-7.
    const int column = (address >> 8) & 0x07;
    if (column == 4)
        return 0;
    if (address & 0x0400)
        return 4 * (7 - column);
    return 4 * (column - 1);
}

} // namespace qln::layout
