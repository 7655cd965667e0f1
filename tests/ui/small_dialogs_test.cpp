// The message window and the small dialogs of the main window: one message
// at a time with its buttons and its time on the program's clock, the
// change-IP dialog, the pointer window with the pointer synchronisation, the
// CPI settings dialog and the about window, and the menu items that open them.

#include "session/console_core.h"
#include "session/procedures/pointers.h"
#include "support/test_util.h"
#include "ui/main/about_window.h"
#include "ui/main/change_ip_dialog.h"
#include "ui/main/main_window.h"
#include "ui/main/message_window.h"
#include "ui/main/operator_commands.h"
#include "ui/main/pam_dialog.h"
#include "ui/main/pointer_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>

using namespace qln;

namespace {

// Scans every top-level widget for a visible QMessageBox whose text matches exactly, and returns
// the first one found. The windows under test show their boxes without handing them back, so this
// is how a test reaches a box to read its title or press its buttons.
QMessageBox* visibleBox(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    // A null result is what lets callers assert that a box did not appear. Callers compare it with
    // nullptr or negate it.
    return nullptr;
}

// Closes each message box that is still visible. A box left open by one test function could
// otherwise be matched by visibleBox in the next one. Hidden boxes are left alone.
void closeBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->close();
    }
}

} // namespace

// Qt Test calls init before each private slot and cleanup after it. Each test function therefore
// starts from a freshly opened fixture with its own temporary directory, manual clock, console
// core and main window.
class SmallDialogsTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    // These are references to the fixture's unique_ptr members, not copies of the pointers.
    // Whatever fx_.open() stores in them is what the tests see, even though they are bound once
    // when the test object is built.
    std::unique_ptr<QTemporaryDir>& dir_{fx_.dir};
    std::unique_ptr<ManualClock>& clock_{fx_.clock};
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    // Dereferences core_, so it is only usable between init and cleanup.
    Session& session() { return core_->session(); }
    // Returns the newest session intent when it is pending, and otherwise the inversion draft held
    // by the operator commands. request().pending() is false only when neither the newest intent
    // nor that draft is pending.
    UserRequest request()
    {
        const UserRequest u = session().newestIntent();
        return u.pending() ? u : win_->commands().inversionDraft();
    }
    // The main window's single MessageWindow child. Every message in these tests goes through this
    // one instance.
    MessageWindow& messages() { return win_->child<MessageWindow>(); }

