// The discovered devices as a table: rows and texts, and a view's selection
// that follows the device (by MAC) when the list is drawn again in another
// order, and goes when the device goes.
#include "network/discovery_model.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <ostream>
#include <string>
#include <vector>

using namespace qln;

namespace {

// Device `n`: MAC ...:0n, address 127.0.0.n, serial Q0000000n.
NetTrackerDevice device(int n, const QString& serial = {})
{
    NetTrackerDevice d;
    // The device number goes into the top byte and the low 40 bits stay fixed. formatMac writes
    // the lowest byte first, so n = 2 gives 0x020000_4C5102 and the text 02:51:4C:00:00:02 that
    // row 0 expects below. A number must fit in one byte for `listed` to read it back.
    d.mac = 0x0000004C5102ull | (std::uint64_t(n) << 40);
    d.macText = formatMac(d.mac);
    d.ipText = QStringLiteral("127.0.0.%1").arg(n);
    d.hostName = QStringLiteral("QUILLON:A");
    // Without a serial argument, n is padded to eight digits: n = 2 gives Q00000002.
    d.serialText = serial.isEmpty() ? QStringLiteral("Q%1").arg(n, 8, 10, QLatin1Char('0')) : serial;
    d.maskText = QStringLiteral("255.0.0.0");
    d.dhcpText = QStringLiteral("1");
    d.gatewayText = QStringLiteral("127.0.0.1");
    return d;
}

// Keeps the order of `numbers`, so each redraw case hands setDevices its list in exactly that
// order.
QList<NetTrackerDevice> devices(const std::vector<int>& numbers)
{
    QList<NetTrackerDevice> out;
    for (int n : numbers)
        out << device(n);
    return out;
}

// Reads the device numbers back row by row through MacRole, shifting the MAC down 40 bits to undo
// `device`. It stops at deviceCount, so the trailing empty row is left out.
std::vector<int> listed(const DiscoveryModel& model)
{
    std::vector<int> out;
    for (int row = 0; row < model.deviceCount(); ++row)
        out.push_back(static_cast<int>(model.data(model.index(row, 0), DiscoveryModel::MacRole).toULongLong() >> 40));
    return out;
}

TEST(DiscoveryModel, OneRowPerDeviceThenAnEmptyRow)
{
    DiscoveryModel model;
    EXPECT_EQ(model.rowCount(), 1); // nothing found: the empty row alone
    EXPECT_EQ(model.columnCount(), 7);
    const QStringList headers{QStringLiteral("Endereço IP"),    QStringLiteral("Endereço MAC"),
                              QStringLiteral("Nome (NetBios)"), QStringLiteral("Nº de Série"),
                              QStringLiteral("Máscara"),        QStringLiteral("DHCP"),
                              QStringLiteral("Gateway")};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);

    model.setDevices(devices({2, 3}));
    // Two devices make three rows: one per device in the order given, then the empty row.
    ASSERT_EQ(model.rowCount(), 3);
    const QStringList row0{QStringLiteral("127.0.0.2"), QStringLiteral("02:51:4C:00:00:02"),
                           QStringLiteral("QUILLON:A"), QStringLiteral("Q00000002"),
                           QStringLiteral("255.0.0.0"), QStringLiteral("1"),
                           QStringLiteral("127.0.0.1")};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(model.data(model.index(0, c)).toString(), row0[c]) << c;
        // Every column of the empty row shows empty text, while row 0 carries device 2's fields in
        // column order.
        EXPECT_TRUE(model.data(model.index(2, c)).toString().isEmpty()) << c;
    }
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("127.0.0.3"));
    // The empty row has no MAC and no device behind it, which is how it is told apart from a
    // device row.
    EXPECT_FALSE(model.data(model.index(2, 0), DiscoveryModel::MacRole).isValid());
    EXPECT_EQ(model.deviceAt(2), nullptr);
    EXPECT_EQ(model.rowOfAddress(QStringLiteral("127.0.0.3")), 1);
    // A row can be found by address text or by numeric MAC, and both give the device's place in
    // the list.
    EXPECT_EQ(model.rowOfMac(device(2).mac), 0);

    // New data of a listed device reaches its row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Only device 3's serial differs from the list already shown, so exactly one dataChanged is
    // expected, starting at row 1.
    model.setDevices({device(2), device(3, QStringLiteral("Q99999999"))});
    ASSERT_EQ(changed.size(), 1);
    // The first signal argument is the top-left index of the changed range.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(model.data(model.index(1, DiscoveryModel::SerialColumn)).toString(), QStringLiteral("Q99999999"));
    // The same list again changes nothing.
    model.setDevices({device(2), device(3, QStringLiteral("Q99999999"))});
    // An identical list emits no dataChanged, so the model compares fields before signalling.
    EXPECT_EQ(changed.size(), 1);
}

