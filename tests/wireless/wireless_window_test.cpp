// The wireless window: on the hand-driven clock with a table filled by hand
// (drawing, colours, hovering, refusals, the lock manager), then end to end
// against the simulated concentrator's wireless server (the network appears,
// a device is moved and locked), and a picture of it for a person to look at.

#include "app/headless_console.h"
#include "sim/simulator.h"
#include "support/test_util.h"
#include "ui/live_window_fixture.h"
#include "ui/main/message_window.h"
#include "ui/window_fixture.h"
#include "wireless/signal_chart.h"
#include "wireless/wireless_commands.h"
#include "wireless/wireless_window.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace qln;

namespace {

// Builds a raw socket record byte by byte: index, kind and signal; address and parent as high then
// low byte; an 8-byte MAC ending in macTail; version and pump; one byte per slot bit 0 to 3; then
// fixed bytes with lock last. Each value is cut to a char.
QByteArray record(int index, int kind, int signal, int address, int parent, int macTail, int version = 0x17,
                  int pump = 0, int slots = 0, int lock = 0)
{
    QByteArray r;
    for (int v : {index, kind, signal, address >> 8, address & 0xFF, parent >> 8, parent & 0xFF, 0x02, 0x5A, 0x3C, 0x11,
                  0xE0, 0x00, 0x00, macTail, version, pump})
        r += static_cast<char>(v);
    // Slot byte n is 1 when bit n of slots is set, so 0b0011 marks the first two slots.
    for (int n = 0; n < 4; ++n)
        r += static_cast<char>((slots >> n) & 1);
    for (int v : {4, 0x21, 0, 0, 0, 3, 0x12, 0, 0, 0, lock})
        r += static_cast<char>(v);
    return r;
}

// Returns the first visible top-level QMessageBox with exactly this title, or nullptr when none is
// shown.
QMessageBox* visibleBox(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// A window fixture with no live link. The wireless window comes from the main window, every status
// text the session emits is collected in said, and the table is filled by hand.
struct Offline : test::WindowFixture {
    WirelessWindow* window = nullptr;
    WirelessNetwork* net = nullptr;
    QStringList said;

    bool start()
    {
        // A false return makes the caller's QVERIFY stop the test.
        if (!open())
            return false;
        net = &win->wireless();
        window = &win->child<WirelessWindow>();
        // Only the text of each status message is kept; the other arguments are dropped.
        QObject::connect(&core->session(), &Session::statusMessage,
                         [this](const QString& t, quint32, int, int) { said << t; });
        window->show();
        // start succeeds only once the window is exposed, so the drawing and the view geometry
        // below are real.
        return QTest::qWaitForWindowExposed(window);
    }
    // Like the engine tests' helper, but with a fixed life of 10000 ms on the fixture clock.
    void put(int index, const QByteArray& r)
    {
        MxrDevice& d = net->engine().devices()[index];
        SocketRecord::decode(r, d);
        d.fresh = true;
        d.expiresAt = clock->nowMs() + 10000;
    }
    // The network of the tests: a board under the server, a repeater with a
    // board and a terminal.
    void fill()
    {
        // Board 0x0001 is on pump 9 with two slots and lock 1; repeater 0x0100 has lock 0; board
        // 0x0101 is on pump 10 with lock 2; terminal 0x0102. Sockets 1 and 4 stay empty.
        put(0, record(0, 0x01, 0xF0, 0x0001, 0x0000, 0x01, 0x17, 9, 0b0011, 1));
        put(2, record(2, 0x04, 0xE0, 0x0100, 0x0000, 0x02, 0x18));
        put(3, record(3, 0x01, 0x50, 0x0101, 0x0100, 0x03, 0x13, 10, 0b0001, 2));
        put(5, record(5, 0x10, 0x30, 0x0102, 0x0100, 0x05, 0x13));
        net->refresh();
    }
};

} // namespace

// Each private slot is one test case, run in turn by QTEST_MAIN.
class WirelessWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensFromTheToolBarAndDrawsTheListedDevices()
    {
        Offline fx;
        QVERIFY(fx.start());
        // The window is registered under its form name, and it shares the session's wireless
        // engine with the network.
        QCOMPARE(fx.window->windowTitle(), QStringLiteral("Configurações Wireless"));
        QCOMPARE(fx.win->windows().find(QStringLiteral("Form_RedeWireless")), fx.window);
        QCOMPARE(&fx.core->session().wireless(), static_cast<WirelessEngine*>(&fx.net->engine()));
        // Hidden first, the window is reopened by the Tb_Wireless tool-bar action, which the
        // ConnectedCertificate menu state enables.
        fx.window->hide();
        fx.win->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        QAction* button = fx.win->action(QStringLiteral("Tb_Wireless"));
        QVERIFY(button->isEnabled());
        button->trigger();
        QVERIFY(fx.window->isVisible());