private Q_SLOTS:
    // If the fixture cannot open, QVERIFY fails init and the test function does not run.
    void init() { QVERIFY(fx_.open()); }

    // Boxes are closed before the fixture is torn down, so no message box outlives the window set
    // it was shown for.
    void cleanup()
    {
        closeBoxes();
        fx_.close();
    }

    void messageWindowShowsOneMessageAtATime()
    {
        bool updated = false;
        // Only a first action and label are given here; the second action is empty and its label
        // is an empty string. That is why the second button is expected to be hidden below.
        QVERIFY(win_->showMessageWindow(
            QStringLiteral("Atualização de Firmware"), QStringLiteral("O firmware do equipamento deve ser atualizado!"),
            0, false, {}, QString(), [&] { updated = true; }, QStringLiteral("Atualizar"), MessageWindow::kWarning));
        MessageWindow& m = messages();
        QVERIFY(m.isVisible());
        QCOMPARE(m.windowTitle(), QStringLiteral("Atualização de Firmware"));
        QCOMPARE(m.textLabel()->text(), QStringLiteral("O firmware do equipamento deve ser atualizado!"));
        QCOMPARE(m.textLabel()->textFormat(), Qt::PlainText);
        QVERIFY(m.textLabel()->wordWrap());
        QCOMPARE(m.iconKind(), int(MessageWindow::kWarning));
        QVERIFY(!m.iconLabel()->pixmap().isNull());
        QCOMPARE(m.firstButton()->text(), QStringLiteral("Atualizar"));
        QVERIFY(m.secondButton()->isHidden());

        // A second message does not replace the first.
        QVERIFY(!win_->showWarningMessage(QStringLiteral("outra")));
        QCOMPARE(m.windowTitle(), QStringLiteral("Atualização de Firmware"));

        // The button runs its action (which here leaves the window open).
        m.firstButton()->click();
        QVERIFY(updated);
        QVERIFY(m.isVisible());
        m.close();

        // Two buttons; an empty action closes.
        bool no = false;
        // This time both buttons get labels. The second button's action sets no, and the first
        // button's action is empty.
        QVERIFY(win_->showMessageWindow(
            QStringLiteral("Nova Atualização"), QStringLiteral("Você deseja atualizar a versão do QLN Console?"), 0,
            false, [&] { no = true; }, QStringLiteral("Não"), {}, QStringLiteral("Sim"), 9));
        QCOMPARE(m.iconKind(), int(MessageWindow::kConfirmation));
        QVERIFY(!m.secondButton()->isHidden());
        QCOMPARE(m.secondButton()->text(), QStringLiteral("Não"));
        m.secondButton()->click();
        QVERIFY(no);
        // The first button has an empty action, so pressing it closes the window instead of
        // running anything.
        m.firstButton()->click();
        QVERIFY(!m.isVisible());
    }

    // Checks the auto-close timing. The test calls checkAutoClose itself after each clock advance,
    // so timing depends only on the fixture's manual clock and not on real time.
    void messageWindowClosesByItselfOnTheClock()
    {
        MessageWindow& m = messages();
        QVERIFY(win_->showWarningMessage(QStringLiteral("Texto do aviso")));
        QCOMPARE(m.windowTitle(), QStringLiteral("Aviso!"));
        QCOMPARE(m.iconKind(), int(MessageWindow::kInformation));
        QCOMPARE(m.firstButton()->text(), QStringLiteral("Ok"));
        // A warning stays open for 2500 ms. At 2499 ms it is still visible; one more millisecond
        // reaches 2500 and it closes.
        clock_->advance(2499);
        m.checkAutoClose();
        QVERIFY(m.isVisible());
        clock_->advance(1);
        m.checkAutoClose();
        QVERIFY(!m.isVisible());

        // A pressed button stops the closing.
        QVERIFY(win_->showMessageWindow(
            QStringLiteral("t"), QStringLiteral("x"), 1000, true, {}, QString(), [] {}, QStringLiteral("Ok"),
            MessageWindow::kError));
        // Once a button has been pressed, even 5000 ms of clock time does not close the message.
        m.firstButton()->click();
        clock_->advance(5000);
        m.checkAutoClose();
        QVERIFY(m.isVisible());
        m.close();
        // After a manual close, the one-message slot is free again and a new warning is accepted.
        QVERIFY(win_->showWarningMessage(QStringLiteral("de novo")));
    }

    // Starts an inversion for nozzle "03" so a request is pending. An Escape pressed on the
    // message window must reach the main window and cancel both pick mode and that request, while
    // the message window itself stays open.
    void messageWindowKeysGoToTheMainWindow()
    {
        QVERIFY(win_->commands().apply(nozzle::inversionStart(QStringLiteral("03"))));
        QVERIFY(request().pending());
        QVERIFY(win_->showWarningMessage(QStringLiteral("x")));
        QTest::keyClick(&messages(), Qt::Key_Escape);
        QVERIFY(!win_->application().test(ApplicationState::kPickMode));
        QVERIFY(!request().pending());
        QVERIFY(messages().isVisible());
    }

    // The rows pin the address rules. There must be exactly four dot-separated parts, each 0..255
    // and made of digits. The last part may not be empty. The first and last numbers may not be 0.
    void changeIpDialogAcceptsOnlyUsableAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("192.168.0.1") << QStringLiteral("192.168.0.1") << true;
        QTest::newRow("10..0.5") << QStringLiteral("10..0.5") << true; // an empty inner number is 0
        QTest::newRow("0.1.2.3") << QStringLiteral("0.1.2.3") << false;
        QTest::newRow("10.0.0.0") << QStringLiteral("10.0.0.0") << false;
        QTest::newRow("10.0.0") << QStringLiteral("10.0.0") << false;
        QTest::newRow("10.0.0.256") << QStringLiteral("10.0.0.256") << false;
        QTest::newRow("10.0.0.") << QStringLiteral("10.0.0.") << false;
        QTest::newRow("letters") << QStringLiteral("10.0.0.a") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void changeIpDialogAcceptsOnlyUsableAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // The change-IP menu item is enabled in the ConnectedCertificate menu state, which is why
        // that state is set before triggering it.
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        QAction* item = win_->action(QStringLiteral("Mnu_AlterarIp"));
        QVERIFY(item->isEnabled());
        item->trigger();
        ChangeIpDialog& dialog = win_->child<ChangeIpDialog>();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Alterar IP do Concentrador"));
        // The current address as the device said it; "Cancelar" beside the command.
        Identification id;
        id.ip = QStringLiteral("192.168.0.31");
        // The dialog shows the address carried by the session's identified signal, not one it
        // reads by itself.
        Q_EMIT session().identified(id, false);
        QCOMPARE(dialog.currentAddress()->text(), QStringLiteral("192.168.0.31"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancelar"));
        dialog.addressEdit()->setText(text);
        // apply returns the verdict, and a ChangeIp intent is pending exactly when the text was
        // accepted.
        QCOMPARE(dialog.apply(), accepted);
        QCOMPARE(session().pending(IntentKind::ChangeIp), accepted);
        // Reads the newest waiting intent as an IpChangeRequest. If it carries some other kind,
        // the default octets come back instead, and the comparisons below fail rather than crash.
        const auto address = [this] {
            const IpChangeRequest* r = session().intents().waiting().back().get<IpChangeRequest>();
            return r ? r->address : Ipv4Octets{};
        };
        // A refused address shows a box with this text and the title "MxrManager". An accepted one
        // shows no box.
        QMessageBox* box = visibleBox(QStringLiteral("Endereço IP inválido..."));
        QCOMPARE(box != nullptr, !accepted);
        if (box)
            QCOMPARE(box->windowTitle(), QStringLiteral("MxrManager"));
        if (accepted) {
            // The stored octets must equal what parseDottedIpv4 makes of the same text. For
            // "10..0.5" that means the empty part was stored as 0.
            const std::optional<Ipv4Octets> ip = parseDottedIpv4(text);
            QVERIFY(address() == *ip);
            QVERIFY(session().intents().waiting().back().binding == Binding::Device);
            QVERIFY(!dialog.isVisible());
            // A change under way is not replaced.
            dialog.addressEdit()->setText(QStringLiteral("10.1.1.1"));
            QVERIFY(!dialog.apply());
            QCOMPARE(session().intents().waitingCount(), std::size_t{1});
            QVERIFY(address() == *ip);
        }
    }

    void pointerWindowReadsAndSetsThePointer()
    {
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        win_->action(QStringLiteral("Mnu_Sincronizar"))->trigger();
        PointerWindow& w = win_->child<PointerWindow>();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Saltar ponteiro de abastecimento"));

        // Btn_Ler only queues a ReadPointer intent. The edits are filled when the session's
        // pointers object emits pointersRead, which the test does by hand.
        w.findChild<QPushButton*>(QStringLiteral("Btn_Ler"))->click();
        QVERIFY(session().pending(IntentKind::ReadPointer));
        Q_EMIT core_->session().pointers().pointersRead(QStringLiteral("000120"), QStringLiteral("000345"));
        QCOMPARE(w.readPointerEdit()->text(), QStringLiteral("000120"));
        QCOMPARE(w.writePointerEdit()->text(), QStringLiteral("000345"));

        // No port chosen.
        QTest::keyClicks(w.positionEdit(), QStringLiteral("1x2345678"));
        QCOMPARE(w.positionEdit()->text(), QStringLiteral("123456"));
        // With no port chosen, sending is refused with an "Erro" box, and no ChangePointer intent
        // is queued.
        QVERIFY(!w.sendPointer());
        QMessageBox* box = visibleBox(QStringLiteral("Selecione a porta corretamente!"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Erro"));
        QVERIFY(!session().pending(IntentKind::ChangePointer));

        // The port list order matters because the channel sent comes from the chosen entry. Index
        // 5 is "0A: COM Interna RS232".
        const QStringList ports = {"01: COM PC",        "02: COM MDM",      "04: Ethernet 2001",
                                   "05: Ethernet 1771", "06: Ethernet 857", "0A: COM Interna RS232"};
        for (int i = 0; i < ports.size(); ++i)
            QCOMPARE(w.portBox()->itemText(i), ports[i]);
        w.portBox()->setCurrentIndex(5);
        // "123" is sent zero-padded to six digits as "000123", on channel "0A" taken from the port
        // entry.
        w.positionEdit()->setText(QStringLiteral("123"));
        QVERIFY(w.sendPointer());
        QVERIFY(session().pending(IntentKind::ChangePointer));
        const PointerRequest* pointer = session().intents().waiting().back().get<PointerRequest>();
        QVERIFY(pointer);
        QCOMPARE(pointer->channel, QByteArray("0A"));
        QCOMPARE(pointer->value, QByteArray("000123"));

        // Closing only hides.
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(win_->findChild<PointerWindow*>());
    }

    // Synchronisation needs two confirmations. Only Yes on both questions creates a request, and a
    // No at the first question means the second is never asked.
    void pointerSynchronisationAsksTwice()
    {
        PointerWindow& w = win_->child<PointerWindow>();
        w.show();
        const QString first = QStringLiteral(
            "Tem certeza que deseja executar este comando?\r\n  - Você não poderá ler os abastecimentos antigos pelo "
            "QLN Console.\r\n - O software de pista poderá perder abastecimentos...\r\n");
        const QString second =
            QStringLiteral("VOCÊ REALMENTE TEM CERTEZA DISSO? O SOFTWARE DE PISTA PODE PERDER ABASTECIMENTOS...");

        // No at the second question: nothing.
        w.synchronise();
        QMessageBox* box = visibleBox(first);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Sincronizar ponteiros de abastecimento"));
        box->button(QMessageBox::Yes)->click();
        box = visibleBox(second);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Última chance..."));
        box->button(QMessageBox::No)->click();
        QVERIFY(!request().pending());

        // No at the first: nothing, and no second question.
        w.synchronise();
        visibleBox(first)->button(QMessageBox::No)->click();
        QVERIFY(!visibleBox(second));
        QVERIFY(!request().pending());

        // Yes, Yes.
        w.findChild<QPushButton*>(QStringLiteral("Btn_Sincronizar"))->click();
        visibleBox(first)->button(QMessageBox::Yes)->click();
        visibleBox(second)->button(QMessageBox::Yes)->click();
        // Yes at both questions yields a request with code 28, sent arguments "E0" and the label
        // "Sincronizar Ponteiros", and the intent queue is no longer idle.
        QCOMPARE(int(request().code), 28);
        QCOMPARE(request().sentArgs(), QByteArray("E0"));
        QCOMPARE(request().label, QStringLiteral("Sincronizar Ponteiros"));
        QVERIFY(!session().intents().idle());
    }

    void pamDialogBuildsTheCpiSettings()
    {
        PamDialog& pam = win_->child<PamDialog>();
        // Opening with position 3 and pump 7 shows the pump as two digits, "07". The four slot
        // boxes start at 1, 2, 3 and 4.
        QVERIFY(win_->openPamDialog(3, 7));
        QVERIFY(pam.isVisible());
        QCOMPARE(pam.windowTitle(), QStringLiteral("CPI Config"));
        QCOMPARE(pam.pumpEdit()->text(), QStringLiteral("07"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pam.slotBox(i)->value(), i + 1);
        pam.slotBox(0)->setValue(2);
        pam.slotBox(1)->setValue(1);
        // The eight argument characters are built as position, pump, then each slot value.
        // Position 03 and pump 07 give "0307"; the slots, changed to 2 and 1 with 3 and 4 left,
        // give "2134". On success the dialog hides.
        pam.findChild<QPushButton*>(QStringLiteral("Btn_Aplicar"))->click();
        QCOMPARE(int(request().code), 41);
        QCOMPARE(request().argLength, 8);
        QCOMPARE(request().sentArgs(), QByteArray("03072134"));
        QVERIFY(request().label.isEmpty());
        QVERIFY(!session().intents().idle());
        QVERIFY(!pam.isVisible());
    }

    // The rows are the empty text and the two values just outside 1..48.
    void pamDialogRefusesPumpsOutsideOneToFortyEight_data()
    {
        QTest::addColumn<QString>("pump");
        QTest::newRow("empty") << QString();
        QTest::newRow("00") << QStringLiteral("00");
        QTest::newRow("49") << QStringLiteral("49");
    }

    void pamDialogRefusesPumpsOutsideOneToFortyEight()
    {
        QFETCH(QString, pump);
        PamDialog& pam = win_->child<PamDialog>();
        // Position 47 is the highest one openPamDialog accepts. Here it only serves to open the
        // dialog; the pump text is what gets refused.
        QVERIFY(win_->openPamDialog(47, 1));
        pam.pumpEdit()->setText(pump);
        // A refused pump queues nothing. It shows an error in the shared message window, which
        // closes after 3000 ms on the clock, while the PAM dialog stays open for another try.
        QVERIFY(!pam.apply());
        QVERIFY(!request().pending());
        MessageWindow& m = messages();
        QVERIFY(m.isVisible());
        QCOMPARE(m.windowTitle(), QStringLiteral("Erro Envio Comando"));
        QCOMPARE(m.textLabel()->text(), QStringLiteral("O indice deve ser entre 1 e 48"));
        QCOMPARE(m.iconKind(), int(MessageWindow::kError));
        clock_->advance(3000);
        m.checkAutoClose();
        QVERIFY(!m.isVisible());
        QVERIFY(pam.isVisible());
    }

    void pamDialogOpensWithTheMappedPump()
    {
        // Without a CPI map the pump number shows as "00"; a single digit
        // typed is sent with its leading zero; positions outside 0..47 open nothing.
        QVERIFY(win_->openPamDialog(12));
        PamDialog& pam = win_->child<PamDialog>();
        QCOMPARE(pam.position(), 12);
        QCOMPARE(pam.pumpEdit()->text(), QStringLiteral("00"));
        pam.pumpEdit()->setText(QStringLiteral("9"));
        QVERIFY(pam.apply());
        // Position 12, the typed "9" sent as "09", and the untouched slots "1234" make "12091234".
        QCOMPARE(request().sentArgs(), QByteArray("12091234"));
        // Position 48 and position -1 both fall outside 0..47, so the dialog is not opened.
        QVERIFY(!win_->openPamDialog(48));
        QVERIFY(!win_->openPamDialog(-1, 3));
    }

    void aboutWindowListsTheReleases()
    {
        QAction* about = win_->action(QStringLiteral("Mnu_Sobre"));
        // The about item stays enabled whether or not a device is connected.
        for (auto state : {MainWindow::MenuState::Disconnected, MainWindow::MenuState::ConnectedCertificate}) {
            win_->setMenuState(state);
            QVERIFY(about->isEnabled());
        }
        about->trigger();
        AboutWindow& w = win_->child<AboutWindow>();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Sobre o QLN Console"));
        QTextEdit* text = w.historyText();
        QVERIFY(text->isReadOnly());

        int headings = 0, changes = 0;
        // Walks every block of the history text. Headings start with "# QLN Console ", contain "
        // -- " and are blue. Every other block is a change line that starts with a tab and is
        // black.
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            const QColor colour = b.begin().fragment().charFormat().foreground().color();
            if (b.text().startsWith(QStringLiteral("# QLN Console "))) {
                QVERIFY2(b.text().contains(QStringLiteral(" -- ")), qPrintable(b.text()));
                QCOMPARE(colour, QColor(0, 0, 255));
                ++headings;
            } else {
                QVERIFY2(b.text().startsWith(QLatin1Char('\t')), qPrintable(b.text()));
                QCOMPARE(colour, QColor(0, 0, 0));
                ++changes;
            }
        }
        // There is one heading per history entry and at least as many change lines as headings.
        // The document's first heading is 1.0.00, and history()'s last entry is 1.8.00.
        QCOMPARE(headings, int(AboutWindow::history().size()));
        QVERIFY(changes >= headings);
        QVERIFY(text->document()->begin().text().startsWith(QStringLiteral("# QLN Console 1.0.00")));
        QVERIFY(AboutWindow::history().back().heading.startsWith(QStringLiteral("QLN Console 1.8.00")));

        w.findChild<QPushButton*>(QStringLiteral("Btn_Ok"))->click();
        QVERIFY(!w.isVisible());
    }

    void windowsAreReadableOnLightAndDarkDesktops()
    {
        // Each window follows the desktop's palette: on a dark desktop it is
        // mostly dark with light text, on a light one the other way round.
        // The pictures are kept in the test output for a person to look at.
        const QDir out(test::outputDir());
        // A message is shown first so that the message window has text and buttons when it is
        // grabbed.
        QVERIFY(win_->showMessageWindow(QStringLiteral("Nova Atualização"),
                                        QStringLiteral("Você deseja atualizar a versão do QLN Console?"), 0, false, {},
                                        QStringLiteral("Não"), {}, QStringLiteral("Sim"), MessageWindow::kInformation));
        QWidget* windows[] = {&messages(), &win_->child<ChangeIpDialog>(), &win_->child<PointerWindow>(),
                              &win_->child<PamDialog>(), &win_->child<AboutWindow>()};
        const QPalette original = QApplication::palette();
        for (const bool dark : {false, true}) {
            // A default QPalette stands for the light desktop. The dark one overrides the window,
            // base, text and button roles.
            QPalette p;
            if (dark) {
                p.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
                p.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
                p.setColor(QPalette::Base, QColor(0x18, 0x18, 0x1C));
                p.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x2C));
                p.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xE8));
                p.setColor(QPalette::Button, QColor(0x30, 0x30, 0x34));
                p.setColor(QPalette::ButtonText, QColor(0xE8, 0xE8, 0xE8));
            }
            QApplication::setPalette(p);
            // Lets the palette change reach the widgets before they are grabbed.
            QCoreApplication::processEvents();
            for (QWidget* w : windows) {
                w->show();
                const QImage image = w->grab().toImage();
                // Each picture is saved under the window's objectName with a -light or -dark
                // suffix.
                QVERIFY(image.save(out.filePath(
                    w->objectName() + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
                int lightPixels = 0, darkPixels = 0;
                // Samples every second pixel in each direction. Grey above 150 counts as light and
                // below 90 as dark; values in between count as neither.
                for (int y = 0; y < image.height(); y += 2) {
                    for (int x = 0; x < image.width(); x += 2) {
                        const int l = qGray(image.pixel(x, y));
                        lightPixels += l > 150 ? 1 : 0;
                        darkPixels += l < 90 ? 1 : 0;
                    }
                }
                const int background = dark ? darkPixels : lightPixels;
                const int ink = dark ? lightPixels : darkPixels;
                const QByteArray what = w->objectName().toLatin1() + (dark ? " dark" : " light");
                // Background pixels must outnumber ink by more than three to one; for example, 900
                // dark samples allow at most 299 light ones. Ink must also exceed 20 samples, so
                // text is actually drawn.
                QVERIFY2(background > 3 * ink, what.constData());
                QVERIFY2(ink > 20, what.constData()); // its texts show
            }
        }
        // Restores the palette the application had before the loop.
        QApplication::setPalette(original);
    }

    void builtWindowsAreNoLongerMarkedUnavailable()
    {
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        for (const char* name : {"Mnu_AlterarIp", "Mnu_Sincronizar", "Mnu_Sobre"}) {
            QAction* a = win_->action(QString::fromLatin1(name));
            QVERIFY2(a->isEnabled(), name);
            // Each item is enabled, and its tooltip is no longer MainWindow::notAvailableText().
            QVERIFY2(a->toolTip() != MainWindow::notAvailableText(), name);
        }
        // Their menus follow the connection state.
        win_->setMenuState(MainWindow::MenuState::Connected);
        // In the plain Connected state, the Mnu_Rede and Mnu_Ponteiros menus are disabled.
        QVERIFY(!win_->action(QStringLiteral("Mnu_Rede"))->isEnabled());
        QVERIFY(!win_->action(QStringLiteral("Mnu_Ponteiros"))->isEnabled());
    }
};

// QTEST_MAIN supplies main, which creates the QApplication and runs the test slots. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"
