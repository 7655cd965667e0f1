// The nozzle commands as the operator gives them: the nozzle menu's items on
// a main window that talks to nothing, the request each one hands to the
// session, the inversion with its question, the replies that open the price
// and information windows, and the rules of the price and preset windows.

#include "session/console_core.h"
#include "support/test_util.h"
#include "ui/main/main_window.h"
#include "ui/main/new_price_window.h"
#include "ui/main/nozzle_info_window.h"
#include "ui/main/nozzle_menu.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/operator_commands.h"
#include "ui/main/preset_window.h"
#include "ui/main/status_line_label.h"
#include "widgets/picture_box.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace qln;

namespace {

// Collects the visible top-level message boxes whose text equals the given text exactly. The tests
// count them to check that a refusal showed exactly one box, or none. Because the match is on the
// full text, a box with slightly different wording is not found.
QList<QMessageBox*> visibleBoxes(const QString& text)
{
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text() == text)
            found.append(box);
    }
    return found;
}

// Closes every visible message box so that one test's boxes are not counted by the next test's
// visibleBoxes checks. Both cleanup and the zero-price loop depend on this.
void closeBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->close();
    }
}

// The reply frame of a payload, as the parser leaves it.
QByteArray reply(const QByteArray& payload)
{
    return test::replyFrame(payload, false);
}

} // namespace

// Drives the main window's nozzle commands through the fixture's window, core and clock. Each test
// function starts from the state init sets up and ends through cleanup.
class OperatorCommandsTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    // These references are bound to the fixture's owning pointers at construction, which works
    // because fx_ is declared above them. They therefore see whatever fx_.open() creates, with no
    // rebinding per test.
    std::unique_ptr<QTemporaryDir>& dir_{fx_.dir};
    std::unique_ptr<ManualClock>& clock_{fx_.clock};
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    // Each shortcut dereferences a fixture pointer, so it is only usable between init and cleanup.
    NozzleTable& table() { return core_->models().nozzles; }
    NozzlePanel& panel() { return win_->nozzlePanel(); }
    Session& session() { return core_->session(); }
    // The request submitted last, or the inversion waiting for its second
    // nozzle.
    UserRequest request()
    {
        // Falls back to the inversion draft when the session holds nothing pending, so the
        // inversion tests can inspect the half-built request before it reaches the session.
        const UserRequest u = session().newestIntent();
        return u.pending() ? u : win_->commands().inversionDraft();
    }
    // True when the session's intent queue holds anything, that is, when a request was actually
    // handed over rather than only drafted or refused.
    bool ready() { return !session().intents().idle(); }
    // The access mode arrives as an int and is cast. init passes 2 with a valid certificate, which
    // is the state every test below expects commands to go through in.
    void setEditing(int accessMode, bool certificate)
    {
        session().setAccessMode(static_cast<AccessMode>(accessMode));
        session().setStateBitForTesting(req::kCertificateValid, certificate);
    }
    // Opens the nozzle menu on nozzle n and chooses an item.
    void choose(int n, const char* item)
    {
        // Clicking the cell's state image opens the nozzle menu by the same route as the
        // operator's click.
        win_->nozzleClicked(panel().cell(n)->stateImage());
        NozzleMenu& menu = win_->nozzleMenu();
        // A failed QVERIFY returns only from choose, not from the calling test. The failure is
        // still recorded, but the caller goes on running.
        QVERIFY(menu.isVisible());
        // Items are looked up by their internal names, such as "BeakFree", not by the text the
        // menu shows.
        menu.item(QString::fromLatin1(item))->trigger();
        // Hiding here leaves the menu closed before the next choose, whatever the triggered item
        // did with it.
        menu.hide();
    }
    // Empties the session's intents so that later request() and ready() checks in the same test
    // see only what happens afterwards.
    void forget() { session().clearIntentsForTesting(); }