        NetworkScene& scene = *fx.window->scene();
        // Before any record only the server is drawn.
        QVERIFY(scene.server()->isVisible());
        QVERIFY(!scene.slot(0x0001)->isVisible());
        fx.fill();
        for (std::uint16_t a : {0x0001, 0x0100, 0x0101, 0x0102})
            QVERIFY2(scene.slot(a)->isVisible(), qPrintable(layout::slotName(a)));
        QVERIFY(scene.lineOf(0x0101)->isVisible());
        // In the first view the board is drawn green and the repeater purple.
        QCOMPARE(scene.slot(0x0001)->fill(), QColor(0, 128, 0));
        QCOMPARE(scene.slot(0x0100)->fill(), QColor(128, 0, 128));
        // The count shows the four listed devices; the server is not counted.
        QCOMPARE(fx.window->findChild<QLabel*>(QStringLiteral("Lbl_Devices"))->text(), QStringLiteral("4"));

        // By lock state, then by signal.
        fx.window->setViewType(ViewType::Lock);
        // Lock 1 draws red, lock 2 yellow and lock 0 green.
        QCOMPARE(scene.slot(0x0001)->fill(), QColor(255, 0, 0));
        QCOMPARE(scene.slot(0x0101)->fill(), QColor(255, 255, 0));
        QCOMPARE(scene.slot(0x0100)->fill(), QColor(0, 128, 0));
        // The legend of the lock view holds six labels.
        QCOMPARE(fx.window->findChild<QWidget*>(QStringLiteral("Pnl_Legenda"))->findChildren<QLabel*>().size(), 6);
        // Combo index 1 selects the Signal view.
        fx.window->findChild<QComboBox*>(QStringLiteral("CB_WiTypes"))->setCurrentIndex(1);
        QCOMPARE(fx.window->viewType(), ViewType::Signal);
        QCOMPARE(scene.slot(0x0101)->fill(), QColor(255, 0, 0)); // 5 of 15: 34 %
        // Signal 0xF0 is force 15 of 15, which is green.
        QCOMPARE(scene.slot(0x0001)->fill(), QColor(0, 128, 0));

        // A device that expires leaves the drawing.
        fx.clock->advance(10001);
        fx.put(2, record(2, 0x04, 0xE0, 0x0100, 0x0000, 0x02, 0x18));
        fx.net->refresh();
        QVERIFY(!scene.slot(0x0001)->isVisible());
        QVERIFY(!scene.lineOf(0x0001)->isVisible());
        QVERIFY(scene.slot(0x0100)->isVisible());
        fx.close();
    }

