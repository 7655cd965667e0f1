// The main window on a console core that talks to nothing: the nozzle panel
// driven through the nozzle table, the nozzle menu's rules, the view grid,
// the status line on a hand-driven clock, the menu states, the working
// folders and the pictures.

#include "records/config/config_window.h"
#include "session/console_core.h"
#include "support/test_util.h"
#include "ui/main/about_window.h"
#include "ui/main/help_window.h"
#include "ui/main/main_window.h"
#include "ui/main/message_history.h"
#include "ui/main/nozzle_menu.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/operator_commands.h"
#include "ui/main/status_line_label.h"
#include "ui/main/view_grid.h"
#include "views/diag_window.h"
#include "views/panel_actions.h"
#include "widgets/accessible_names.h"
#include "widgets/picture_box.h"
#include "widgets/pictures.h"
#include "window_fixture.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <map>
#include <memory>

using namespace qln;

namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    // Paint events seen so far, one entry per watched widget; a widget gets an entry only after
    // its first paint, so an unpainted widget reads as missing rather than zero.
    std::map<const QObject*, int> counts;
    // Installs this object as an event filter on the widget; several widgets can share one
    // counter.
    void watch(QWidget* w) { w->installEventFilter(this); }
    // Sum of the paint events of all watched widgets, used to prove that nothing at all was
    // repainted or that only one widget was.
    int total() const
    {
        int t = 0;
        for (const auto& [w, n] : counts)
            t += n;
        return t;
    }

protected:
    // Counts a paint and returns false, so the event still reaches the widget and it paints as it
    // normally would.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // operator[] creates the entry at zero on the first paint of a widget and then increments
        // it.
        if (e->type() == QEvent::Paint)
            ++counts[o];
        return false;
    }
};

// Finds the visible message boxes among the top-level widgets whose text matches exactly; an empty
// list means the notice was never shown, and the size tells how many times it was.
QList<QMessageBox*> notices(const QString& text)
{
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text() == text)
            found.append(box);
    }
    return found;
}

// Delivers one synthetic mouse event to the centre of the widget, synchronously through sendEvent,
// so the widget's handlers have run when this returns.
void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    // For a release or a move no button is held afterwards; for a press or a double click the
    // given button is both the cause and the held state.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A view record: nozzle (2), value digits (6), card (16).
QByteArray viewRecord(const char* nozzle, const char* value, const char* card)
{
    // The parts are joined with no length check, so a caller that passes a wrong width shifts
    // every record that follows; the tests pass malformed nozzle fields such as "7X" on purpose.
    return QByteArray(nozzle) + value + card;
}

} // namespace

// Each test function runs on a fresh window: init opens the fixture and cleanup closes it, so
// state left by one test cannot reach the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    // These references are bound to the fixture's members and must be declared after fx_, because
    // members are initialised in declaration order; they see whatever open() puts there.
    std::unique_ptr<QTemporaryDir>& dir_{fx_.dir};
    std::unique_ptr<ManualClock>& clock_{fx_.clock};
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    // Shortcuts into the fixture's core and window; they are only valid between init and cleanup.
    NozzleTable& table() { return core_->models().nozzles; }
    NozzlePanel& panel() { return win_->nozzlePanel(); }
    NozzleCellWidget* cell(int n) { return panel().cell(n); }
    // Takes the mode as an int so the data rows can carry it; the rows use 2 for edit and 1 for
    // consult. It also sets the certificate bit directly, with no device involved.
    void setEditing(int accessMode, bool certificate)
    {
        core_->session().setAccessMode(static_cast<AccessMode>(accessMode));
        core_->session().setStateBitForTesting(req::kCertificateValid, certificate);
    }

