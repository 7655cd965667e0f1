// The wireless network's refresh, device list, view layout and colours, the
// lock manager and the signal history, over the engine's table.
#include "engine_fixture.h"

#include "link/reply_view.h"
#include "wireless/network_layout.h"
#include "wireless/view_colours.h"
#include "wireless/wireless_commands.h"

#include <QSignalSpy>

namespace qln::test {
namespace {

class Network : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Refresh only acts on a connected session: the stopped-session test below shows that, on
        // a harness not marked this way, the list stays empty.
        h.session.setConnectedForTesting();
    }
    // A record stored as the engine stores it.
    void put(int index, const QByteArray& record, Ms life = 10000)
    {
        // Writes straight into the engine's device table at socket index, where refresh later
        // reads it.
        MxrDevice& d = engine->devices()[index];
        SocketRecord::decode(record, d);
        // fresh marks the socket as new for the next refresh. expiresAt, life milliseconds past
        // the hand-driven clock, is when refresh drops it; the tests advance by 10001 to pass the
        // default 10000.
        d.fresh = true;
        d.expiresAt = h.clock.nowMs() + life;
    }
    // Reads one cell of the device list as text. In these tests the rows follow socket order, and
    // column runs from 0 to DeviceListModel::kColumns - 1.
    QString cell(int row, int column) const
    {
        return net->deviceList().data(net->deviceList().index(row, column)).toString();
    }
};

TEST_F(Network, SlotsAreNamedAndPlacedByTheirAddress)
{
    struct Case {
        std::uint16_t address;
        const char* name;
        QPointF centre;
    };
    const Case cases[] = {
        {0x0000, "MXR_Srv", {310, 0}},    {0x0001, "ED0001", {217, 0}},     {0x0007, "ED0007", {304, -55}},
        {0x0100, "RT0100", {-35, 108.5}}, {0x7F00, "RT7F00", {625, 408.5}}, {0x0101, "ED0101", {-84, 108}},
        {0x0919, "ED0919", {-80, 196}},
    };
    const std::vector<layout::Slot> slots = layout::buildSlots();
    // The count is the server slot, 25 slots under it, and 35 blocks of 26. The cases show that a
    // block holds a repeater at low byte 00 and its devices up to 0x19 (0x0919), and that high
    // bytes such as 0x08 and 0x11 have no block.
    EXPECT_EQ(slots.size(), 1u + 25 + 35 * 26);
    for (const Case& c : cases) {
        EXPECT_EQ(layout::slotName(c.address), QString::fromLatin1(c.name));
        const auto it =
            std::find_if(slots.begin(), slots.end(), [&](const layout::Slot& s) { return s.address == c.address; });
        ASSERT_NE(it, slots.end()) << c.name;
        EXPECT_EQ(it->name, QString::fromLatin1(c.name));
        EXPECT_EQ(it->centre(), c.centre) << c.name;
        // Names parse back to the address they came from.
        EXPECT_EQ(layout::addressOfSlotName(it->name), c.address);
    }
    // 0x001A is one past the server's last device and 0x0200 + 26 is one past a block's last;
    // 0x0800 and 0x1100 fall in high bytes without a block. Each of them gets an empty name.
    for (std::uint16_t none : {0x001A, 0x0800, 0x0200 + 26, 0x1100})
        EXPECT_TRUE(layout::slotName(none).isEmpty()) << none;
    // A name of the wrong length yields no address.
    EXPECT_FALSE(layout::addressOfSlotName(QStringLiteral("ED01")));
    // A device inside a block is drawn under its block's repeater, while repeaters and the
    // server's own devices are drawn under the server.
    EXPECT_EQ(layout::drawnParent(0x0905), 0x0900);
    EXPECT_EQ(layout::drawnParent(0x0900), 0x0000);
    EXPECT_EQ(layout::drawnParent(0x0005), 0x0000);
}

