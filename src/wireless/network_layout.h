#pragma once
// Where the wireless network view draws each device. Addresses follow a fixed
// tree: bits 0-7 the child number 1..25 under its parent (0 for a repeater
// itself), bits 8-10 the repeater column 1..7 (0 under the server), bits 11-15
// the repeater row's depth code 0, 1, 3, 7, 15. Every address has one slot,
// named by its kind and its address: the server "MXR_Srv", 25 children of
// the server on an ellipse around it, 35 repeaters in five rows of seven,
// and 25 children on an ellipse around each repeater.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qln::layout {

constexpr int kRows = 5;
constexpr int kColumns = 7;
constexpr int kChildren = 25;
constexpr std::array<int, kRows> kDepthCodes{0, 1, 3, 7, 15};
inline const QString kServerName = QStringLiteral("MXR_Srv");

struct Slot {
    QString name;
    std::uint16_t address = 0;
    QRectF rect;
    bool repeater = false;
    bool server = false;
    QPointF centre() const { return rect.center(); }
};

// The server's shape in the view.
QRectF serverRect();
// Every slot: the server first, then the server's children, then each
// repeater followed by its children.
std::vector<Slot> buildSlots(const QRectF& server = serverRect());

std::uint16_t repeaterAddress(int row, int column);
// Repeater or server: an address whose low byte is 0.
constexpr bool isRepeaterOrServer(std::uint16_t address)
{
    return (address & 0xFF) == 0;
}
// The slot's name of an address ("ED0001", "RT0100", "MXR_Srv"); empty when
// no slot holds it.
QString slotName(std::uint16_t address);
// The address a slot's name stands for (characters 3-4 the high byte, 5-6
// the low byte; the server 0x0000).
std::optional<std::uint16_t> addressOfSlotName(const QString& name);
// The address of the node a device hangs on in the drawing: the server for
// repeaters and the server's children, else the repeater.
std::uint16_t drawnParent(std::uint16_t address);
// The vertical offset of a repeater's line where it leaves the server, so
// that the lines of one row do not lie on each other.
int repeaterLineOffset(std::uint16_t address);

} // namespace qln::layout