private Q_SLOTS:
    void init()
    {
        // If init fails, QtTest does not run that test function, so nothing below runs against a
        // window that failed to open.
        QVERIFY(fx_.open());
        setEditing(2, true);
        // One status character per nozzle, all 'L' (shown as SLIVRE in the preset data). The later
        // tests write 6 'L' plus one character, which makes the seventh character nozzle 7's
        // status.
        table().applyStatus(QByteArray(20, 'L'));
    }

    void cleanup()
    {
        // Boxes are closed before the fixture closes, so no box outlives its test.
        closeBoxes();
        fx_.close();
    }

    // Each row gives the menu item, the nozzle, its wireless flag before the click, the expected
    // code, the arguments as sent, the label, and whether the panel keeps its selection. A code of
    // 0 means nothing should be handed to the session.
    void menuItemsHandOverTheirRequests_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("nozzle");
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("selectionKept");

        // A local table keeps each case on one line. Its C strings are turned into Qt types only
        // when the rows are added.
        const struct {
            const char* item;
            int nozzle;
            bool wireless;
            int code;
            const char* args;
            const char* label;
            bool kept;
        } rows[] = {
            {"BeakFree", 7, false, 0x13, "0701", "Modo Livre", false},
            {"BeakAutor", 7, false, 0x13, "0702", "Modo Autorizado", false},
            {"BeakBloqued", 7, false, 0x13, "0703", "Modo Bloqueado", false},
            {"BeakStop", 7, false, 0x13, "0704", "Parar abastecimento", false},
            {"BeakPause", 7, false, 0x13, "0705", "Pausar Abastecimento", false},
            {"Pop_HabilitarSensorTga", 7, false, 0x13, "0706", "Habilitar Sensor TGA", true},
            {"Pop_DesabilitarSensorTga", 7, false, 0x13, "0707", "Desabilitar Sensor TGA", true},
            {"Pop_WifiEnable", 12, false, 0x13, "1211", "Habilitar Wireless", false},
            {"Pop_WifiEnable", 12, true, 0x13, "1212", "Desabilitar Wireless", false},
            // No device yet: firmware 0 reads with the short sub-codes.
            {"Pop_Informacoes", 7, false, 0x05, "0704", "", false},
            {"Pop_AlterarPreco", 7, false, 0x05, "0703", "", false},
            // Nozzle 7 is listed by pump position 17.
            {"Pop_ConfigurarSensorTga", 7, false, 0x1D, "02A2150120", "Configurar Sensor", true},
            {"Pop_DesconfigurarSensorTga", 7, false, 0x1E, "02A2", "Desconfigurar Sensor TGA", false},
            {"Pop_DesconfigurarSensorTga", 9, false, 0, "", "", false}, // no position lists it
            {"Pop_ClrCfg", 7, false, 0x20, "", "Desconfigurar Bico", false},
        };
        // The row name joins item, nozzle and " wireless", so repeated items get distinct names.
        // For example, Pop_WifiEnable appears as "Pop_WifiEnable 12" and "Pop_WifiEnable 12
        // wireless".
        for (const auto& r : rows)
            QTest::addRow("%s %d%s", r.item, r.nozzle, r.wireless ? " wireless" : "")
                << QString::fromLatin1(r.item) << r.nozzle << r.wireless << r.code << QByteArray(r.args)
                << QString::fromUtf8(r.label) << r.kept;
    }

    void menuItemsHandOverTheirRequests()
    {
        QFETCH(QString, item);
        QFETCH(int, nozzle);
        QFETCH(bool, wireless);
        QFETCH(int, code);
        QFETCH(QByteArray, args);
        QFETCH(QString, label);
        QFETCH(bool, selectionKept);
        // Puts nozzle 7 in position 17's second slot, so the TGA configure and unconfigure rows
        // find nozzle 7 there. Nozzle 9 sits in no position, so its row expects code 0 and empty
        // arguments.
        core_->models().positions.config(17).nozzle[1] = 7;
        // The current wireless flag picks the toggle direction. Off gives "1211" (Habilitar); on
        // gives "1212" (Desabilitar).
        table().setWireless(nozzle, wireless);

        choose(nozzle, item.toLatin1().constData());
        QCOMPARE(int(request().code), code);
        QCOMPARE(request().sentArgs(), args);
        QCOMPARE(request().label, label);
        // Rows with code 0 expect an empty queue; every other row expects its request queued.
        QCOMPARE(ready(), code != 0);
        // Only the TGA enable, disable and configure rows keep the panel's selection.
        QCOMPARE(!panel().selectedNozzle().isEmpty(), selectionKept);
        // The 0x20 row sends empty arguments, so its nozzle is checked in nozzleNumber instead.
        if (code == 0x20)
            QCOMPARE(int(request().nozzleNumber), nozzle);
        // None of these items may leave the window in pick mode, which the inversion test below
        // enters.
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
    }

    void aSecondCommandQueuesBehindTheFirst()
    {
        // A command chosen while another waits queues behind it, in arrival
        // order, and the status line says so; nothing is replaced and no box
        // is shown.
        choose(7, "BeakBloqued");
        // The second command, for another nozzle, arrives while the first still waits.
        choose(8, "BeakFree");
        const std::deque<Intent>& waiting = session().intents().waiting();
        QCOMPARE(int(waiting.size()), 2);
        // The queue keeps arrival order: nozzle 7's "0703" first, then nozzle 8's "0801". The
        // first two digits of each argument are the nozzle number.
        QCOMPARE(waiting[0].user().sentArgs(), QByteArray("0703"));
        QCOMPARE(waiting[1].user().sentArgs(), QByteArray("0801"));
        QVERIFY(win_->statusLabel().message().contains(QStringLiteral("'Modo Livre' na fila")));
        QVERIFY(visibleBoxes(QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde..."))
                    .isEmpty());
        // Drops both queued intents before cleanup.
        forget();
    }

    void oldFirmwareRefusesInformation()
    {
        // With the "QUI" family, the information item is refused with a firmware message instead
        // of being sent.
        session().setDeviceFamily(QStringLiteral("QUI"));
        choose(7, "Pop_Informacoes");
        QCOMPARE(visibleBoxes(QStringLiteral("Erro, atualize a versão do firmware")).size(), 1);
        // Neither a submitted request nor a draft is left behind.
        QVERIFY(!request().pending());
    }

    void inversionSecondClickCompletesIt()
    {
        choose(3, "Pop_InverterBicos");
        QCOMPARE(int(request().code), 25);
        // The draft holds only the first nozzle, "03", with argLength 0, so it is not yet complete
        // and, as the next checks show, not queued.
        QCOMPARE(request().args.left(2), QByteArray("03"));
        QCOMPARE(request().argLength, 0);
        QCOMPARE(request().label, QStringLiteral("Inversão de Bicos"));
        QVERIFY(!ready());
        QVERIFY(win_->application().test(ApplicationState::kPickMode));
        QVERIFY(panel().selectedNozzle().isEmpty());

        QMessageBox* box = win_->commands().inversionQuestion();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Inversão de Bicos"));
        // It says that it comes first and how to go on or give up.
        QCOMPARE(box->text(), OperatorCommands::inversionText(QStringLiteral("03")));
        QVERIFY(box->text().contains(QStringLiteral("vem antes")));
        QVERIFY(box->text().contains(QStringLiteral("\"Não\" cancela")));
        // Answering Yes keeps pick mode, because the second nozzle is still to be clicked.
        box->button(QMessageBox::Yes)->click();
        QVERIFY(win_->application().test(ApplicationState::kPickMode));

        // The second click lands on the number label rather than the state image. It completes the
        // arguments as "03" plus "12", giving "0312".
        win_->nozzleClicked(panel().cell(12)->numberLabel());
        QCOMPARE(request().sentArgs(), QByteArray("0312"));
        QVERIFY(ready());
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        // The completing click must not open the nozzle menu as an ordinary click would.
        QVERIFY(!win_->nozzleMenu().isVisible());
    }

    void inversionEndsWithEscapeOrNo()
    {
        // Escape while the question is still open: cancelled, question gone.
        choose(3, "Pop_InverterBicos");
        // A QPointer turns null if the box is deleted, so the later visibility check stays valid
        // whether cancelling hides the box or deletes it.
        QPointer<QMessageBox> box = win_->commands().inversionQuestion();
        // Escape is sent to the main window, not to the box.
        QTest::keyClick(win_.get(), Qt::Key_Escape);
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        QVERIFY(!request().pending());
        QVERIFY(!box || !box->isVisible());

        // "No": no request pending.
        choose(4, "Pop_InverterBicos");
        // Before No is answered, the draft exists and counts as pending.
        QVERIFY(request().pending());
        win_->commands().inversionQuestion()->button(QMessageBox::No)->click();
        QVERIFY(!request().pending());
        QVERIFY(!ready());
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        // The menu opens again.
        win_->nozzleClicked(panel().cell(4)->stateImage());
        QVERIFY(win_->nozzleMenu().isVisible());
        win_->nozzleMenu().hide();
    }

    void informationReplyFillsTheWindow()
    {
        choose(7, "Pop_Informacoes");
        // The information window already exists and is bound to nozzle 7 before any reply arrives,
        // but it stays hidden until a reply comes.
        NozzleInfoWindow& info = win_->child<NozzleInfoWindow>();
        QCOMPARE(info.nozzle(), 7);
        QVERIFY(!info.isVisible());

        // Sub-code 8: two totals and three prices.
        UserRequest u = request();
        u.args = "0708";
        // The payload is "05" followed by the echoed "0708", two 10-digit totals, and three
        // 6-digit prices.
        win_->commands().userRequestReply(u, ReplyView(reply("050708"
                                                             "0000123456"
                                                             "0009876543"
                                                             "005799"
                                                             "005899"
                                                             "005999")));
        QVERIFY(info.isVisible());
        QCOMPARE(info.objectName(), QStringLiteral("Formbeakinfo"));
        QCOMPARE(info.numberLabel()->text(), QStringLiteral("07"));
        // Shown as every number is: no leading zeros, decimal comma.
        QCOMPARE(info.volumeTotal()->text(), QStringLiteral("1.234,56"));
        QCOMPARE(info.moneyTotal()->text(), QStringLiteral("98.765,43"));
        QCOMPARE(info.price(0)->text(), QStringLiteral("5,799"));
        QCOMPARE(info.price(1)->text(), QStringLiteral("5,899"));
        QCOMPARE(info.price(2)->text(), QStringLiteral("5,999"));
        // The picture is SLIVRE because init left nozzle 7 in state 'L'.
        QCOMPARE(info.stateImage()->pictureName(), QStringLiteral("SLIVRE"));
        QVERIFY(info.refreshRunning());

        // Sub-code 4: one price, 4 digits up to firmware 608; a cut reply
        // leaves its missing fields empty.
        u.args = "0704";
        // Under sub-code 4 the single price is four digits, so "4321" is shown as "4,321".
        win_->commands().userRequestReply(u, ReplyView(reply("050704"
                                                             "0000000100"
                                                             "0000000200"
                                                             "4321")));
        QCOMPARE(info.price(0)->text(), QStringLiteral("4,321"));
        QVERIFY(info.price(1)->text().isEmpty());
        // Only 8 digits follow the header where a 10-digit total is expected, so both totals are
        // left empty.
        win_->commands().userRequestReply(u, ReplyView(reply("050704"
                                                             "00000001")));
        QVERIFY(info.volumeTotal()->text().isEmpty());
        QVERIFY(info.moneyTotal()->text().isEmpty());

        info.hide();
        // Hiding the window stops its refresh.
        QVERIFY(!info.refreshRunning());
    }

    void informationRefreshFollowsItsOwnNozzle()
    {
        NozzleInfoWindow& info = win_->child<NozzleInfoWindow>();
        QStringList asked;
        bool accept = false;
        // The window's refresh call is replaced by a recorder. Its return value, set by accept,
        // stands in for the request being accepted or refused.
        info.refresh = [&](const QString& nn) {
            asked << nn;
            return accept;
        };
        choose(7, "Pop_Informacoes");
        UserRequest u = request();
        win_->commands().userRequestReply(u, ReplyView(reply("050704"
                                                             "0000000100"
                                                             "0000000200"
                                                             "4321")));
        forget();

        // The nozzle's state has not changed since the reply, so a tick asks for nothing.
        info.refreshTick();
        QVERIFY(asked.isEmpty()); // nothing changed

        // The pointer now rests on another nozzle; the refresh is for 07.
        panel().selectFromControl(panel().cell(12)->stateImage());
        // Nozzle 7 turns 'A' while the selection sits on 12. The tick therefore asks for "07", not
        // the selected nozzle, and switches the picture to SABAST.
        table().applyStatus(QByteArray(6, 'L') + 'A');
        info.refreshTick();
        QCOMPARE(asked, QStringList{QStringLiteral("07")});
        QCOMPARE(info.stateImage()->pictureName(), QStringLiteral("SABAST"));
        // Refused (a request is pending): asked again on the next tick, once accepted not again.
        accept = true;
        info.refreshTick();
        info.refreshTick();
        // The first tick is accepted and makes the second call; the following tick adds none.
        QCOMPARE(asked.size(), 2);
        // A nozzle that turns unconfigured keeps its picture but is read again.
        table().applyStatus(QByteArray(6, 'L'));
        info.refreshTick();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(info.stateImage()->pictureName(), QStringLiteral("SABAST"));
        // The refresh never moves the panel's selection.
        QCOMPARE(panel().selectedNozzle(), QStringLiteral("12"));
    }

    void quietRefreshGivesWayToAPendingRequest()
    {
        choose(7, "BeakBloqued");
        // A quiet information request (second argument true) gives way to the queued command. It
        // returns false, adds nothing to the queue and shows no busy box.
        QVERIFY(!win_->commands().information(QStringLiteral("07"), true));
        QCOMPARE(int(session().intents().waitingCount()), 1);
        QCOMPARE(int(request().code), 0x13);
        QVERIFY(visibleBoxes(QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde..."))
                    .isEmpty());
    }

    void priceWindowTakesKeysByTheRule()
    {
        choose(7, "Pop_AlterarPreco");
        NewPriceWindow& price = win_->child<NewPriceWindow>();
        QVERIFY(!price.isVisible());
        // After "050703" comes the current price, "1234", which the window opens with.
        win_->commands().userRequestReply(request(), ReplyView(reply("0507031234")));
        QVERIFY(price.isVisible());
        QCOMPARE(price.windowTitle(), QStringLiteral("Novo Preço"));
        QCOMPARE(price.numberLabel()->text(), QStringLiteral("07"));
        // The current price, all selected: typing replaces it, Enter keeps it.
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("1234"));
        QCOMPARE(price.priceEdit()->selectedText(), QStringLiteral("1234"));
        // The window reports -1 decimals here, unlike the test below, where position 4 gives
        // nozzle 7 three.
        QCOMPARE(price.decimals(), -1);
        forget();

        // Firmware 0 (up to 608): 4 characters, 5 with a separator.
        QLineEdit* edit = price.priceEdit();
        // Trace of ",a1,,5x234": the leading comma is refused, 'a' is refused and '1' is taken.
        // The first comma after the digit is taken and the second refused. '5' is taken, 'x'
        // refused, '2' and '3' taken, and '4' refused at five characters. The result is "1,523".
        QTest::keyClicks(edit, QStringLiteral(",a1,,5x234"));
        QCOMPARE(edit->text(), QStringLiteral("1,523"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("1,52"));
        // setText bypasses the key filter, which leaves five digits in the field, so the typed '6'
        // is refused.
        edit->setText(QStringLiteral("12345"));
        QTest::keyClicks(edit, QStringLiteral("6"));
        QCOMPARE(edit->text(), QStringLiteral("12345"));

        // The level takes digits only; its description follows.
        price.levelBox()->setValue(2);
        QCOMPARE(price.levelDescription()->text(), QStringLiteral("2 - Débito"));
        price.levelBox()->setValue(1);
        QCOMPARE(price.levelDescription()->text(), QStringLiteral("1 - Crédito"));
        // The level box takes digits only, so 'x' leaves the value at 1.
        QTest::keyClicks(price.levelBox(), QStringLiteral("x"));
        QCOMPARE(price.levelBox()->value(), 1);
        price.levelBox()->setValue(2);

        // Enter sends and closes.
        edit->setText(QStringLiteral("15"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(int(request().code), 0x32);
        QCOMPARE(request().text1, QStringLiteral("072000015"));
        QCOMPARE(request().label, QStringLiteral("Alterar Preço Bico 07 (000015)"));
        QVERIFY(ready());
        // Sending closes the price window.
        QVERIFY(!price.isVisible());
        forget();

        // Escape and "Cancelar" close without a request.
        price.openFor(QStringLiteral("07"));
        QTest::keyClick(price.priceEdit(), Qt::Key_Escape);
        QVERIFY(!price.isVisible());
        price.openFor(QStringLiteral("07"));
        QTest::mouseClick(price.cancelButton(), Qt::LeftButton);
        QVERIFY(!price.isVisible());
        QVERIFY(!request().pending());
    }

    void priceFractionFollowsThePumpsDecimalPlaces()
    {
        // Nozzle 7 sits on a pump whose prices carry three decimal places.
        core_->models().positions.config(4).nozzle = {0, 7, 0, 0};
        core_->models().positions.config(4).decimalsPrice = 3;
        NewPriceWindow& price = win_->child<NewPriceWindow>();
        // "005899" is shown with three decimals as "5,899".
        price.openFor(QStringLiteral("07"), QStringLiteral("005899"));
        QCOMPARE(price.decimals(), 3);
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("5,899"));
        // The hint label contains a six-digit example, "006500", in the same form that the "6,5"
        // entry further down is sent in.
        QVERIFY(price.decimalsLabel()->text().contains(QStringLiteral("006500")));

        // Enter on the price as it opened sends that same price.
        QTest::keyClick(price.priceEdit(), Qt::Key_Return);
        QCOMPARE(request().text1, QStringLiteral("070005899"));
        forget();

        // "6,5" is six and a half, completed to the pump's places.
        price.openFor(QStringLiteral("07"), QStringLiteral("005899"));
        // The opening price is fully selected, so typing "6,5" replaces it. It is completed to
        // three places, "6,500", and sent as "006500". Key_Enter sends just as Return does.
        QTest::keyClicks(price.priceEdit(), QStringLiteral("6,5"));
        QTest::keyClick(price.priceEdit(), Qt::Key_Enter);
        QCOMPARE(request().text1, QStringLiteral("070006500"));
        QVERIFY(!price.isVisible());
        forget();

        // Two places: a third fraction digit is refused as it is typed.
        core_->models().positions.config(4).decimalsPrice = 2;
        price.openFor(QStringLiteral("07"), QStringLiteral("000650"));
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("6,50"));
        QTest::keyClicks(price.priceEdit(), QStringLiteral("7,251"));
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("7,25"));
    }

    // "Nível" shows that level's price as last read; a level nobody read
    // shows an empty field with a hint, never another level's price.
    void priceFieldFollowsTheLevel()
    {
        core_->models().positions.config(4).nozzle = {0, 7, 0, 0};
        core_->models().positions.config(4).decimalsPrice = 3;
        // The device family is set to "Orv", in place of the "QUI" family that the other tests set
        // to get firmware refusals.
        session().setDeviceFamily(QStringLiteral("Orv"));
        NewPriceWindow& price = win_->child<NewPriceWindow>();
        NozzleInfoWindow& info = win_->child<NozzleInfoWindow>();
        choose(7, "Pop_AlterarPreco");
        // The read request is kept before forget so it can be replayed later as the reply that
        // reopens the window.
        const UserRequest read = request();
        forget();
        win_->commands().userRequestReply(read, ReplyView(reply("0507033899")));
        QVERIFY(price.isVisible());
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("3,899"));

        // The window asks for every level's price; the answer does not open
        // the nozzle information window.
        QCoreApplication::processEvents();
        const UserRequest levels = request();
        QCOMPARE(levels.sentArgs(), QByteArray("0708"));
        forget();
        // The reply carries two totals and two prices: level 0 is "003899" and level 1 is
        // "003999".
        win_->commands().userRequestReply(levels, ReplyView(reply("050708"
                                                                  "0000001234"
                                                                  "0000005678"
                                                                  "003899"
                                                                  "003999")));
        QVERIFY(!info.isVisible());
        QCOMPARE(win_->commands().knownPrice(7, 1), QStringLiteral("003999"));

        const struct {
            int level;
            const char* shown;
        } cases[] = {{1, "3,999"}, {2, ""}, {0, "3,899"}, {1, "3,999"}};
        for (const auto& c : cases) {
            price.levelBox()->setValue(c.level);
            QCOMPARE(price.priceEdit()->text(), QString::fromUtf8(c.shown));
            // The empty case must also carry the hint in both the placeholder and the tooltip.
            if (QByteArray(c.shown).isEmpty()) {
                QVERIFY(price.priceEdit()->placeholderText().contains(QStringLiteral("nível 2 ainda não lido")));
                QVERIFY(price.priceEdit()->toolTip().contains(QStringLiteral("ainda não foi lido")));
            }
        }
        // Enter sends the price shown for the level shown.
        QTest::keyClick(price.priceEdit(), Qt::Key_Return);
        QCOMPARE(request().text1, QStringLiteral("071003999"));
        forget();

        // Opened again, it starts at level 0 with the price just read.
        win_->commands().userRequestReply(read, ReplyView(reply("0507033899")));
        QCOMPARE(price.levelBox()->value(), 0);
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("3,899"));
        forget();
    }

    void priceWindowShowsItsRefusals()
    {
        NewPriceWindow& price = win_->child<NewPriceWindow>();
        // Opened without a price, the price window allows four digits, as the refusal text below
        // states.
        price.openFor(QStringLiteral("07"));
        // A pasted price too long for the device is refused, not cut.
        price.priceEdit()->setText(QStringLiteral("1234567"));
        QVERIFY(!price.send());
        QCOMPARE(visibleBoxes(QStringLiteral("Erro, o preço tem dígitos demais (no máximo 4).")).size(), 1);
        QVERIFY(price.isVisible());
        QVERIFY(!request().pending());

        // Nothing typed, or nothing but zeros, is never a price.
        for (const QString& zero : {QString(), QStringLiteral("0"), QStringLiteral("000")}) {
            closeBoxes();
            price.priceEdit()->setText(zero);
            QTest::keyClick(price.priceEdit(), Qt::Key_Return);
            QVERIFY(price.isVisible());
            QVERIFY(!request().pending());
            QCOMPARE(visibleBoxes(zero.isEmpty() ? QStringLiteral("Erro, digite o novo preço.")
                                                 : QStringLiteral("Erro, o preço deve ser maior que zero."))
                         .size(),
                     1);
        }

        // The "QUI" family refuses even a valid price, with a message different from the one the
        // information item shows.
        session().setDeviceFamily(QStringLiteral("QUI"));
        price.priceEdit()->setText(QStringLiteral("5"));
        QVERIFY(!price.send());
        QCOMPARE(visibleBoxes(QStringLiteral("Erro, Atualize a versão do firmware da Quillonex")).size(), 1);
        QVERIFY(!request().pending());
    }

    void presetWindowFollowsTheNozzleState_data()
    {
        // The status character becomes nozzle 7's state, paired with the expected picture and
        // whether "Envia" is enabled. Only 'B', 'L' and 'E' enable it.
        QTest::addColumn<char>("status");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("blocked") << 'B' << QStringLiteral("SBLOQ") << true;
        QTest::newRow("free") << 'L' << QStringLiteral("SLIVRE") << true;
        QTest::newRow("waiting") << 'E' << QStringLiteral("SESPERA") << true;
        QTest::newRow("failure") << 'F' << QStringLiteral("SFAIL") << false;
        QTest::newRow("finished") << 'C' << QStringLiteral("SFINAL") << false;
        QTest::newRow("ready") << 'P' << QStringLiteral("SPRONTO") << false;
        QTest::newRow("fuelling") << 'A' << QStringLiteral("SABAST") << false;
    }

    void presetWindowFollowsTheNozzleState()
    {
        QFETCH(char, status);
        QFETCH(QString, picture);
        QFETCH(bool, enabled);
        // Preset opens its window directly and queues no request.
        choose(7, "Pop_Preset");
        PresetWindow& preset = win_->child<PresetWindow>();
        QVERIFY(preset.isVisible());
        QCOMPARE(preset.windowTitle(), QStringLiteral("Preset"));
        QCOMPARE(preset.numberLabel()->text(), QStringLiteral("07"));
        // The window follows nozzle 7's state while it is shown.
        QVERIFY(preset.following());
        QVERIFY(!request().pending());

        table().applyStatus(QByteArray(6, 'L') + status);
        // followState is called directly, so the test does not wait for a timer.
        preset.followState();
        QCOMPARE(preset.stateImage()->pictureName(), picture);
        QCOMPARE(preset.sendButton()->isEnabled(), enabled);
        // Not configured: picture and button stay as they were.
        table().applyStatus(QByteArray(6, 'L') + 'N');
        preset.followState();
        QCOMPARE(preset.stateImage()->pictureName(), picture);
        QCOMPARE(preset.sendButton()->isEnabled(), enabled);

        // Hiding the window stops it following.
        preset.hide();
        QVERIFY(!preset.following());
    }

    void presetWindowCompletesDecimalsAndSends()
    {
        choose(7, "Pop_Preset");
        PresetWindow& preset = win_->child<PresetWindow>();
        // Firmware 0: four value digits, two decimals, digits only.
        QTest::keyClicks(preset.valueEdit(), QStringLiteral("1a23456"));
        QCOMPARE(preset.valueEdit()->text(), QStringLiteral("1234"));
        QTest::keyClicks(preset.decimalsEdit(), QStringLiteral("5x67"));
        QCOMPARE(preset.decimalsEdit()->text(), QStringLiteral("56"));

        preset.valueEdit()->setText(QStringLiteral("12"));
        preset.decimalsEdit()->setText(QStringLiteral("5"));
        // Index 1 is "Volume", and it becomes auxNumber 1 in the request.
        preset.typeBox()->setCurrentIndex(1);
        QCOMPARE(preset.typeBox()->itemText(0), QStringLiteral("Total a Pagar"));
        QCOMPARE(preset.typeBox()->itemText(1), QStringLiteral("Volume"));
        preset.levelUp()->click();
        preset.levelUp()->click();
        preset.levelUp()->click();
        // Three clicks on levelUp end at level 2 here.
        QCOMPARE(preset.level(), 2);
        QCOMPARE(preset.levelDescription()->text(), QStringLiteral("2 - Débito"));
        preset.sendButton()->click();
        // On send, the single decimal "5" is completed to "50" and written back into the field.
        QCOMPARE(preset.decimalsEdit()->text(), QStringLiteral("50"));
        QCOMPARE(int(request().code), 0x31);
        QCOMPARE(int(request().nozzleNumber), 7);
        QCOMPARE(int(request().auxNumber), 1);
        // text1 is the value padded to four digits followed by the decimals: "0012" + "50". text2
        // carries level "2".
        QCOMPARE(request().text1, QStringLiteral("001250"));
        QCOMPARE(request().text2, QStringLiteral("2"));
        QCOMPARE(request().label, QStringLiteral("Pré-Determinação Bico 07 (001250)"));
        QVERIFY(ready());
        // Unlike the price window, the preset window stays open after sending.
        QVERIFY(preset.isVisible()); // stays open for the next one
        forget();

        // Empty decimals become "00"; a pasted value too long is refused.
        preset.decimalsEdit()->clear();
        preset.valueEdit()->setText(QStringLiteral("7"));
        // Empty decimals become "00", so "7" is sent as "000700".
        QVERIFY(preset.send());
        QCOMPARE(preset.decimalsEdit()->text(), QStringLiteral("00"));
        QCOMPARE(request().text1, QStringLiteral("000700"));
        forget();
        // Enter sends as "Envia" does; "Cancelar" closes.
        preset.valueEdit()->setText(QStringLiteral("8"));
        // Return sends exactly as the send button does.
        QTest::keyClick(preset.valueEdit(), Qt::Key_Return);
        QCOMPARE(request().text1, QStringLiteral("000800"));
        forget();
        QCOMPARE(preset.closeButton()->text(), QStringLiteral("Cancelar"));
        // setText bypasses the four-digit key limit, so send refuses the value and shows a box.
        preset.valueEdit()->setText(QStringLiteral("12345"));
        QVERIFY(!preset.send());
        QCOMPARE(visibleBoxes(QStringLiteral("Erro, o valor tem dígitos demais (no máximo 4).")).size(), 1);
        preset.valueEdit()->clear();
        QVERIFY(!preset.send());
        QCOMPARE(visibleBoxes(QStringLiteral("Erro, digite um valor válido")).size(), 1);
        // Neither refusal left a request behind.
        QVERIFY(!request().pending());
    }
};

// QTEST_MAIN creates the application the widgets need and runs each private slot, with init and
// cleanup around each test function.
QTEST_MAIN(OperatorCommandsTest)
#include "operator_commands_test.moc"