TEST_F(Network, ColourRules)
{
    // Status letters in the order of the nozzles: 'F' wins over all, a
    // letter that blocks another keeps its place.
    const std::pair<std::vector<char>, std::uint32_t> letters[] = {
        {{'L', 'P', 'A', 'F'}, viewrgb::kGrey},
        {{'P', 'L'}, viewrgb::kBlue},
        {{'L', 'P'}, viewrgb::kBlue},
        {{'A', 'C'}, viewrgb::kDarkRed},
        {{'C', 'A'}, viewrgb::kYellow},
        {{'E', 'B'}, viewrgb::kOrange},
        {{'B', 'E'}, viewrgb::kOrange},
        {{'L', 'x'}, viewrgb::kGreen},
        {{'#'}, viewrgb::kGrey},
        {{}, viewrgb::kGrey},
    };
    // Each row lists the nozzles' letters in order. The rows show that order decides between A and
    // C but not between P and L or between E and B, that an unknown letter beside L keeps L's
    // green, and that no letter at all gives grey.
    for (const auto& [l, rgb] : letters)
        EXPECT_EQ(statusRgb(pickStatusLetter(l)), rgb) << std::string(l.begin(), l.end());
    const std::pair<int, std::uint32_t> signal[] = {
        {0, viewrgb::kRed},     {39, viewrgb::kRed},    {40, viewrgb::kYellow}, {64, viewrgb::kYellow},
        {65, viewrgb::kOrange}, {79, viewrgb::kOrange}, {80, viewrgb::kGreen},  {100, viewrgb::kGreen}};
    // Both ends of each band are checked: below 40 red, 40 to 64 yellow, 65 to 79 orange, 80 and
    // up green.
    for (const auto& [percent, rgb] : signal)
        EXPECT_EQ(signalRgb(percent), rgb) << percent;

    // A board on pump 9 serving positions 32 and 33 (nozzles 1, 2 and 3).
    MxrDevice board;
    SocketRecord::decode(socketRecord(2, 0x01, 0x90, 0x0001, 0, 2, 0x17, 9, 0b0011, 2), board);
    PositionTable& pos = h.models.positions;
    // Nozzle 4 belongs to neither position, so its letter in the status string does not count for
    // this board.
    pos.config(32).nozzle = {1, 2, 0, 0};
    pos.config(33).nozzle = {3, 0, 0, 0};
    // One letter per nozzle, nozzle 1 first. The F of nozzle 4 would otherwise win and give grey.
    h.models.nozzles.applyStatus("LPAF");
    const NozzleTable& nozzles = h.models.nozzles;
    EXPECT_EQ(deviceRgb(ViewType::Status, board, pos, nozzles), viewrgb::kYellow) << "L, P, A: 'A' (4 is not its)";
    // P, L and L on the board's nozzles give blue, as P with L does above.
    h.models.nozzles.applyStatus("PLLF");
    EXPECT_EQ(deviceRgb(ViewType::Status, board, pos, nozzles), viewrgb::kBlue);
    // Before any diagnostics reply is applied, the diagnostics view is grey.
    EXPECT_EQ(deviceRgb(ViewType::Diagnostics, board, pos, nozzles), viewrgb::kGrey);
    // After this reply the expectation ties the board's green to position 33 answering.
    pos.applyDiagnostics(ReplyView(replyFrame("1B5A" + QByteArray("R0001").repeated(33) + "r0001", false)));
    EXPECT_EQ(deviceRgb(ViewType::Diagnostics, board, pos, nozzles), viewrgb::kGreen) << "position 33 answers";
    EXPECT_EQ(deviceRgb(ViewType::Lock, board, pos, nozzles), viewrgb::kYellow);
    // The board's 60 % lies in the 40 to 64 band, so it shows yellow.
    EXPECT_EQ(deviceRgb(ViewType::Signal, board, pos, nozzles), viewrgb::kYellow) << "60 %";
    EXPECT_EQ(deviceRgb(ViewType::Kinds, board, pos, nozzles), viewrgb::kDevice);
    MxrDevice repeater;
    // Kind 0x04 is a repeater in these records, and it keeps the repeater colour in every view
    // tried.
    SocketRecord::decode(socketRecord(3, 0x04, 0x90, 0x0100, 0, 3), repeater);
    for (ViewType t : {ViewType::Kinds, ViewType::Diagnostics, ViewType::Status})
        EXPECT_EQ(deviceRgb(t, repeater, pos, nozzles), viewrgb::kRepeater) << "no pump to speak of";
}