// Each case draws `before`, selects device `chosen`, draws `after`: the rows
// follow `after`, and the selection and the current row are on `chosen`
// wherever it went, or nowhere when it left.
struct RedrawCase {
    // Shown in failure output and, with spaces and commas replaced, used as the test name.
    const char* name;
    std::vector<int> before;
    // Must be one of `before`; the test asserts that it has a row before the redraw.
    int chosen;
    std::vector<int> after;
};

// GoogleTest calls this to print a parameter, so failures show the case name instead of raw bytes.
void PrintTo(const RedrawCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiscoveryModelRedraw : public ::testing::TestWithParam<RedrawCase> { };

TEST_P(DiscoveryModelRedraw, SelectionStaysWithTheDevice)
{
    const RedrawCase& c = GetParam();
    DiscoveryModel model;
    // Attached before any data, so it follows the model's row signals from the start.
    QItemSelectionModel selection(&model);
    // A reset would drop the selection, so the model must carry every redraw through row signals
    // and never reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setDevices(devices(c.before));
    const int chosenRow = model.rowOfMac(device(c.chosen).mac);
    ASSERT_GE(chosenRow, 0);
    // Selects the whole row and makes it current, as a view does on a click.
    selection.setCurrentIndex(model.index(chosenRow, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    model.setDevices(devices(c.after));
    EXPECT_EQ(listed(model), c.after);
    // There is one extra row because the empty row follows the devices, even when `after` is
    // empty.
    EXPECT_EQ(model.rowCount(), static_cast<int>(c.after.size()) + 1);
    EXPECT_TRUE(model.data(model.index(model.rowCount() - 1, 0)).toString().isEmpty()); // the empty row stays last
    EXPECT_EQ(resets.size(), 0);
    const QModelIndexList selected = selection.selectedRows();
    const int nowAt = model.rowOfMac(device(c.chosen).mac);
    // The device has left, so nothing may stay selected on some other row.
    if (nowAt < 0) {
        EXPECT_TRUE(selected.isEmpty());
        return;
    }
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), nowAt);
    EXPECT_EQ(selection.currentIndex().row(), nowAt);
    // The selected row must hold the chosen device's MAC, not just sit at the expected row number.
    EXPECT_EQ(model.data(selected[0], DiscoveryModel::MacRole).toULongLong(), device(c.chosen).mac);
}

// Trace of "moved, joined and left": device 3 starts on row 1. Devices 4 and 5 leave, 9 joins in
// front and 6 moves up, so device 3 must end up selected on row 2.
INSTANTIATE_TEST_SUITE_P(Orders, DiscoveryModelRedraw,
                         ::testing::Values(RedrawCase{"same", {2, 3, 4}, 3, {2, 3, 4}},
                                           RedrawCase{"reversed", {2, 3, 4}, 2, {4, 3, 2}},
                                           RedrawCase{"rotated", {2, 3, 4, 5}, 5, {5, 2, 3, 4}},
                                           RedrawCase{"new ones before it", {2, 3}, 2, {7, 3, 8, 2}},
                                           RedrawCase{"others left", {2, 3, 4, 5}, 4, {5, 4}},
                                           RedrawCase{"moved, joined and left", {2, 3, 4, 5, 6}, 3, {9, 6, 3, 2}},
                                           RedrawCase{"it left", {2, 3, 4}, 3, {4, 2}},
                                           RedrawCase{"everyone left", {2, 3}, 2, {}},
                                           RedrawCase{"all new", {2, 3}, 3, {4, 5, 6}}),
                         [](const ::testing::TestParamInfo<RedrawCase>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name) {
                                 // Parameter names may hold only letters, digits and underscores,
                                 // so "moved, joined and left" becomes moved__joined_and_left.
                                 if (ch == ' ' || ch == ',')
                                     ch = '_';
                             }
                             return name;
                         });

} // namespace