    void hoveringShowsTheDeviceAndItsHistory()
    {
        Offline fx;
        QVERIFY(fx.start());
        fx.fill();
        WirelessWindow& w = *fx.window;
        const auto text = [&](const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        // showInfo takes a slot name, fills the info labels and points the chart at that slot.
        w.showInfo(QStringLiteral("ED0101"));
        QCOMPARE(text("Lbl_InfoTipo"), QStringLiteral("Cliente"));
        QCOMPARE(text("Lbl_InfoEndereco"), QStringLiteral("0101"));
        QCOMPARE(text("Lbl_InfoMac"), QStringLiteral("02:5A:3C:11:E0:00:00:03"));
        QCOMPARE(text("Lbl_InfoVersao"), QStringLiteral("1.3"));
        auto* force = w.findChild<QProgressBar*>(QStringLiteral("PB_Force"));
        auto* quality = w.findChild<QProgressBar*>(QStringLiteral("PB_Quality"));
        // Signal 0x50 gives force 5, shown as 33 % of 15, and quality 0.
        QCOMPARE(force->value(), 5);
        QCOMPARE(force->toolTip(), QStringLiteral("Força: 33%"));
        QCOMPARE(quality->toolTip(), QStringLiteral("Qualidade: 0%"));
        QCOMPARE(w.chartedSlot(), QStringLiteral("ED0101"));

        // RT0900 holds no device: the type comes from the name, and the MAC and signal show
        // dashes.
        w.showInfo(QStringLiteral("RT0900"));
        QCOMPARE(text("Lbl_InfoTipo"), QStringLiteral("Repetidor"));
        QCOMPARE(text("Lbl_InfoMac"), QStringLiteral("—"));
        QCOMPARE(force->toolTip(), QStringLiteral("Força: — (ainda não lida)"));
        // The server's slot shows address 0000 and the text from serverMacText.
        w.showInfo(QStringLiteral("MXR_Srv"));
        QCOMPARE(text("Lbl_InfoTipo"), QStringLiteral("Servidor"));
        QCOMPARE(text("Lbl_InfoEndereco"), QStringLiteral("0000"));
        QCOMPARE(text("Lbl_InfoMac"), servercmd::serverMacText());

        // The mouse over the view says what lies under it.
        NetworkView& view = *w.view();
        // A fixed size and a short wait let the view fit the scene before any geometry is checked.
        view.resize(800, 500);
        QTest::qWait(20);
        // Every device carries its address; the devices present fill the view
        // (the empty slots of the tree do not shrink them).
        QCOMPARE(w.scene()->labelOf(0x0101)->text(), QStringLiteral("0101"));
        QVERIFY(w.scene()->labelOf(0x0101)->isVisible());
        // 0x0103 has a label item though no device sits there; it stays hidden.
        QVERIFY(w.scene()->labelOf(0x0103));
        QVERIFY(!w.scene()->labelOf(0x0103)->isVisible());
        // Mapped to the viewport, the shown rectangle fits inside it and covers more than 60 % of
        // its width or height.
        const QRect shown = view.mapFromScene(w.scene()->shownRect()).boundingRect();
        QVERIFY(view.viewport()->rect().contains(shown));
        QVERIFY2(shown.width() > view.viewport()->width() * 0.6 || shown.height() > view.viewport()->height() * 0.6,
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
        // The drawing and the chart follow a dark desktop.
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        // The window's palette reaches the scene background (Base), the labels (Text) and the
        // chart background.
        w.setPalette(dark);
        QCOMPARE(w.scene()->backgroundBrush().color(), QColor(30, 30, 30));
        QCOMPARE(w.scene()->labelOf(0x0101)->brush().color(), QColor(230, 230, 230));
        QCOMPARE(w.chart()->chart()->backgroundBrush().color(), QColor(30, 30, 30));
        QCOMPARE(w.chart()->timeAxis()->format(), QStringLiteral("HH:mm:ss"));
        // The default palette is restored before the mouse part.
        w.setPalette(QPalette());
        // The centre of repeater 0x0100's slot, in viewport coordinates.
        const QPoint over = view.mapFromScene(w.scene()->slot(0x0100)->rect().center());
        // The platform of the tests moves no cursor: the move is sent as the
        // viewport receives it.
        QMouseEvent move(QEvent::MouseMove, over, view.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        // QTRY waits until the hover handling writes 0100 into the address label.
        QTRY_COMPARE(text("Lbl_InfoEndereco"), QStringLiteral("0100"));
        // The chart follows the device clicked last when nothing is hovered,
        // with the readings the records brought.
        WirelessNetwork& net = *fx.net;
        // Three records 20 s apart, with signal 0x50, 0x60 and 0x70. Emitting deviceStored by hand
        // feeds the history, which gives three points in one stretch.
        for (int i = 0; i < 3; ++i) {
            fx.clock->advance(20000);
            fx.put(3, record(3, 0x01, 0x50 + 0x10 * i, 0x0101, 0x0100, 0x03, 0x13, 10, 0b0001, 2));
            Q_EMIT net.engine().deviceStored(3);
        }
        w.selectDevice(QStringLiteral("ED0101"));
        // An empty name means nothing is hovered, so the chart stays on the clicked ED0101.
        w.showInfo(QString());
        QCOMPARE(w.chartedSlot(), QStringLiteral("ED0101"));
        QCOMPARE(w.chart()->pointCount(), 3);
        QCOMPARE(w.chart()->stretchCount(), 1);
        // An outage leaves a blank: no line joins the readings on either side.
        const std::deque<SignalHistory::Sample> outage{
            {1000, 10, 8, false}, {2000, 11, 9, true}, {90000, 12, 10, false}, {91000, 12, 11, false}};
        // The gapAfter set on the second sample splits the four points into two stretches.
        w.chart()->show(QStringLiteral("ED0101"), outage, 92000);
        QCOMPARE(w.chart()->pointCount(), 4);
        QCOMPARE(w.chart()->stretchCount(), 2);
        // Without the sample that carries the gap, the two points left form a single stretch.
        w.chart()->show(QStringLiteral("ED0101"), {outage[0], outage[2]}, 92000);
        QCOMPARE(w.chart()->stretchCount(), 1);

        fx.close();
    }

    void refusesWhatIsNotAllowed()
    {
        Offline fx;
        QVERIFY(fx.start());
        fx.fill();
        WirelessWindow& w = *fx.window;
        // A board cannot go under another board. The refusal brings both a status message and a
        // titled error box.
        w.reparent(QStringLiteral("ED0101"), QStringLiteral("ED0001"));
        QVERIFY(fx.said.contains(QStringLiteral("Você não pode associar este dispositivo a um cliente...")));
        QMessageBox* box = visibleBox(QStringLiteral("Erro na associação"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Esta associação não é permitida..."));
        // The box does not block the whole application.
        QVERIFY(!box->isModal() || box->windowModality() != Qt::ApplicationModal);
        box->close();
        fx.said.clear();
        w.reparent(QStringLiteral("RT0100"), QStringLiteral("RT0100"));
        QCOMPARE(fx.said.size(), 1); // nor onto itself

        // Soft reset to a typed network that is none of DAC0 to DACF.
        auto* destination = w.findChild<QComboBox*>(QStringLiteral("Cb_RepDest"));
        // DAC fails networkDigit, so only the error message shows and no confirmation box opens.
        destination->setCurrentText(QStringLiteral("DAC"));
        w.softReset();
        QVERIFY(fx.said.contains(QStringLiteral("Erro: o destino do Soft Reset deve ser uma rede de DAC0 a DACF.")));
        QVERIFY(!visibleBox(QStringLiteral("Soft Reset")));
        // Lower-case dac7 is accepted, so the confirmation box opens.
        destination->setCurrentText(QStringLiteral("dac7"));
        w.softReset();
        QMessageBox* ask = visibleBox(QStringLiteral("Soft Reset"));
        QVERIFY(ask);
        QCOMPARE(ask->text(), QStringLiteral("Realmente deseja resetar todos os Repetidores"));
        ask->close();

        // The manual frequency with none chosen.
        w.sendManualFrequency();
        QVERIFY(fx.said.contains(QStringLiteral("Erro: escolha a frequência de operação antes do ajuste manual.")));

        // A network id change with a device older than 1.4 asks first.
        w.findChild<QComboBox*>(QStringLiteral("CB_NewID"))->setCurrentIndex(3);
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("Btn_NewID"))->isEnabled());
        // fill's devices at version 0x13 are older than 1.4. The message window therefore opens,
        // and nothing is pending until its first button is clicked.
        w.changeNetworkId();
        MessageWindow& message = fx.win->child<MessageWindow>();
        QVERIFY(message.isVisible());
        QCOMPARE(message.windowTitle(), QStringLiteral("Alterar ID Rede!"));
        QVERIFY(!fx.core->session().pending(IntentKind::NetworkId));
        QCOMPARE(message.firstButton()->text(), QStringLiteral("Alterar ID"));
        message.firstButton()->click();
        QVERIFY(!message.isVisible());
        QVERIFY(fx.core->session().pending(IntentKind::NetworkId));
        QCOMPARE(fx.core->session().wireless().networkId(), std::uint8_t{0xC3});
        fx.close();
    }

    void lockManagerPushesTheBranch()
    {
        Offline fx;
        QVERIFY(fx.start());
        fx.fill();
        WirelessWindow& w = *fx.window;
        NetworkScene& scene = *w.scene();
        QVERIFY(!scene.lockToolsVisible());
        // Btn_LockManager toggles the lock tools in the scene.
        w.findChild<QPushButton*>(QStringLiteral("Btn_LockManager"))->click();
        QVERIFY(scene.lockToolsVisible());
        QVERIFY(scene.lockTool(NetworkScene::kLockTool)->isVisible());
        // The lock tool on RT0100 queues its branch: the repeater, then 0x0101 and 0x0102, each as
        // (high, low), all with mode 1.
        w.applyLockTool(NetworkScene::kLockTool, QStringLiteral("RT0100"));
        MxrEngine& engine = fx.net->engine();
        using Pair = std::pair<std::uint8_t, std::uint8_t>;
        QCOMPARE(engine.moves(), (std::vector<Pair>{{0x01, 0x00}, {0x01, 0x01}, {0x01, 0x02}}));
        QCOMPARE(engine.moveMode(), 1);
        QVERIFY(engine.movePending());

        // Dragging the tool with the mouse onto a device does the same.
        engine.clearMoves();
        NetworkView& view = *w.view();
        view.resize(800, 500);
        QTest::qWait(20);
        // The tools sit in the view's bottom-right corner, whatever the zoom,
        // and the devices alone fill the view.
        QGraphicsPixmapItem* unlock = scene.lockTool(NetworkScene::kUnlockTool);
        const QRect toolRect = view.mapFromScene(unlock->sceneBoundingRect()).boundingRect();
        QVERIFY(view.viewport()->rect().contains(toolRect));
        QVERIFY(toolRect.right() > view.viewport()->width() * 3 / 4);
        QVERIFY(toolRect.bottom() > view.viewport()->height() * 3 / 4);
        // The tool is drawn at about 24 px, within 2.
        QVERIFY(qAbs(toolRect.width() - 24) <= 2);
        // Saves the tool's home position so the snap back after the drop can be checked.
        const QPointF home = unlock->pos();
        const QPoint from = view.mapFromScene(unlock->sceneBoundingRect().center());
        const QPoint to = view.mapFromScene(scene.slot(0x0001)->rect().center());
        // Press on the unlock tool, move, and release on board 0x0001's slot. That queues 0x0001
        // alone with mode 0.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.viewport(), to);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(engine.moves(), (std::vector<Pair>{{0x00, 0x01}}));
        QCOMPARE(engine.moveMode(), 0);
        QCOMPARE(unlock->pos(), home); // snapped back
        // A second click hides the tools again.
        w.findChild<QPushButton*>(QStringLiteral("Btn_LockManager"))->click();
        QVERIFY(!scene.lockToolsVisible());
        fx.close();
    }

    // The simulated concentrator's wireless server: the network appears in
    // the window; a device is moved under another repeater and locked.
    void liveNetworkIsMovedAndLocked()
    {
        test::LiveWindowFixture fx;
        QVERIFY(fx.openLive());
        WirelessWindow& w = fx.win->child<WirelessWindow>();
        w.show();
        NetworkScene& scene = *w.scene();
        sim::WirelessServer& server = fx.sim->responder().wireless();
        // Waits up to 30 s for the five slots the simulated server reports.
        QVERIFY(test::waitUntil(
            [&] {
                for (std::uint16_t a : {0x0001, 0x0100, 0x0900, 0x0101, 0x0102})
                    if (!scene.slot(a)->isVisible())
                        return false;
                return true;
            },
            30000));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lbl_Status"))->text(), QStringLiteral("Rede Iniciada"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lbl_NetworkId"))->text(), QStringLiteral("DAC0"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lbl_ServerVersion"))->text(), QStringLiteral("2.5"));
        QCOMPARE(fx.win->wireless().deviceList().rowCount(), 5);
        // The board of the wireless positions shows on their panels.
        QTRY_COMPARE_WITH_TIMEOUT(fx.core->models().positions.diagnostics(32).mac,
                                  QStringLiteral("02:5A:3C:11:E0:03:02:01"), 10000);

        // Re-parented under the second repeater: the server gives it 0x0901.
        w.reparent(QStringLiteral("ED0101"), QStringLiteral("RT0900"));
        // Exactly one request with this frame reaches the line. The server then places the device
        // at 0x0901, and slot 0x0101 empties.
        QVERIFY(
            test::waitUntil([&] { return fx.requestsSeen("235C10FF1005EF50020101000902000AE0113C5A02") == 1; }, 15000));
        QVERIFY(test::waitUntil([&] { return scene.slot(0x0901)->isVisible() && !scene.slot(0x0101)->isVisible(); },
                                20000));
        QCOMPARE(server.deviceAt(0x0901)->parent, std::uint16_t{0x0900});

        // Locked by the lock manager: the repeater's branch.
        w.setLockManager(true);
        w.setViewType(ViewType::Lock);
        // Locks the branch of RT0900. In the lock view the moved device turns red, while 0x0100's
        // branch stays at lock 0.
        w.applyLockTool(NetworkScene::kLockTool, QStringLiteral("RT0900"));
        QVERIFY(test::waitUntil(
            [&] { return server.deviceAt(0x0901)->lock == 1 && server.deviceAt(0x0900)->lock == 1; }, 20000));
        QVERIFY(test::waitUntil([&] { return scene.slot(0x0901)->fill() == QColor(255, 0, 0); }, 20000));
        QCOMPARE(server.deviceAt(0x0100)->lock, std::uint8_t{0}); // another branch

        // Moved to another network on the padlock: it leaves this one.
        w.findChild<QComboBox*>(QStringLiteral("CB_ExpulseToID"))->setCurrentIndex(4);
        // Dropping ED0102 on the padlock moves it out. The server forgets 0x0102, and the slot
        // hides on a later listing.
        w.dropOnPadlock(QStringLiteral("ED0102"));
        QCOMPARE(w.balloonTitle(), QStringLiteral("Dispositivo movido"));
        QCOMPARE(w.balloonText(), QStringLiteral("  O dispositivo MAC '02:5A:3C:11:E0:05:00:01' foi movido/expulso\r\n"
                                                 "para a rede DAC4\r\n"));
        QVERIFY(test::waitUntil([&] { return server.deviceAt(0x0102) == nullptr; }, 15000));
        QVERIFY(test::waitUntil([&] { return !scene.slot(0x0102)->isVisible(); }, 30000));

        w.showInfo(QStringLiteral("ED0001"));
        QCOMPARE(w.chartedSlot(), QStringLiteral("ED0001"));
        // By now the live listings have brought ED0001 at least two readings.
        QVERIFY(w.chart()->pointCount() >= 2);
        w.resize(1280, 720);
        QTest::qWait(50);
        // Saves the picture at 1280x720 in the test output directory; the test fails if the save
        // fails.
        QVERIFY(w.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("wireless_window_live.png"))));
        fx.close();
    }

    // Without windows the engine lists the network too, and says so.
    void headlessConsolePrintsTheNetwork()
    {
        SteadyClock clock;
        sim::Simulator simulator;
        // Port 0 lets the system choose; a 0 back means listening failed.
        const quint16 port = simulator.listenTcp(0);
        QVERIFY(port != 0);
        ConsoleCore core(clock);
        core.setLoopbackOnly(true);
        QString text;
        QTextStream out(&text);
        // The headless console writes its lines into text, which the wait below searches.
        HeadlessConsole headless(core, out);
        core.connectTcp(QStringLiteral("127.0.0.1"), port);
        core.session().setWaitInterval(10);
        QVERIFY(test::waitUntil(
            [&] {
                // The summary line gives the status, network DAC0, the frequency and five devices.
                return text.contains(QStringLiteral("# rede wireless: Rede Iniciada DAC0 2,425 GHz, 5 dispositivos"));
            },
            30000));
        core.disconnectLink();
    }
};

// QTEST_MAIN builds the application and runs each private slot of the class.
QTEST_MAIN(WirelessWindowTest)
#include "wireless_window_test.moc"