TEST_F(Network, RefreshWritesTheListPanelsAndSlots)
{
    // deviceDrawn carries a socket index and slotHidden a slot address, as the checks on last()
    // below show.
    QSignalSpy drawn(net.get(), &WirelessNetwork::deviceDrawn);
    QSignalSpy hidden(net.get(), &WirelessNetwork::slotHidden);
    // A board under the server, a repeater, then a board and a terminal under the repeater; the
    // other sockets stay empty.
    put(2, socketRecord(2, 0x01, 0xC5, 0x0001, 0x0000, 0x42, 0x17, 9, 0b0011));
    put(4, socketRecord(4, 0x04, 0xE0, 0x0100, 0x0000, 0x43, 0x18));
    put(7, socketRecord(7, 0x01, 0x30, 0x0101, 0x0100, 0x44, 0x15, 13, 0b0001));
    put(8, socketRecord(8, 0x10, 0x30, 0x0102, 0x0100, 0x45, 0x13));
    net->refresh();
    // There is one row per stored socket, in socket order: 2, 4, 7 and 8.
    ASSERT_EQ(net->deviceList().rowCount(), 4);
    // Row 0 in column order. The version byte 0x17 reads 1.7, and slot bits 0b0011 mark the first
    // two slots.
    const QStringList board{"KTB CPU MASTER",          "80%", "0001", "0000",
                            "02:5A:3C:11:E0:00:00:42", "1.7", "9",    "da bomba:  V V _ _ ",
                            "2.1  2.2  _._  _._  "};
    for (int c = 0; c < DeviceListModel::kColumns; ++c)
        EXPECT_EQ(cell(0, c), board[c]) << c;
    EXPECT_EQ(cell(1, 0), QStringLiteral("Repetidor"));
    EXPECT_EQ(cell(1, 6), QStringLiteral("-"));
    // Version 0x15 is below 1.6, so the name lacks MASTER.
    EXPECT_EQ(cell(2, 0), QStringLiteral("KTB CPU")) << "a board before 1.6";
    EXPECT_EQ(cell(2, 7), QStringLiteral("? ? ? ?")) << "pump 13";
    EXPECT_EQ(cell(3, 0), QStringLiteral("Terminal"));
    // Each of the four new sockets is drawn once.
    EXPECT_EQ(drawn.size(), 4);

    // Pump 9's wireless slots 1 and 2 are positions 32 and 33; pump 13 has
    // no panel.
    for (int p : {32, 33}) {
        EXPECT_EQ(h.models.positions.diagnostics(p).mac, QStringLiteral("02:5A:3C:11:E0:00:00:42"));
        EXPECT_EQ(h.models.positions.config(p).deviceIndex, 2);
        EXPECT_EQ(net->positionLink(p).hint, QStringLiteral("IP: 0001  Versão:1.7"));
        EXPECT_EQ(net->positionLink(p).detectorHint, QStringLiteral("Versão do Detector: 1.2"));
    }
    EXPECT_EQ(net->positionLink(34).deviceIndex, -1);
    int linked = 0;
    for (int p = 0; p < PositionTable::kPositions; ++p)
        linked += net->positionLink(p).deviceIndex >= 0 ? 1 : 0;
    // Only the two panels of pump 9 are linked. Pump 13 has none, and every other position keeps
    // -1.
    EXPECT_EQ(linked, 2);

    // Nothing new: nothing drawn again.
    net->refresh();
    EXPECT_EQ(drawn.size(), 4);

    // Re-parented: the device leaves its old slot for the new one.
    put(2, socketRecord(2, 0x01, 0xC5, 0x0103, 0x0100, 0x42, 0x17, 9, 0b0011));
    net->refresh();
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(hidden.last()[0].toInt(), 0x0001);
    EXPECT_EQ(drawn.last()[0].toInt(), 2);
    EXPECT_EQ(cell(0, 2), QStringLiteral("0103"));

    // An empty socket: its slot and row go.
    engine->devices()[8].kind = 0;
    net->refresh();
    EXPECT_EQ(hidden.last()[0].toInt(), 0x0102);
    EXPECT_EQ(net->deviceList().rowCount(), 3);

    // Not heard of again: dropped from the view, the list and the panels.
    QSignalSpy dropped(net.get(), &WirelessNetwork::deviceDropped);
    // This passes the 10000 ms life of every put. Only socket 4 is stored again, so sockets 2 and
    // 7 expire, which makes two drops.
    h.clock.advance(10001);
    put(4, socketRecord(4, 0x04, 0xE0, 0x0100, 0x0000, 0x43, 0x18));
    net->refresh();
    EXPECT_EQ(dropped.size(), 2);
    EXPECT_EQ(net->deviceList().rowCount(), 1);
    EXPECT_EQ(net->deviceList().deviceIndexAt(0), 4);
    // Position 32's panel is reset: the MAC label goes back to its bare prefix, the link to -1 and
    // the config's deviceIndex to 0xFF.
    EXPECT_EQ(h.models.positions.diagnostics(32).mac, QStringLiteral("Mac: "));
    EXPECT_EQ(net->positionLink(32).deviceIndex, -1);
    EXPECT_EQ(h.models.positions.config(32).deviceIndex, 0xFF);
}