private Q_SLOTS:
    // A failed open ends the current test here instead of letting it run on a null window.
    void init() { QVERIFY(fx_.open()); }

    void cleanup() { fx_.close(); }

    // The caption is the program name plus the access mode; an int that is no known mode (7 here)
    // leaves the plain name and puts the session in AccessMode::None.
    void startsInEditModeWithPlainCaption()
    {
        QCOMPARE(win_->objectName(), QStringLiteral("Form_Principal"));
        // The mode is named as the status line names it.
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo edição"));
        QVERIFY(core_->session().accessMode() == AccessMode::Edit);
        QVERIFY(win_->linkLabel().text().endsWith(QStringLiteral("| Modo edição")));
        win_->setAccessMode(AccessMode::Consult);
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta"));
        win_->setAccessMode(AccessMode::Edit);
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo edição"));
        win_->setAccessMode(static_cast<AccessMode>(7));
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00"));
        QVERIFY(core_->session().accessMode() == AccessMode::None);
    }

    // Nozzle n sits at row (n-1)/20, column (n-1)%20: nozzle 21 starts row 1, and 99 gives (98/20,
    // 98%20) = (4, 18), which leaves the last slot of row 4 empty.
    void cellsSitInTwentyColumnsWithTheirNames()
    {
        QGridLayout* grid = panel().grid();
        const struct {
            int nozzle, row, column;
        } places[] = {{1, 0, 0}, {20, 0, 19}, {21, 1, 0}, {99, 4, 18}};
        for (const auto& p : places) {
            int row = -1, column = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(cell(p.nozzle)), &row, &column, &rs, &cs);
            QCOMPARE(row, p.row);
            QCOMPARE(column, p.column);
        }
        QVERIFY(grid->itemAtPosition(4, 19) == nullptr);

        // The cell's children are found by their object names, with the nozzle number padded to
        // two digits.
        auto* cell7 = win_->findChild<QWidget*>(QStringLiteral("Panel7"));
        QVERIFY(cell7);
        // Before any status reply a cell shows the not-configured picture with tag 0, this exact
        // hint, a hidden wireless icon and a grey background.
        auto* image = cell7->findChild<PictureBox*>(QStringLiteral("Img_Beak__07"));
        auto* label = cell7->findChild<QLabel*>(QStringLiteral("Lbl_Beak__07"));
        auto* wifi = cell7->findChild<PictureBox*>(QStringLiteral("Img_Wifi__07"));
        QVERIFY(image && label && wifi);
        QCOMPARE(label->text(), QStringLiteral("07"));
        QCOMPARE(image->pictureName(), QStringLiteral("SNCONFIG"));
        QCOMPARE(image->tag(), 0);
        QCOMPARE(image->toolTip(), QStringLiteral("Bico 7: Não Configurado"));
        QVERIFY(wifi->isHidden());
        QCOMPARE(cell7->palette().color(QPalette::Window), QColor(128, 128, 128));
    }

    // Every status character the table does not know (here 'N', 'n', space and 'X') falls back to
    // state 0, not configured; 'B' and '#' both mean blocked.
    void statusCharactersShowTheirStates_data()
    {
        QTest::addColumn<char>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("text");
        const struct {
            char c;
            int state;
            const char* picture;
            const char* text;
        } rows[] = {
            {'N', 0, "SNCONFIG", "Não configurado"},
            {'n', 0, "SNCONFIG", "Não configurado"},
            {' ', 0, "SNCONFIG", "Não configurado"},
            {'X', 0, "SNCONFIG", "Não configurado"},
            {'B', 1, "SBLOQ", "Bloqueado"},
            {'#', 1, "SBLOQ", "Bloqueado"},
            {'F', 2, "SFAIL", "em Falha"},
            {'C', 3, "SFINAL", "Concluido"},
            {'L', 4, "SLIVRE", "Livre"},
            {'P', 5, "SPRONTO", "Pronto p/ abastecer"},
            {'A', 6, "SABAST", "Abastecendo"},
            {'E', 7, "SESPERA", "em Espera"},
        };
        // Row names show the character itself, so a failing row is easy to spot.
        for (const auto& r : rows)
            QTest::addRow("'%c'", r.c) << r.c << r.state << QString::fromLatin1(r.picture) << QString::fromUtf8(r.text);
    }

    // The state tag, the picture and the hint shared by the picture, the number label and the
    // wireless icon all follow from one character of the reply.
    void statusCharactersShowTheirStates()
    {
        QFETCH(char, status);
        QFETCH(int, state);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        // Nozzle 12 gets the character; the reply covers 12 nozzles.
        table().applyStatus(QByteArray(11, 'L') + status);
        // A reply of 11 'L' plus the character under test puts that character on nozzle 12 only.
        NozzleCellWidget* c = cell(12);
        QCOMPARE(c->stateImage()->tag(), state);
        QCOMPARE(c->stateImage()->pictureName(), picture);
        QVERIFY(c->stateImage()->picture() != nullptr);
        const QString hint = QStringLiteral("Bico 12: ") + text;
        QCOMPARE(c->stateImage()->toolTip(), hint);
        QCOMPARE(c->numberLabel()->toolTip(), hint);
        // The wireless icon's hint is the cell's hint with the wireless note appended.
        QCOMPARE(c->wirelessIcon()->toolTip(), hint + QStringLiteral(" (wireless habilitada)"));
        // Nozzles the reply does not cover are not configured.
        QCOMPARE(cell(13)->stateImage()->pictureName(), QStringLiteral("SNCONFIG"));
        QCOMPARE(cell(13)->stateImage()->toolTip(), QStringLiteral("Bico 13: Não configurado"));
    }

    // A reply that changes nothing must cause neither a repaint nor a redraw of any cell; a change
    // repaints only the changed nozzle; a disconnection resets every cell.
    void steadyNozzlesAreNotRedrawnAndADisconnectionRedrawsAll()
    {
        table().applyStatus("LLLLA");
        // Waiting first lets the paints caused by the first reply happen before the counting
        // starts, so only the later replies are counted.
        QTest::qWait(20);
        PaintCounter paints;
        for (int n = 1; n <= NozzleTable::kNozzles; ++n)
            paints.watch(cell(n)->stateImage());
        // The redraw count of each cell before the repeated reply; index n-1 holds nozzle n.
        std::array<int, NozzleTable::kNozzles> redraws{};
        for (int n = 1; n <= NozzleTable::kNozzles; ++n)
            redraws[static_cast<std::size_t>(n - 1)] = cell(n)->redraws();

        table().applyStatus("LLLLA");
        QTest::qWait(20);
        QCOMPARE(paints.total(), 0);
        for (int n = 1; n <= NozzleTable::kNozzles; ++n)
            QCOMPARE(cell(n)->redraws(), redraws[static_cast<std::size_t>(n - 1)]);

        // Only nozzle 4 changes, from 'L' to 'B', so all the counted paints must belong to its
        // picture.
        table().applyStatus("LLLBA");
        QTest::qWait(20);
        QVERIFY(paints.counts[cell(4)->stateImage()] > 0);
        QCOMPARE(paints.total(), paints.counts[cell(4)->stateImage()]);
        QCOMPARE(cell(4)->stateImage()->pictureName(), QStringLiteral("SBLOQ"));

        // "Desconectar": every cell back to not configured, hints kept...
        table().setWireless(1, true);
        QVERIFY(cell(1)->wirelessShown());
        // The action is enabled by hand because the window is still in the disconnected menu
        // state, where this item is not wanted.
        win_->action(QStringLiteral("Mnu_Desconectar"))->setEnabled(true);
        win_->action(QStringLiteral("Mnu_Desconectar"))->trigger();
        // After the disconnection each cell is back to not configured, its wireless icon is hidden
        // and its stored status character is cleared to '\0'.
        for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
            QCOMPARE(cell(n)->stateImage()->pictureName(), QStringLiteral("SNCONFIG"));
            QCOMPARE(cell(n)->stateImage()->tag(), 0);
            QVERIFY(!cell(n)->wirelessShown());
            QCOMPARE(table().cell(n).statusChar, '\0');
        }
        // The hint is left as it was: nozzle 4 still says blocked while its picture says not
        // configured.
        QCOMPARE(cell(4)->stateImage()->toolTip(), QStringLiteral("Bico 4: Bloqueado"));
        QVERIFY(win_->menuState() == MainWindow::MenuState::Disconnected);

        // ... and the first status reply draws every cell again.
        for (int n = 1; n <= NozzleTable::kNozzles; ++n)
            redraws[static_cast<std::size_t>(n - 1)] = cell(n)->redraws();
        // With every stored character cleared, the first reply differs from the stored state for
        // every nozzle, so each of the cells is redrawn exactly once.
        table().applyStatus("LLLBA");
        for (int n = 1; n <= NozzleTable::kNozzles; ++n)
            QCOMPARE(cell(n)->redraws(), redraws[static_cast<std::size_t>(n - 1)] + 1);
        QCOMPARE(cell(5)->stateImage()->pictureName(), QStringLiteral("SABAST"));
    }

    // A reply with no characters covers no nozzle, so the nozzles it used to cover (1 to 3) turn
    // back to not configured.
    void emptyStatusReplyTurnsConfiguredNozzlesOff()
    {
        table().applyStatus("LPA");
        // Nozzle 50 was never covered and is already not configured, so the empty reply must leave
        // its redraw count alone.
        const int steady = cell(50)->redraws();
        table().applyStatus("");
        for (int n : {1, 2, 3}) {
            QCOMPARE(cell(n)->stateImage()->pictureName(), QStringLiteral("SNCONFIG"));
            QCOMPARE(cell(n)->numberLabel()->toolTip(), QStringLiteral("Bico %1: Não configurado").arg(n));
        }
        QCOMPARE(cell(50)->redraws(), steady);
    }

    // The wireless icon shows only while the nozzle is configured: a later 'N' for nozzle 7 hides
    // it even though the wireless flag was set.
    void wirelessIconFollowsTheTable()
    {
        table().applyStatus("LLLLLLL");
        table().setWireless(7, true);
        QVERIFY(cell(7)->wirelessShown());
        table().applyStatus("LLLLLLN");
        QVERIFY(!cell(7)->wirelessShown());
        // Nozzle numbers outside 1..99 (a map reply's empty or bad slots) touch nothing.
        const int before = cell(1)->redraws() + cell(99)->redraws();
        table().setWireless(0, true);
        table().setWireless(100, true);
        QCOMPARE(cell(1)->redraws() + cell(99)->redraws(), before);
    }

    // Hovering over a nozzle's picture or number selects it as "Beak"; selecting from the wireless
    // icon gives "Wifi".
    void pointingSelectsTheNozzleAndItsControlKind()
    {
        NozzleCellWidget* c = cell(7);
        sendMouse(c->stateImage(), QEvent::MouseMove);
        QCOMPARE(panel().selectedNozzle(), QStringLiteral("07"));
        QCOMPARE(panel().selectedControlKind(), QStringLiteral("Beak"));
        panel().selectFromControl(c->wirelessIcon());
        QCOMPARE(panel().selectedControlKind(), QStringLiteral("Wifi"));
        sendMouse(cell(8)->numberLabel(), QEvent::MouseMove);
        QCOMPARE(panel().selectedNozzle(), QStringLiteral("08"));
        QCOMPARE(panel().selectedControlKind(), QStringLiteral("Beak"));
        // The cell's panel itself does not select by pointing...
        sendMouse(cell(9), QEvent::MouseMove);
        QCOMPARE(panel().selectedNozzle(), QStringLiteral("08"));
        // ... but a click on it is a click on its nozzle.
        sendMouse(cell(9), QEvent::MouseButtonPress);
        sendMouse(cell(9), QEvent::MouseButtonRelease);
        QCOMPARE(panel().selectedNozzle(), QStringLiteral("09"));
        QCOMPARE(win_->nozzleMenu().item(QStringLiteral("Pop_Title"))->text(), QStringLiteral("===== Bico 09 ====="));
        // The menu is hidden so that it does not stay open after this test.
        win_->nozzleMenu().hide();
    }

    // Only edit mode with a valid certificate counts as editing; every other row expects the
    // editing items hidden.
    void nozzleMenuOffersCommandsByModeAndCertificate_data()
    {
        QTest::addColumn<int>("accessMode");
        QTest::addColumn<bool>("certificate");
        QTest::addColumn<bool>("editing");
        QTest::newRow("edit, certificate") << 2 << true << true;
        QTest::newRow("edit, no certificate") << 2 << false << false;
        QTest::newRow("consult, certificate") << 1 << true << false;
        QTest::newRow("consult, no certificate") << 1 << false << false;
    }

    void nozzleMenuOffersCommandsByModeAndCertificate()
    {
        QFETCH(int, accessMode);
        QFETCH(bool, certificate);
        QFETCH(bool, editing);
        setEditing(accessMode, certificate);
        table().applyStatus("LLLLLLL");
        NozzleCellWidget* c = cell(7);
        // A real press and release on the picture opens the menu, as an operator's click would.
        sendMouse(c->stateImage(), QEvent::MouseButtonPress);
        sendMouse(c->stateImage(), QEvent::MouseButtonRelease);
        NozzleMenu& menu = win_->nozzleMenu();
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.item(QStringLiteral("Pop_Title"))->text(), QStringLiteral("===== Bico 07 ====="));
        QVERIFY(!menu.item(QStringLiteral("Pop_Title"))->isEnabled());
        // These items are shown only when editing; the items in the next list are shown in every
        // mode.
        for (const char* name : {"Pop_Modo", "Pop_AlterarPreco", "Pop_InverterBicos", "Pop_WifiEnable",
                                 "Pop_ConfigurarSensorTga", "Pop_DesconfigurarSensorTga", "Pop_ClrCfg"})
            QVERIFY2(menu.item(QString::fromLatin1(name))->isVisible() == editing, name);
        for (const char* name : {"Pop_Informacoes", "Pop_Preset", "Pop_HabilitarSensorTga", "Pop_DesabilitarSensorTga"})
            QVERIFY2(menu.item(QString::fromLatin1(name))->isVisible(), name);
        menu.hide();

        // The items keep their order.
        QStringList order;
        // Separators are written as "-" so the expected string records their places between the
        // named items.
        for (QAction* a : menu.actions())
            order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(
            order.join(QLatin1Char(' ')),
            QStringLiteral(
                "Pop_Title Pop_Modo Pop_Preset Pop_AlterarPreco Pop_InverterBicos - Pop_Informacoes - Pop_WifiEnable - "
                "Pop_ConfigurarSensorTga Pop_DesconfigurarSensorTga - Pop_ClrCfg - Pop_HabilitarSensorTga "
                "Pop_DesabilitarSensorTga"));
    }

    // The caption follows the wireless flag; the item is disabled for the not-configured
    // characters tested here and enabled for the free and blocked ones.
    void wirelessItemFollowsIconAndStatus_data()
    {
        QTest::addColumn<char>("status");
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("free, wireless") << 'L' << true << QStringLiteral("Desabilitar &Wireless") << true;
        QTest::newRow("free, cable") << 'L' << false << QStringLiteral("Habilitar &Wireless") << true;
        QTest::newRow("'N'") << 'N' << false << QStringLiteral("Habilitar &Wireless") << false;
        QTest::newRow("'n'") << 'n' << false << QStringLiteral("Habilitar &Wireless") << false;
        QTest::newRow("space") << ' ' << false << QStringLiteral("Habilitar &Wireless") << false;
        QTest::newRow("'#'") << '#' << true << QStringLiteral("Desabilitar &Wireless") << true;
    }

    void wirelessItemFollowsIconAndStatus()
    {
        QFETCH(char, status);
        QFETCH(bool, wireless);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        setEditing(2, true);
        // As in the state test, the character lands on nozzle 12, the only nozzle whose menu is
        // opened.
        table().applyStatus(QByteArray(11, 'L') + status);
        table().setWireless(12, wireless);
        // Calls the click handler directly with the cell's number label, with no mouse event.
        win_->nozzleClicked(cell(12)->numberLabel());
        QAction* item = win_->nozzleMenu().item(QStringLiteral("Pop_WifiEnable"));
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->isEnabled(), enabled);
        // The nozzle's current mode is marked.
        QCOMPARE(win_->nozzleMenu().item(QStringLiteral("BeakFree"))->isChecked(), status == 'L');
        QCOMPARE(win_->nozzleMenu().item(QStringLiteral("BeakBloqued"))->isChecked(), status == '#');
        QVERIFY(!win_->nozzleMenu().item(QStringLiteral("BeakAutor"))->isChecked());
        win_->nozzleMenu().hide();
    }

    void menuCommandsCarryItemAndNozzle()
    {
        // The spy records each nozzleCommand emission: its first argument is the item's object
        // name and its second the nozzle number as an int.
        QSignalSpy spy(win_.get(), &MainWindow::nozzleCommand);
        table().applyStatus("LLLLLLL");
        win_->nozzleClicked(cell(7)->stateImage());
        win_->nozzleMenu().item(QStringLiteral("BeakFree"))->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("BeakFree"));
        QCOMPARE(spy.at(0).at(1).toInt(), 7);
        win_->nozzleMenu().hide();
    }

    void aWaitingRequestLeavesTheMenuOpen()
    {
        // A command waiting in the queue does not lock the nozzles: the menu
        // opens, and a command chosen there queues behind it.
        setEditing(2, true);
        // A request built by hand and submitted before the click; Submitted::Next is the result
        // the session gives it here.
        UserRequest u;
        u.code = 19;
        u.args = "0701";
        u.argLength = 4;
        QCOMPARE(core_->session().submit(u, QStringLiteral("teste")), Submitted::Next);
        win_->nozzleClicked(cell(7)->stateImage());
        // The busy notice must not appear: the menu opens while the request waits.
        QVERIFY(win_->nozzleMenu().isVisible());
        QVERIFY(
            notices(QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde...")).isEmpty());
        win_->nozzleMenu().hide();
        // The request is still first in the waiting queue with its arguments unchanged.
        QCOMPARE(core_->session().intents().waiting().front().user().sentArgs(), QByteArray("0701"));
        // Emptying the queue keeps this request from reaching the tests that follow.
        core_->session().clearIntentsForTesting();
    }

    // Starting an inversion on nozzle 03 only enters pick mode; the request is queued when the
    // second nozzle is clicked.
    void clickCompletesAPendingInversion()
    {
        setEditing(2, true);
        QVERIFY(win_->commands().apply(nozzle::inversionStart(QStringLiteral("03"))));
        QVERIFY(win_->application().test(ApplicationState::kPickMode));
        QVERIFY2(core_->session().intents().idle(), "not queued before its second nozzle");
        win_->nozzleClicked(cell(12)->numberLabel());
        // Clicking nozzle 12 queues one request of code 25 whose four argument characters are the
        // two nozzle numbers joined, "03" then "12".
        const UserRequest u = core_->session().newestIntent();
        QCOMPARE(int(u.code), 25);
        QCOMPARE(u.sentArgs(), QByteArray("0312"));
        QCOMPARE(u.argLength, 4);
        // After the queued request pick mode is over, nothing stays selected and no nozzle menu
        // opens for that click.
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        QVERIFY(panel().selectedNozzle().isEmpty());
        QVERIFY(!win_->nozzleMenu().isVisible());
        QVERIFY(
            notices(QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde...")).isEmpty());
        core_->session().clearIntentsForTesting();
    }

    void escapeCancelsAnInversion()
    {
        setEditing(2, true);
        QVERIFY(win_->commands().apply(nozzle::inversionStart(QStringLiteral("03"))));
        // Escape on the main window drops the draft and leaves pick mode, with nothing queued.
        QTest::keyClick(win_.get(), Qt::Key_Escape);
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        QVERIFY(!win_->commands().inversionDraft().pending());
        QVERIFY(core_->session().intents().idle());
    }

    // The grid starts with 39 empty rows and fixed widths for the nozzle and value columns.
    void viewGridListsRecordsAndCopiesCards()
    {
        ViewGrid& grid = win_->viewGrid();
        QCOMPARE(grid.rowCount(), 39);
        QCOMPARE(grid.horizontalHeaderItem(0)->text(), QStringLiteral("Bico"));
        QCOMPARE(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Valor"));
        QCOMPARE(grid.horizontalHeaderItem(2)->text(), QStringLiteral("Identificador"));
        QCOMPARE(grid.columnWidth(0), 30);
        QCOMPARE(grid.columnWidth(1), 66);

        // A view record is 24 bytes: two nozzle digits, six value digits and a 16-character card;
        // here the card is stored on nozzle 5.
        table().applyView(viewRecord("05", "001250", "ABCD000011112222"));
        QCOMPARE(table().cell(5).cardId, QStringLiteral("ABCD000011112222"));

        // A zero card empties the nozzle's card; bad nozzle numbers take no row;
        // more records than rows are all kept.
        QByteArray data =
            viewRecord("05", "001250", "0000000000000000") + viewRecord("00", "000100", "1111111111111111")
            + viewRecord("7X", "000100", "1111111111111111") + viewRecord("07", "000100", "0123456789ABCDEF");
        // QByteArray::number gives two digits for 10 to 59, so each of these 50 records keeps the
        // 24-byte layout.
        for (int n = 10; n < 60; ++n)
            data += viewRecord(QByteArray::number(n).constData(), "000001", "0000000000000000");
        table().applyView(data);
        QCOMPARE(table().cell(5).cardId, QString());
        // The value "001250" is shown with two decimals as "0012,50" in the tooltip and without
        // leading zeros as "12,50" in the cell.
        QCOMPARE(grid.item(0, 0)->text(), QStringLiteral("5"));
        // No leading zeros; the device's text in the tooltip.
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("12,50"));
        QCOMPARE(grid.item(0, 1)->toolTip(), QStringLiteral("Como o concentrador envia: 0012,50"));
        // The all-zero card is shown as no text at all, the cell may not even have an item.
        QVERIFY(grid.item(0, 2) == nullptr || grid.item(0, 2)->text().isEmpty());
        QCOMPARE(grid.item(1, 0)->text(), QStringLiteral("7"));
        QCOMPARE(grid.item(1, 2)->text(), QStringLiteral("0123456789ABCDEF"));
        const int records = static_cast<int>(table().viewRows().size());
        // The first four records plus the ones for nozzles 10 to 53 make 48 read; "00" and "7X"
        // take no row, leaving 46, so the last row is nozzle 53.
        QCOMPARE(records, 46); // 48 of the 54 records read, two of them skipped
        QVERIFY(grid.rowCount() >= records);
        QCOMPARE(grid.item(records - 1, 0)->text(), QStringLiteral("53"));

        // Double click: "Copiar Cartão" puts the card on the clipboard.
        Q_EMIT grid.cellDoubleClicked(1, 0);
        QVERIFY(grid.rowMenu()->isVisible());
        QCOMPARE(grid.rowMenu()->actions().size(), 1);
        QCOMPARE(grid.rowMenu()->actions().constFirst()->text(), QStringLiteral("Copiar Cartão"));
        grid.rowMenu()->actions().constFirst()->trigger();
        grid.rowMenu()->hide();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0123456789ABCDEF"));

        // Fewer records again: the grid keeps at least its 39 rows, emptied.
        table().applyView(viewRecord("03", "000200", "0000000000000000"));
        QCOMPARE(grid.rowCount(), 39);
        QVERIFY(grid.item(1, 0) == nullptr);
    }

    // The view panel starts hidden; the button is wanted only when connected, so the state is set
    // first, and each trigger toggles the panel.
    void viewButtonShowsTheGrid()
    {
        QAction* view = win_->action(QStringLiteral("Tb_Visualizacao"));
        QVERIFY(win_->findChild<QWidget*>(QStringLiteral("Pnl_View"))->isHidden());
        win_->setMenuState(MainWindow::MenuState::Connected);
        view->trigger();
        QVERIFY(!win_->findChild<QWidget*>(QStringLiteral("Pnl_View"))->isHidden());
        view->trigger();
        QVERIFY(win_->findChild<QWidget*>(QStringLiteral("Pnl_View"))->isHidden());
    }

    // The status line does not use a timer here: the test moves the hand-driven clock and calls
    // expire() itself.
    void statusLineExpiresOnTheClock()
    {
        StatusLineLabel& line = win_->statusLabel();
        const int normalSize = line.font().pointSize();
        win_->showStatusMessage(QStringLiteral("Erro de teste"), rgb::kRed, 2500);
        // Something precedes " - " and the message, so the text is longer than the message alone.
        QVERIFY(line.text().endsWith(QStringLiteral(" - Erro de teste")));
        QVERIFY(line.text().size() > QStringLiteral(" - Erro de teste").size());
        QCOMPARE(line.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // With a 2500 ms duration, 2499 ms later the message remains; one more millisecond reaches
        // the limit and expire() clears it and stops the timing.
        clock_->advance(2499);
        line.expire();
        QCOMPARE(line.message(), QStringLiteral("Erro de teste"));
        clock_->advance(1);
        line.expire();
        QVERIFY(line.text().isEmpty());
        QVERIFY(!line.timed());

        // A newer message replaces the text, the colour and the time.
        // Never smaller than the desktop's font; a long message is elided in
        // the middle, whole in the tooltip and in "Mensagens".
        const QString longText = QStringLiteral("Erro no socket: a conexão foi recusada, nenhum serviço atende nesta "
                                                "porta do endereço 127.0.0.1 (porta 2001)");
        // A long message keeps the normal font size; once the window is narrowed to 420 pixels it
        // no longer fits, so its middle is replaced by U+2026 while its end stays.
        win_->showStatusMessage(longText, rgb::kRed, 2500, 7);
        QCOMPARE(line.font().pointSize(), normalSize);
        win_->resize(420, win_->height());
        QTRY_VERIFY(line.width() < line.fontMetrics().horizontalAdvance(line.fullText()));
        QVERIFY(line.text().contains(QChar(0x2026)));
        QVERIFY(line.text().endsWith(QStringLiteral("(porta 2001)")));
        QVERIFY(line.toolTip().endsWith(longText));
        QCOMPARE(line.message(), longText);
        // The second message is shown at t=0 and the third at t=2000; the third still shows at
        // t=3000 and is gone at t=4500, 2500 after it was shown, so each message restarts the
        // time.
        win_->showStatusMessage(QStringLiteral("primeira"), rgb::kBlue, 2500, 7);
        QCOMPARE(line.font().pointSize(), normalSize);
        QVERIFY(line.text().endsWith(QStringLiteral(" - primeira")));
        clock_->advance(2000);
        win_->showStatusMessage(QStringLiteral("segunda"), rgb::kGreen, 2500);
        QCOMPARE(line.font().pointSize(), normalSize);
        QCOMPARE(line.palette().color(QPalette::WindowText), QColor(0, 128, 0));
        clock_->advance(1000);
        line.expire();
        QCOMPARE(line.message(), QStringLiteral("segunda"));
        clock_->advance(1500);
        line.expire();
        QVERIFY(line.text().isEmpty());

        // The clock's wrap does not keep a message for ever.
        clock_->set(0xFFFFFF00u);
        win_->showStatusMessage(QStringLiteral("na volta"), rgb::kRed, 2500);
        clock_->advance(2600);
        line.expire();
        QVERIFY(line.text().isEmpty());
    }

    // Each row lists whether an item is wanted in the disconnected, connected and
    // connected-with-certificate states; wantedEnabled is checked, not the action itself.
    void menusFollowTheConnectionState()
    {
        using S = MainWindow::MenuState;
        // name, wanted in disconnected / connected / connected with certificate
        const struct {
            const char* name;
            bool d, c, cc;
        } rows[] = {
            {"Mnu_Desconectar", false, true, true},    {"Mnu_ConectarEthernet", true, false, false},
            {"Mnu_ConectarRS232", true, false, false}, {"Mnu_CarregarArquivo", true, true, true},
            {"Mnu_Logoff", false, false, true},        {"Mnu_Copiar", true, false, true},
            {"Mnu_Bloquear", false, false, true},      {"Mnu_Desbloquear", false, false, true},
            {"Mnu_Protocolo", false, false, true},     {"Mnu_Desligamento", false, false, true},
            {"Mnu_Rede", false, false, true},          {"Mnu_Janelas", false, true, true},
            {"Mnu_Ativacoes", false, false, true},     {"Mnu_Ponteiros", false, false, true},
            {"Mnu_Configuracao", false, false, true},  {"Tb_Abastecimentos", false, true, true},
            {"Tb_Informacoes", false, true, true},     {"Tb_Visualizacao", false, true, true},
            {"Tb_Terminal", false, false, true},       {"Tb_Diagnosticos", false, false, true},
            {"Tb_Wireless", false, false, true},       {"Tb_Configuracao", false, false, true},
            {"Tb_Vantorell", false, false, true},      {"Tb_Atualizacao", true, true, true},
        };
        for (S state : {S::Disconnected, S::Connected, S::ConnectedCertificate}) {
            win_->setMenuState(state);
            for (const auto& r : rows) {
                // Picks the column of the row that matches the state being checked.
                const bool wanted = state == S::Disconnected ? r.d : state == S::Connected ? r.c : r.cc;
                QVERIFY2(win_->wantedEnabled(QString::fromLatin1(r.name)) == wanted, r.name);
            }
        }
        // "Colar" keeps its state when the certificate arrives.
        win_->setMenuState(S::Disconnected);
        win_->setMenuState(S::ConnectedCertificate);
        QVERIFY(!win_->wantedEnabled(QStringLiteral("Mnu_Colar")));
        win_->setMenuState(S::Connected);
        win_->setMenuState(S::ConnectedCertificate);
        QVERIFY(win_->wantedEnabled(QStringLiteral("Mnu_Colar")));
        // "Certificado" keeps its state when disconnecting.
        QVERIFY(win_->action(QStringLiteral("Mnu_Certificado"))->isEnabled());
        win_->setMenuState(S::Disconnected);
        QVERIFY(win_->action(QStringLiteral("Mnu_Certificado"))->isEnabled());

        // Every item does something: the two "Ajuda" items open their help.
        win_->setMenuState(S::ConnectedCertificate);
        // Each help item must be enabled, must not carry the not-available tooltip and must open
        // its help window, found by object name, with a known phrase in it.
        for (const auto& [name, form, words] :
             {std::tuple{"Mnu_ProtAjuda", "Form_AjudaProtocolo", "Prot. Emul:"},
              std::tuple{"Mnu_PonteirosAjuda", "Form_AjudaPonteiros", "só abastecimentos novos"}}) {
            QAction* a = win_->action(QString::fromLatin1(name));
            QVERIFY2(a && a->isEnabled(), name);
            QVERIFY2(a->toolTip() != MainWindow::notAvailableText(), name);
            a->trigger();
            auto* help = win_->findChild<HelpWindow*>(QString::fromLatin1(form));
            QVERIFY2(help && help->isVisible(), form);
            QVERIFY2(help->text().contains(QString::fromUtf8(words)), form);
            help->close();
        }
        QVERIFY(win_->action(QStringLiteral("Tb_Visualizacao"))->isEnabled());
        QVERIFY(win_->action(QStringLiteral("Tb_Terminal"))->isEnabled());
        QVERIFY(win_->action(QStringLiteral("Mnu_Desconectar"))->isEnabled());
        // The update and download buttons stay hidden even when their menu state would enable
        // them.
        QVERIFY(!win_->action(QStringLiteral("Tb_Atualizacao"))->isVisible());
        QVERIFY(!win_->action(QStringLiteral("Tb_Downloads"))->isVisible());
    }

    void attachedWindowsOpenFromTheirToolButton()
    {
        using S = MainWindow::MenuState;
        // The window has the main window as parent, so it is destroyed with it at cleanup.
        auto* files = new QWidget(win_.get(), Qt::Window);
        files->setObjectName(QStringLiteral("Form_teste"));
        QAction* button = win_->action(QStringLiteral("Tb_Arquivos"));
        QVERIFY(!button->isEnabled());
        // Attaching registers the window under its object name and ties it to the named tool
        // button, without showing it.
        win_->attachWindow(files, {"Tb_Arquivos"});
        QVERIFY(!files->isVisible());
        QVERIFY(win_->windows().find(QStringLiteral("Form_teste")) == files);
        win_->setMenuState(S::Disconnected);
        QVERIFY(!button->isEnabled()); // the button still follows the connection state
        // The button is enabled once connected, has a real tooltip, and its trigger shows the
        // attached window.
        win_->setMenuState(S::Connected);
        QVERIFY(button->isEnabled());
        QVERIFY(button->toolTip() != MainWindow::notAvailableText());
        button->trigger();
        QVERIFY(files->isVisible());
    }

    void sessionEventsSetTheMenus()
    {
        using S = MainWindow::MenuState;
        QVERIFY(win_->menuState() == S::Disconnected);
        Session& session = core_->session();
        // The menu state follows the session's signals: connected, then the certificate on and off
        // again.
        Q_EMIT session.connectedChanged(true);
        QVERIFY(win_->menuState() == S::Connected);
        Q_EMIT session.certificateStateChanged(true, false);
        QVERIFY(win_->menuState() == S::ConnectedCertificate);
        Q_EMIT session.certificateStateChanged(false, false);
        QVERIFY(win_->menuState() == S::Connected);
        // connectRequested carries true for the serial item and false for the Ethernet item, in
        // the order the items were triggered.
        QSignalSpy requests(win_.get(), &MainWindow::connectRequested);
        win_->setMenuState(S::Disconnected);
        win_->action(QStringLiteral("Mnu_ConectarRS232"))->trigger();
        win_->action(QStringLiteral("Mnu_ConectarEthernet"))->trigger();
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.at(0).at(0).toBool(), true);
        QCOMPARE(requests.at(1).at(0).toBool(), false);
        // The port label takes the text of the link's signal as given.
        Q_EMIT core_->link().portLabelChanged(QStringLiteral("Porta: 1771"));
        QCOMPARE(win_->portLabel().text(), QStringLiteral("Porta: 1771"));
    }

    void workingFoldersAreMadeAndTheDeviceFolderOnANewDevice()
    {
        // A reference to the window's paths, so the later calls that change them are seen through
        // it.
        const AppFiles& f = win_->files();
        // Every folder lives under "_QLN Files/" in the temporary folder, each path ending with a
        // slash.
        const QString data = dir_->path() + QStringLiteral("/_QLN Files/");
        QCOMPARE(f.dataFolder, data);
        QCOMPARE(f.logsFolder, data + QStringLiteral("Logs/"));
        QCOMPARE(f.downloadsFolder, data + QStringLiteral("Downloads/"));
        QCOMPARE(f.libraryFolder, data + QStringLiteral("Biblioteca/"));
        QCOMPARE(f.userFolder, data + QStringLiteral("Biblioteca/Usuário/"));
        QCOMPARE(f.libraryIni, data + QStringLiteral("Biblioteca/Library.ini"));
        QVERIFY(f.settingsFile.isEmpty());
        for (const QString& folder : {f.logsFolder, f.downloadsFolder, f.userFolder})
            QVERIFY2(QDir(folder).exists(), qPrintable(folder));
        QVERIFY(QFile::exists(f.libraryIni));

        // An identification with false makes no device folder; with true the folder is the device
        // key under the logs folder, created on disk.
        Identification id;
        id.deviceKey = QStringLiteral("23004711");
        win_->identified(id, false);
        QVERIFY(f.deviceLogFolder.isEmpty());
        win_->identified(id, true);
        QCOMPARE(f.deviceLogFolder, f.logsFolder + QStringLiteral("23004711/"));
        QVERIFY(QDir(f.deviceLogFolder).exists());

        // Only a plain name, one level under an existing logs folder.
        QCOMPARE(makeDeviceLogFolder(f, QStringLiteral("../x")), QString());
        QCOMPARE(makeDeviceLogFolder(f, QStringLiteral("a/b")), QString());
        QVERIFY(QDir(f.logsFolder).removeRecursively());
        // chopped(1) removes the trailing slash, so the blocking file takes the path of the
        // removed logs folder and no folder can be created under it.
        QFile blocker(f.logsFolder.chopped(1));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        id.deviceKey = QStringLiteral("99990000");
        win_->identified(id, true);
        QVERIFY(f.deviceLogFolder.isEmpty());

        // A second start finds everything in place and keeps the library file.
        QFile ini(f.libraryIni);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[x]\n");
        ini.close();
        // Removing the blocker lets createAppFiles make the logs folder again; the size 4 shows
        // the library file was kept.
        QFile::remove(f.logsFolder.chopped(1));
        QVERIFY(createAppFiles(f));
        QCOMPARE(QFileInfo(f.libraryIni).size(), 4);
    }

    void picturesLoadAndAMissingOneIsSaidOnce()
    {
        // Every one of the 17 named pictures loads and no loading-error notice is shown.
        for (const QString& name : Pictures::names())
            QVERIFY2(win_->pictures().get(name) != nullptr, qPrintable(name));
        QCOMPARE(Pictures::names().size(), 17);
        QVERIFY(notices(QStringLiteral("LOADING RESOURCES ERROR")).isEmpty());

        MainWindowOptions options;
        options.dataRoot = dir_->path();
        options.picturePrefix = dir_->path() + QStringLiteral("/none/");
        // A second core on the same clock for a window whose pictures all fail to load.
        ConsoleCore other(*clock_);
        other.setTimersEnabled(false);
        {
            // The window lives in its own block so it is destroyed before the core it uses.
            MainWindow broken(other, options);
            // All the missing pictures give one notice, not one per picture.
            QCOMPARE(notices(QStringLiteral("LOADING RESOURCES ERROR")).size(), 1);
            // The window is built all the same.
            QVERIFY(broken.nozzlePanel().cell(99) != nullptr);
            // Status 'L' still sets tag 4 on nozzle 1, the free state, with no picture to show.
            other.models().nozzles.applyStatus("L");
            QCOMPARE(broken.nozzlePanel().cell(1)->stateImage()->tag(), 4);
        }
    }

    // The status area has a title bar, the nozzle grid, a legend and a collapsed bar shown only
    // while the rest is hidden.
    void statusAreaCollapsesAndExpands()
    {
        auto* title = win_->findChild<QWidget*>(QStringLiteral("Pnl_StatusTitle"));
        auto* grid = win_->findChild<QWidget*>(QStringLiteral("Pnl_GradeBicos"));
        auto* legend = win_->findChild<QWidget*>(QStringLiteral("Pnl_Legend"));
        auto* collapsed = win_->findChild<QWidget*>(QStringLiteral("Pnl_StatusCollapsed"));
        QVERIFY(title && grid && legend && collapsed);
        QVERIFY(collapsed->isHidden());
        // findChildren lists the labels in creation order, so the expected list also checks their
        // order.
        QStringList captions;
        for (QLabel* l : legend->findChildren<QLabel*>())
            captions << l->text();
        // The seven states, then what a cell shows besides a state.
        QCOMPARE(captions, (QStringList{"Abastecendo", "Bloqueado", "Livre", "Falha", "Pronto", "Concluiu", "Espera",
                                        "Não configurado", "Wireless", "Sem comunicação"}));
        // With the view grid beside it in a laptop-size window, every caption is whole.
        win_->setMenuState(MainWindow::MenuState::Connected);
        win_->action(QStringLiteral("Tb_Visualizacao"))->setChecked(true);
        win_->resize(1024, 700);
        QTRY_VERIFY(legend->width() <= win_->width());
        QCoreApplication::processEvents();
        for (QLabel* l : legend->findChildren<QLabel*>())
            QVERIFY2(l->width() >= l->sizeHint().width() && l->isVisible(), qPrintable(l->text()));
        win_->action(QStringLiteral("Tb_Visualizacao"))->setChecked(false);

        // Double-clicking the title or the collapsed bar and clicking either bar's tool button
        // each switch between the two layouts.
        sendMouse(title, QEvent::MouseButtonDblClick);
        QVERIFY(grid->isHidden());
        QVERIFY(legend->isHidden());
        QVERIFY(!collapsed->isHidden());
        collapsed->findChild<QToolButton*>()->click();
        QVERIFY(!grid->isHidden());
        QVERIFY(collapsed->isHidden());
        title->findChild<QToolButton*>()->click();
        QVERIFY(grid->isHidden());
        sendMouse(collapsed, QEvent::MouseButtonDblClick);
        QVERIFY(!grid->isHidden());
        QVERIFY(!legend->isHidden());
    }

    // While the link is down the cells turn grey and say so, but keep their last state.
    void boardIsGreyWhileTheLinkIsDown()
    {
        table().applyStatus("LLB");
        QVERIFY(!panel().stale());
        const int redraws = cell(1)->redraws();

        // Down: every cell grey and saying so, the last states still drawn.
        core_->session().setConnectedForTesting(false);
        QVERIFY(panel().stale());
        for (int n : {1, 3, 50}) {
            QVERIFY(cell(n)->stale());
            QCOMPARE(cell(n)->hint(), QStringLiteral("Bico %1: Sem comunicação").arg(n));
            // The grey look is a graphics effect on the picture, while the tag keeps the blocked
            // state of nozzle 3.
            QVERIFY(cell(n)->stateImage()->graphicsEffect() != nullptr);
        }
        QCOMPARE(cell(3)->stateImage()->tag(), int(kBlocked));
        // A screenshot of the down state is saved to the test output folder.
        QVERIFY(win_->grab().save(QDir(test::outputDir()).filePath(QStringLiteral("main_window_no_link.png"))));

        // Up again, but only the next status reply makes the board live.
        core_->session().setConnectedForTesting(true);
        // Coming back up is not enough: the board stays stale until the next status reply.
        QVERIFY(panel().stale());
        table().applyStatus("LLB");
        QVERIFY(!panel().stale());
        QCOMPARE(cell(1)->hint(), QStringLiteral("Bico 1: Livre"));
        QVERIFY(cell(1)->stateImage()->graphicsEffect() == nullptr);
        // Removing the grey effect does not count as a redraw; nozzle 1's state is the same, so
        // its count is unchanged.
        QCOMPARE(cell(1)->redraws(), redraws); // an unchanged nozzle is not drawn again
    }

    // Arrow keys move the focus from cell to cell inside the 20-column grid.
    void cellsAreReachedWithTheKeys()
    {
        setEditing(2, true);
        table().applyStatus(QByteArray(30, 'L'));
        // The window must be active for the cells to take keyboard focus.
        win_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win_.get()));
        cell(1)->setFocus();
        QTRY_VERIFY(cell(1)->hasFocus());
        QTest::keyClick(cell(1), Qt::Key_Right);
        QVERIFY(cell(2)->hasFocus());
        // Down adds 20: from nozzle 2 to 22; Up returns to 2 and Left to 1.
        QTest::keyClick(cell(2), Qt::Key_Down);
        QVERIFY(cell(22)->hasFocus());
        QTest::keyClick(cell(22), Qt::Key_Up);
        QTest::keyClick(cell(2), Qt::Key_Left);
        QTest::keyClick(cell(1), Qt::Key_Left); // the edge: stays
        QVERIFY(cell(1)->hasFocus());
        // Only cell 1 is reached by Tab; the other cells take focus by click or by the arrows.
        QCOMPARE(cell(1)->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(cell(2)->focusPolicy(), Qt::ClickFocus); // one cell in the tab chain

        // Enter opens the nozzle's menu.
        QTest::keyClick(cell(1), Qt::Key_Down);
        QTest::keyClick(cell(21), Qt::Key_Return);
        NozzleMenu& menu = win_->nozzleMenu();
        QTRY_VERIFY(menu.isVisible());
        QCOMPARE(menu.item(QStringLiteral("Pop_Title"))->text(), QStringLiteral("===== Bico 21 ====="));
        menu.hide();
    }

    // "LLNNB" configures nozzles 1, 2 and 5; cellPlace gives the row first and the column second.
    void onlyTheConfiguredNozzlesOnRequest()
    {
        table().applyStatus("LLNNB");
        QCOMPARE(panel().cellPlace(5), QPoint(0, 4));
        // With configured-only on, nozzle 5 takes the third slot of row 0 after 1 and 2, and a
        // hidden nozzle has no place, (-1, -1).
        panel().configuredOnlyBox()->click();
        QVERIFY(panel().configuredOnly());
        QVERIFY(cell(3)->isHidden());
        QVERIFY(cell(99)->isHidden());
        QCOMPARE(panel().cellPlace(5), QPoint(0, 2));
        QCOMPARE(panel().cellPlace(3), QPoint(-1, -1));

        // A nozzle the device reports later takes its place in order.
        table().applyStatus("LLLNB");
        // Nozzle 3 now configured goes before 5, which moves to the fourth slot; the layout may
        // follow later, hence the retry.
        QTRY_COMPARE(panel().cellPlace(3), QPoint(0, 2));
        QCOMPARE(panel().cellPlace(5), QPoint(0, 3));

        // The cells keep their size (but for the spacing of the empty rows):
        // the rows they leave stay empty.
        win_->resize(1280, 950);
        QTRY_VERIFY(cell(1)->height() > 0);
        const int shown = cell(1)->height();
        panel().setConfiguredOnly(false);
        QTRY_VERIFY(!cell(99)->isHidden());
        // Showing every cell again keeps the cell height within 4 pixels of the configured-only
        // height.
        QTRY_VERIFY(std::abs(cell(1)->height() - shown) <= 4);
        QCOMPARE(panel().cellPlace(5), QPoint(0, 4));
    }

    void escapeClosesChildWindows()
    {
        // Escape hides both the about window and the message history window.
        win_->action(QStringLiteral("Mnu_Sobre"))->trigger();
        AboutWindow& about = win_->child<AboutWindow>();
        QTRY_VERIFY(about.isVisible());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());

        auto* history = win_->findChild<QWidget*>(QStringLiteral("Form_Mensagens"));
        QVERIFY(history);
        win_->findChild<QToolButton*>(QStringLiteral("Btn_Mensagens"))->click();
        QVERIFY(history->isVisible());
        QTest::keyClick(history, Qt::Key_Escape);
        QVERIFY(!history->isVisible());
    }

    void captionAndStatusBarShowTheLink()
    {
        // The device has not answered yet: the link is being made.
        core_->session().setConnectedForTesting(false);
        QCOMPARE(win_->linkLabel().text(), QStringLiteral("Sem conexão | Modo edição"));
        ComHw& hw = core_->hw();
        hw.transport = Transport::Tcp;
        hw.hostAddress = QStringLiteral("127.0.0.1");
        hw.tcpPort = 1771;
        // With the session bit set and a TCP target, the dialog signal appends the address to the
        // caption and "conectando" to the status label.
        core_->session().setStateBitForTesting(req::kSession);
        Q_EMIT core_->link().connectionDialogRequested();
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo edição | Ethernet 127.0.0.1:1771"));
        QCOMPARE(win_->linkLabel().text(), QStringLiteral("Ethernet 127.0.0.1:1771 – conectando | Modo edição"));

        // Whoever sets the caption, the link stays at its end.
        win_->setAccessMode(AccessMode::Consult);
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta | Ethernet 127.0.0.1:1771"));
        QCOMPARE(win_->linkLabel().text(), QStringLiteral("Ethernet 127.0.0.1:1771 – conectando | Modo consulta"));
        // Whoever sets another caption, it keeps its one format.
        win_->setWindowTitle(MainWindow::captionFor(1) + QStringLiteral(" | [SERIAL]"));
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta | Ethernet 127.0.0.1:1771"));

        hw.transport = Transport::Serial;
        hw.serialName = QStringLiteral("/dev/ttyUSB0");
        // A link-up with the serial transport shows the port name in place of the address.
        Q_EMIT core_->link().linkUpChanged(true);
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta | Serial /dev/ttyUSB0"));
        QVERIFY(win_->linkLabel().text().startsWith(QStringLiteral("Serial /dev/ttyUSB0 – ")));
        // The protocol the device reports is the title's, as "Informações" shows it.
        Identification id;
        // The protocol character 'c' from the identification shows as "Prot. Emul.: CBC" before
        // the link part.
        id.emulatedProtocolChar = 'c';
        Q_EMIT core_->session().identified(id, false);
        QCOMPARE(win_->windowTitle(),
                 QStringLiteral("QLN Console 1.8.00 | Modo consulta | Prot. Emul.: CBC | Serial /dev/ttyUSB0"));
        // Disconnected: the address and the protocol leave the title.
        core_->session().setStateBitForTesting(req::kSession, false);
        Q_EMIT core_->link().linkUpChanged(false);
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta"));
        // The transport and connection flags are put back before cleanup.
        hw.transport = Transport::None;
        core_->session().setConnectedForTesting(true);
    }

    // A child window is made the first time it is wanted, and the same object is shown again after
    // it is closed.
    void childWindowsAreMadeOnFirstUse()
    {
        // Made by its tool button, once, with what it was wired to at start.
        const QString diag = QStringLiteral("Form_Diagnosticos");
        QVERIFY(!win_->windows().isMade(diag));
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        win_->action(QStringLiteral("Tb_Diagnosticos"))->trigger();
        QVERIFY(win_->windows().isMade(diag));
        QWidget* made = win_->windows().find(diag);
        QVERIFY(made && made->isVisible());
        // The typed lookup and the lookup by name give the same window.
        QCOMPARE(static_cast<QWidget*>(&win_->child<DiagWindow>()), made);
        made->close();
        win_->action(QStringLiteral("Tb_Diagnosticos"))->trigger();
        QCOMPARE(win_->windows().find(diag), made);
        QVERIFY(made->isVisible());
        // Asked for by type: the editor the panels open is made then.
        QVERIFY(!win_->windows().isMade(QStringLiteral("Form_ConfiguracaoBombas")));
        // A signal from the diagnostics window's actions makes the configuration window on demand
        // and shows it.
        Q_EMIT win_->child<DiagWindow>().actions().openEditorWirelessDevice(QStringLiteral("00:11:22:33:44:55"));
        QVERIFY(win_->windows().isMade(QStringLiteral("Form_ConfiguracaoBombas")));
        QVERIFY(win_->child<ConfigWindow>().isVisible());
    }

    // Every child window is made first, so the search covers every window, not only the ones
    // opened so far.
    void everyControlHasAnAccessibleName()
    {
        // The main window and every child window (made now if they were not
        // yet), through the accessibility tree.
        win_->windows().all();
        QStringList unnamed;
        for (QWidget* w : win_->findChildren<QWidget*>()) {
            // Only visible controls must have a name; the list of offenders names each class,
            // object and window.
            if (isControl(w) && !w->isHidden() && !hasAccessibleName(w))
                unnamed << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" in ")
                               + w->window()->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));

        // No two controls of one window share a name, and a field, a list or
        // a counter is named by its label, never by the value it holds.
        QStringList twice, byValue;
        // For each window, names in lower case mapped to the object that used them first, so a
        // second use is reported with both objects.
        QHash<QWidget*, QHash<QString, QString>> names;
        for (QWidget* w : win_->findChildren<QWidget*>()) {
            // This pass also includes hidden controls.
            if (!isControl(w))
                continue;
            const QString name = accessibleNameOf(w);
            if (name.isEmpty())
                continue;
            QHash<QString, QString>& window = names[w->window()];
            const QString key = name.toLower();
            if (window.contains(key))
                twice << name + QStringLiteral(": ") + window.value(key) + QStringLiteral(" and ") + w->objectName()
                             + QStringLiteral(" in ") + w->window()->objectName();
            window.insert(key, w->objectName());
            // Only combo boxes, line edits and spin boxes hold a value; any other control keeps an
            // empty value and is never reported here.
            QString value;
            if (auto* c = qobject_cast<QComboBox*>(w))
                value = c->currentText();
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                value = e->text();
            else if (auto* b = qobject_cast<QAbstractSpinBox*>(w))
                value = b->text();
            // A name equal to the trimmed value means the control is named by its content, which
            // is reported.
            if (!value.trimmed().isEmpty() && name == value.trimmed())
                byValue << name + QStringLiteral(" (") + w->objectName() + QStringLiteral(")");
        }
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral("\n"))));
        QVERIFY2(byValue.isEmpty(), qPrintable(byValue.join(QStringLiteral("\n"))));
    }

    void chosenRadioButtonStandsOutOnADarkPalette()
    {
        // A dark palette of greys for the backgrounds, light text and a blue highlight.
        QPalette dark;
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            dark.setColor(role, QColor(45, 45, 45));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(220, 220, 220));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        // The centre of the indicator, chosen and not.
        const auto centre = [&](bool chosen) {
            QRadioButton b(QStringLiteral("Opção"));
            b.setPalette(dark);
            b.setChecked(chosen);
            b.resize(b.sizeHint());
            QStyleOptionButton o;
            o.initFrom(&b);
            const QRect r = b.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, &b);
            return b.grab().toImage().pixelColor(r.center());
        };
        const QColor on = centre(true), off = centre(false);
        // A chosen and an unchosen button must differ by more than 60 in lightness or in hue.
        QVERIFY2(std::abs(on.lightness() - off.lightness()) > 60 || std::abs(on.hue() - off.hue()) > 60,
                 qPrintable(QStringLiteral("%1 / %2").arg(on.name(), off.name())));
    }

    void messageHistoryKeepsAndFindsMessages()
    {
        MessageHistoryModel& history = win_->messageHistory();
        win_->showStatusMessage(
            QStringLiteral("Conexão recusada por 127.0.0.1, porta 1771: nenhum serviço atende nesta porta."), rgb::kRed,
            5000);
        win_->showStatusMessage(QStringLiteral("Bico 07 – Configuração do usuário 'Modo Livre': Sucesso"), rgb::kBlue,
                                5000);
        // 5001 ms passes both 5000 ms durations, so the line is empty while the history keeps both
        // messages.
        clock_->advance(5001);
        win_->statusLabel().expire();
        QVERIFY(win_->statusLabel().text().isEmpty());
        QCOMPARE(history.rowCount(), 2);
        // Row 0 is the newest message; entry 1 is the older, red one, and the text column has a
        // foreground colour.
        QCOMPARE(history.index(0, MessageHistoryModel::kText).data().toString(),
                 QStringLiteral("Bico 07 – Configuração do usuário 'Modo Livre': Sucesso"));
        QCOMPARE(history.entry(1).rgb, rgb::kRed);
        QVERIFY(history.index(0, MessageHistoryModel::kText).data(Qt::ForegroundRole).isValid());

        auto* window = win_->findChild<MessageHistoryWindow*>();
        QVERIFY(window);
        QCOMPARE(window->countLabel()->text(), QStringLiteral("2 mensagens"));
        // The search ignores case: "RECUSADA" finds the lower-case word, and the count shows
        // matches of the total.
        window->search(QStringLiteral("RECUSADA"));
        QCOMPARE(window->filter()->rowCount(), 1);
        QCOMPARE(window->countLabel()->text(), QStringLiteral("1 de 2 mensagens"));
        window->show();
        QVERIFY(window->grab().save(QDir(test::outputDir()).filePath(QStringLiteral("message_history.png"))));
        const QString line = window->selectedText();
        QVERIFY2(line.endsWith(QStringLiteral(
                     " - Conexão recusada por 127.0.0.1, porta 1771: nenhum serviço atende nesta porta.")),
                 qPrintable(line));
        // 19 is the length of the "dd/MM/yyyy HH:mm:ss" prefix before the " - " separator.
        QCOMPARE(line.indexOf(QStringLiteral(" - ")), 19); // "dd/MM/yyyy HH:mm:ss" first
        window->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), line);
        window->search(QString());
        QCOMPARE(window->filter()->rowCount(), 2);

        // The last thousand are kept.
        for (int i = 0; i < MessageLog::kCapacity + 5; ++i)
            history.add(QStringLiteral("mensagem %1").arg(i), rgb::kBlack);
        QCOMPARE(history.rowCount(), MessageLog::kCapacity);
        QCOMPARE(history.entry(0).text, QStringLiteral("mensagem %1").arg(MessageLog::kCapacity + 4));
        QCOMPARE(history.entry(MessageLog::kCapacity - 1).text, QStringLiteral("mensagem 5"));
        QCOMPARE(window->filter()->rowCount(), MessageLog::kCapacity);
        // The count uses a dot for thousands, and one message is singular.
        QCOMPARE(window->countLabel()->text(), QStringLiteral("1.000 mensagens"));
        history.clear();
        history.add(QStringLiteral("só uma"), rgb::kBlack);
        QCOMPARE(window->countLabel()->text(), QStringLiteral("1 mensagem"));
    }
};

// The test class is in this .cpp with Q_OBJECT, so its moc output is included at the end.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