TEST_F(Network, NoRefreshWhileTheSessionIsStopped)
{
    // This harness's session is never marked connected, so a fresh device in the table still
    // leaves the list empty.
    SessionHarness idle;
    WirelessNetwork stopped(idle.session, idle.models);
    MxrDevice& d = stopped.engine().devices()[1];
    SocketRecord::decode(socketRecord(1, 0x01, 0xC5, 0x0001, 0, 1), d);
    d.fresh = true;
    stopped.refresh();
    EXPECT_EQ(stopped.deviceList().rowCount(), 0);
}

// Locking a repeater takes the devices that share its high byte, in the
// list's order; the engine locks them one a second, the last pushed first.
TEST_F(Network, LockingARepeaterLocksItsBranchInReverseOrder)
{
    // Repeater 0x0100 with devices 0x0101 and 0x0105. Device 0x0001 under the server and repeater
    // 0x0200 are branches the repeater's lock must not take.
    put(1, socketRecord(1, 0x04, 0xE0, 0x0100, 0x0000, 1));
    put(2, socketRecord(2, 0x01, 0xE0, 0x0101, 0x0100, 2));
    put(4, socketRecord(4, 0x01, 0xE0, 0x0105, 0x0100, 4));
    put(6, socketRecord(6, 0x01, 0xE0, 0x0001, 0x0000, 6));
    put(7, socketRecord(7, 0x04, 0xE0, 0x0200, 0x0000, 7));
    net->refresh();

    // lockFrom returns how many addresses it queued.
    EXPECT_EQ(net->lockFrom(0x0105, 1), 1) << "a device: only itself";
    engine->clearMoves();
    EXPECT_EQ(net->lockFrom(0x0000, 1), 1) << "the server: the devices under it";
    // Each move is an address as (high byte, low byte). From the server the one move is 0x0001;
    // the repeaters 0x0100 and 0x0200 are left out.
    EXPECT_EQ(engine->moves().back(), (std::pair<std::uint8_t, std::uint8_t>{0x00, 0x01}));
    engine->clearMoves();
    // Three addresses are queued: the repeater plus 0x0101 and 0x0105.
    ASSERT_EQ(net->lockFrom(0x0100, 2), 3);
    EXPECT_TRUE(engine->movePending());

    // Identify, header and one record bring the engine's step loop to the move step.
    identifyAs("1.7");
    header(1);
    step();
    step();
    answer(0x20, 0x03, socketRecord(1, 0x04, 0xE0, 0x0100, 0x0000, 1));
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kMove);
    QList<QByteArray> moves;
    // Steps until no move is left, at most 20 times, keeping each request sent. Each turn advances
    // 1001 ms because moves go out one a second.
    for (int guard = 0; guard < 20 && engine->movePending(); ++guard) {
        const std::size_t before = h.requests.size();
        step();
        if (h.requests.size() > before)
            moves << last();
        h.clock.advance(1001);
    }
    // Semi-locking: the repeater itself gets mode 2, its devices mode 0.
    EXPECT_EQ(moves, (QList<QByteArray>{"235C10140605F3AF010500", "235C10140605F3AF010100", "235C10140605F3AF010002"}));
    EXPECT_EQ(engine->currentStep(), MxrEngine::kNextSocket) << "the interrupted reading goes on";
    EXPECT_EQ(MxrEngine::moveModeByte(1, 0x05), 1);
}

TEST_F(Network, SignalHistoryKeepsTheLastMinutesByMac)
{
    SignalHistory history;
    const QString mac = QStringLiteral("02:5A:3C:11:E0:00:00:01");
    history.add(mac, 1000, 12, 9);
    // The lower-case MAC lands on the same device, since 13 is among the samples read with the
    // upper-case one.
    history.add(mac.toLower(), 61000, 13, 10);
    history.add(mac, 1000 + SignalHistory::kSpanMs + 5000, 14, 11);
    // At this time the reading at 1000 is older than kSpanMs and falls out.
    const auto s = history.samples(mac, 1000 + SignalHistory::kSpanMs + 5000);
    ASSERT_EQ(s.size(), 2u) << "the first reading is older than the span";
    EXPECT_EQ(s.front().force, 13);
    EXPECT_EQ(s.back().quality, 11);
    // An unknown MAC yields no samples.
    EXPECT_TRUE(history.samples(QStringLiteral("02:5A:3C:11:E0:00:00:02"), 0).empty());
    // An outage ends the stretch at the last reading before it, and only there.
    history.markGap();
    history.add(mac, 1000 + SignalHistory::kSpanMs + 90000, 9, 9);
    const auto after = history.samples(mac, 1000 + SignalHistory::kSpanMs + 90000);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[0].gapAfter);
    EXPECT_FALSE(after[1].gapAfter);
    // Ten more MACs than kMaxDevices are added, yet the number of devices tracked stays at
    // kMaxDevices.
    for (int i = 0; i < SignalHistory::kMaxDevices + 10; ++i)
        history.add(QString::number(i), static_cast<Ms>(2000 + i), 1, 1);
    EXPECT_EQ(history.devices(), SignalHistory::kMaxDevices);

    // The engine's records feed it as they arrive.
    identifyAs("1.7");
    header(1);
    step();
    step();
    // Signal byte 0xA7 gives force 10 and quality 7, one per nibble, as 0x50 gives 5 and 0 in the
    // window tests.
    answer(0x20, 0x03, socketRecord(0, 0x01, 0xA7, 0x0001, 0, 9));
    step();
    // The record's MAC ends in its index, 9, so its samples are read under that MAC.
    const auto fed = net->history().samples(QStringLiteral("02:5A:3C:11:E0:00:00:09"), h.clock.nowMs());
    ASSERT_EQ(fed.size(), 1u);
    EXPECT_EQ(fed.front().force, 10);
    EXPECT_EQ(fed.front().quality, 7);
}

TEST_F(Network, ServerCommandBytes)
{
    std::array<std::uint8_t, 8> mac{1, 2, 3, 4, 5, 6, 7, 8};
    // Each command is compared byte for byte as upper-case hex.
    EXPECT_EQ(servercmd::reparent(5, 0x0103, 0x0900, mac).toHex().toUpper(), "FF1005EF5002030100090807060504030201");
    EXPECT_EQ(servercmd::moveToNetwork(5, 3).toHex().toUpper(), "FF0505ED430404");
    EXPECT_EQ(servercmd::moveToNetwork(5, -1).toHex().toUpper(), "FF0505ED430410");
    EXPECT_EQ(servercmd::manualFrequency(0).toHex().toUpper(), "02010D");
    EXPECT_EQ(servercmd::manualFrequency(11).toHex().toUpper(), "020118");
    EXPECT_EQ(servercmd::softReset(0, 5).toHex().toUpper(), "140A09F3B00300000000DAC5");
    EXPECT_EQ(servercmd::softReset(1, 15).toHex().toUpper(), "140A09F3B00200000000DACF");
    // networkDigit takes a DAC name with one hex digit in either case. It rejects short, non-hex,
    // too long, wrong-prefix and empty names.
    EXPECT_EQ(servercmd::networkDigit(QStringLiteral("dacb")), 11);
    for (const char* bad : {"DAC", "DACG", "DAC10", "XAC1", ""})
        EXPECT_FALSE(servercmd::networkDigit(QString::fromLatin1(bad))) << bad;
}

} // namespace
} // namespace qln::test
