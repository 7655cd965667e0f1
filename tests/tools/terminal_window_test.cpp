// The terminal window inside the main window, on a hand-driven clock with no
// device: its requests land in the session's operator request.

#include "link/traffic_log.h"
#include "records/identifier_window.h"
#include "session/catalogue.h"
#include "sim/tcu_reader.h"
#include "tools/log_panel.h"
#include "tools/tcu_link.h"
#include "tools/terminal_window.h"
#include "ui/main/message_window.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>

namespace qln {

class TerminalWindowTest : public QObject {
    Q_OBJECT
    test::WindowFixture fx_;
    TerminalWindow* term_ = nullptr;

    // Looks a child up by object name anywhere under the terminal, so each name given here must
    // match the object name the terminal gives that widget.
    template <class T> T* find(const char* name) const { return term_->findChild<T*>(QString::fromLatin1(name)); }
    Session& session() { return fx_.core->session(); }
    // The request handed to the session, taken back so that the next can go.
    UserRequest takeRequest()
    {
        // The newest intent is read before the clear; in the other order the test would read back
        // an empty request.
        UserRequest u = session().newestIntent();
        // Clearing after each take means the next button's request is the newest one and is not
        // confused with this one.
        session().clearIntentsForTesting();
        return u;
    }

private Q_SLOTS:
    void init()
    {
        // Brazilian Portuguese number formatting gives a comma as the decimal separator, so the
        // pace label for 1500 ms reads "(1,50s)" rather than "(1.50s)".
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Each test starts from a freshly opened main window and is closed again in cleanup, so
        // state set by one test does not reach the next.
        QVERIFY(fx_.open());
        term_ = &fx_.win->child<TerminalWindow>();
    }
    void cleanup() { fx_.close(); }

    void opensFromItsToolButton()
    {
        // The terminal is created with the main window but stays hidden until its tool button is
        // used.
        QVERIFY(!term_->isVisible());
        // The tool button is checked as enabled only after the menu state is set to
        // ConnectedCertificate.
        fx_.win->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        QAction* button = fx_.win->action(QStringLiteral("Tb_Terminal"));
        QVERIFY(button->isEnabled());
        button->trigger();
        QVERIFY(term_->isVisible());
        QCOMPARE(term_->windowTitle(), QStringLiteral("Terminal"));
        term_->close();
        QVERIFY(!term_->isVisible());
    }

    void paceAndPause()
    {
        auto* slider = find<QSlider>("TrackBar1");
        auto* label = find<QLabel>("Lbl_Intervalo");
        // The pace starts at 901; values under a second are shown in whole milliseconds.
        QCOMPARE(slider->value(), 901);
        QCOMPARE(label->text(), QStringLiteral("(901ms)"));
        // From a second up the label switches to seconds with two decimals (1500 becomes "1,50s"),
        // and the same value becomes the session's wait interval.
        slider->setValue(1500);
        QCOMPARE(label->text(), QStringLiteral("(1,50s)"));
        QCOMPARE(session().waitInterval(), 1500);

        auto* play = find<QPushButton>("Btn_PlayPause");
        QCOMPARE(play->text(), QStringLiteral("Pausar Terminal"));
        // Pausing holds the session, and the button then offers to continue.
        play->click();
        QVERIFY(session().held());
        QCOMPARE(play->text(), QStringLiteral("Continuar Terminal"));
        // Consult mode hides the button and lets the session go on.
        session().setAccessMode(AccessMode::Consult);
        QVERIFY(play->isHidden());
        QVERIFY(!session().held());
        QCOMPARE(play->text(), QStringLiteral("Pausar Terminal"));
        // Back in Edit mode the button is shown again, with the text it was reset to.
        session().setAccessMode(AccessMode::Edit);
        QVERIFY(!play->isHidden());
    }

    void protocolFrame()
    {
        auto* field = find<QLineEdit>("Edt_ComandoProtocolo");
        auto* checksum = find<QCheckBox>("CK_Checksum");
        auto* complete = find<QCheckBox>("CK_Completar");
        // With both boxes ticked, the sent frame becomes ">?001202": two characters are added
        // after the typed text.
        field->setText(QStringLiteral(">?0012"));
        checksum->setChecked(true);
        complete->setChecked(true);
        find<QPushButton>("Btn_SendCommandProtocol")->click();
        const UserRequest u = takeRequest();
        QCOMPARE(u.code, opcode::kTerminalFrame);
        QCOMPARE(u.text1, QStringLiteral(">?001202"));
        // The field is rewritten with the frame as sent, and both boxes are cleared after the
        // send.
        QCOMPARE(field->text(), QStringLiteral(">?001202"));
        QVERIFY(!checksum->isChecked() && !complete->isChecked());

        // Refused: nothing is handed over, the message window says why.
        field->setText(QStringLiteral("?0012"));
        // Without the leading ">?" the frame is refused, sendProtocolFrame returns false, and no
        // intent reaches the session.
        QVERIFY(!term_->sendProtocolFrame());
        QVERIFY(session().intents().idle());
        auto& box = fx_.win->child<MessageWindow>();
        QVERIFY(box.isVisible());
        QCOMPARE(box.windowTitle(), QStringLiteral("Erro Envio Comando"));
        QCOMPARE(box.textLabel()->text(), QStringLiteral("O comando deve começar com >?"));
        box.close();
    }

    void requestsByHand()
    {
        auto* command = find<QComboBox>("CB_Comandos");
        // The item's number 18 goes out as "12", the same value in hex.
        command->setCurrentIndex(command->findText(QStringLiteral("18 - Identificação")));
        find<QPushButton>("Btn_ManualCom")->click();
        UserRequest u = takeRequest();
        QCOMPARE(u.code, opcode::kTerminalCommand);
        QCOMPARE(u.sentArgs(), QByteArray("12"));

        find<QLineEdit>("Edt_PresetBico")->setText(QStringLiteral("7"));
        find<QLineEdit>("Edt_PresetValor")->setText(QStringLiteral("1000"));
        find<QPushButton>("Btn_Preset")->click();
        // The test pins the whole argument string built from nozzle 7 and value 1000, so any
        // change to field widths or padding shows up here.
        QCOMPARE(takeRequest().sentArgs(), QByteArray("09070010000"));

        find<QLineEdit>("Edt_MultBico")->setText(QStringLiteral("3"));
        find<QLineEdit>("Edt_MultValor")->setText(QStringLiteral("1"));
        find<QPushButton>("Btn_TermMult")->click();
        QCOMPARE(takeRequest().sentArgs(), QByteArray("5B0030000000001"));

        find<QPushButton>("Button5")->click();
        u = takeRequest();
        // "Button5" sends opcode 0x0A with the label "Ajustar Calendário" and no typed input.
        QCOMPARE(u.code, std::uint8_t{0x0A});
        QCOMPARE(u.label, QStringLiteral("Ajustar Calendário"));

        // A second request queues behind the first: nothing is overwritten.
        find<QPushButton>("Button5")->click();
        // sendMultiplier reuses the nozzle 3 and value 1 still in the multiplier fields, so its
        // arguments match the earlier click.
        QVERIFY(term_->sendMultiplier());
        // Both requests wait in the order they were made: the calendar one at the front, the
        // multiplier one at the back.
        QCOMPARE(session().intents().waitingCount(), std::size_t{2});
        QCOMPARE(session().intents().waiting().front().user().label, QStringLiteral("Ajustar Calendário"));
        QCOMPARE(session().intents().waiting().back().user().sentArgs(), QByteArray("5B0030000000001"));
        // The result is dropped; the call is made only to clear the queued pair before cleanup.
        takeRequest();
    }

    void advancedMode()
    {
        ComHw& hw = fx_.core->hw();
        auto* code = find<QLineEdit>("Edt_Senha");
        auto* ignore = find<QCheckBox>("CK_IgnoreMxr");
        QVERIFY(!hw.hasLogFlag(ComHw::kAdvancedMode));
        // The wireless-ignore box stays hidden until advanced mode is on.
        QVERIFY(ignore->isHidden());
        // An empty code, a 7-digit code, a 9-digit code and a wrong 8-digit code each leave
        // advanced mode off.
        for (const char* text : {"", "4091726", "409172631", "12345678"}) {
            code->setText(QString::fromLatin1(text));
            term_->unlockAdvanced();
            QVERIFY2(!hw.hasLogFlag(ComHw::kAdvancedMode), text);
        }
        code->setText(QStringLiteral("40917263"));
        term_->unlockAdvanced();
        QVERIFY(hw.hasLogFlag(ComHw::kAdvancedMode));
        // An accepted code turns the flag on, empties the field and shows the ignore box.
        QVERIFY(code->text().isEmpty());
        QVERIFY(!ignore->isHidden());
        ignore->setChecked(true);
        // Ticking the box is passed straight to the session's ignoreWireless setting.
        QVERIFY(session().ignoreWireless());
        code->setText(QStringLiteral("40917263"));
        term_->unlockAdvanced();
        // Entering the same code while advanced mode is on turns it off again, so the code acts as
        // a toggle.
        QVERIFY(!hw.hasLogFlag(ComHw::kAdvancedMode));
        // The box is unticked so the session does not keep ignoring wireless.
        ignore->setChecked(false);
    }

    // A search stays on as the log runs: new lines are marked, lines that
    // drop off the top take their marks along.
    void searchFollowsTheLog()
    {
        // A standalone panel is used here; it is shown and exposed so its view has a real size and
        // the on-screen marks can be worked out.
        LogPanel panel;
        panel.resize(600, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The panel is filled to the log's line limit. Even indices are TX lines and odd ones RX,
        // so exactly half match "tx: >?".
        for (int i = 0; i < TrafficLog::kMaxLines; ++i)
            panel.append({i % 2 ? QStringLiteral("RX: >!b") : QStringLiteral("TX: >?a"), 0});
        // The search ignores case, since "tx: >?" matches "TX: >?a".
        QCOMPARE(panel.search(QStringLiteral("tx: >?")), TrafficLog::kMaxLines / 2);
        for (int i = 0; i < 10; ++i)
            panel.append({QStringLiteral("TX: >?c"), 0});
        // The panel applies appended lines when it is flushed, and only then does it drop the
        // oldest ones.
        panel.flush();
        // The ten new lines push the ten oldest out, so the line count stays at the limit.
        QCOMPARE(panel.view()->document()->blockCount(), TrafficLog::kMaxLines);
        // The ten dropped lines, indices 0 to 9, included five TX matches, so the count is half
        // the limit, minus 5, plus the 10 new "?c" lines.
        QCOMPARE(panel.matchCount(), TrafficLog::kMaxLines / 2 - 5 + 10);
        // The newest lines are on screen, their matches marked.
        QCOMPARE(panel.search(QStringLiteral("?c")), 10);
        // The ten newest lines fit on screen, so all ten of their matches are marked.
        QCOMPARE(panel.view()->extraSelections().size(), 10);
        QCOMPARE(panel.view()->extraSelections().constLast().cursor.selectedText(), QStringLiteral("?c"));
        // Scrolled to the top, the marks are those of the lines there.
        panel.search(QStringLiteral("tx: >?"));
        // Marks are drawn for visible lines only; after scrolling to the top, the first mark is in
        // block 0.
        panel.view()->verticalScrollBar()->setValue(0);
        QVERIFY(!panel.view()->extraSelections().isEmpty());
        QCOMPARE(panel.view()->extraSelections().constFirst().cursor.block().blockNumber(), 0);
    }

    // The identifier window's TCU panels run the main window's TCU link.
    void identifierPanelsDriveTheTcuLink()
    {
        sim::TcuReader reader;
        // The simulated reader must return a non-empty result from open before its path can be
        // offered as an extra serial port.
        QVERIFY(!reader.open().isEmpty());
        fx_.core->portSource().setExtraPorts({reader.path()});
        IdentifierWindow& w = fx_.win->child<IdentifierWindow>();
        TcuLink& tcu = fx_.win->tcu();
        auto* enable = w.findChild<QPushButton*>(QStringLiteral("Btn_Tcu"));
        auto* automatic = w.findChild<QPushButton*>(QStringLiteral("Btn_TcuAuto"));
        auto* card = w.findChild<QLineEdit*>(QStringLiteral("Edt_Cartao"));
        QVERIFY(enable && automatic && card);
        enable->click();
        QVERIFY(tcu.enabled());
        // The automatic button stays disabled until the link has found a reader.
        QVERIFY(!automatic->isEnabled());
        // Other ports of this computer may come first: each gets its half
        // second on the hand-driven clock.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!tcu.found()) {
                    // Each port is given kReplyMs on the hand-driven clock. Moving just past that
                    // and running one step makes the link give up on a silent port and try the
                    // next.
                    fx_.clock->advance(TcuLink::kReplyMs + 1);
                    tcu.runStep();
                }
                return tcu.found();
            },
            20000));
        QVERIFY(w.logText().contains(QStringLiteral("TCU encontrado!!!")));
        QVERIFY(automatic->isEnabled());

        automatic->click();
        QVERIFY(tcu.autoRecord());
        reader.sendTag("0000000000001234");
        // The tag from the reader arrives asynchronously and is shown in the card field once read.
        QVERIFY(QTest::qWaitFor([&] { return card->text() == QStringLiteral("0000000000001234"); }, 5000));
        QVERIFY(w.logText().contains(QStringLiteral("0000000000001234")));
        const UserRequest u = takeRequest();
        QCOMPARE(u.code, opcode::kWriteIdentifier);
        // The write request carries 18 characters: the tag's 16, then the TCU panel's auto-record
        // function.
        QCOMPARE(u.argLength, 18);
        QVERIFY(u.sentArgs().startsWith("0000000000001234"));
        QCOMPARE(u.sentArgs().mid(16), w.tcuPort()->autoRecordFunction());

        enable->click();
        QVERIFY(!tcu.enabled());
        // A second click disables the link and closes its port.
        QVERIFY(!tcu.isOpen());
        // The extra port is removed so the reader's path is not offered outside this test.
        fx_.core->portSource().setExtraPorts({});
    }

    void logViewSearchSaveAndCopy()
    {
        term_->show();
        QVERIFY(QTest::qWaitForWindowExposed(term_));
        TrafficLog& log = fx_.core->trafficLog();
        // The header line comes with the colour 0xFF0000 and two set flags; the checks below
        // expect it drawn bold and underlined.
        log.appendLine({QStringLiteral("LOG \t\t08/12/2026 - 14:03:07:250\t\t\t[ETH]"), 0xFF0000, true, true});
        log.appendLine({QStringLiteral("TX: >?00021264"), 0});
        log.appendLine({QStringLiteral("RX: >!0004120A55"), 0});
        LogPanel& panel = term_->log();
        // Lines added to the traffic log reach the view only when the panel is flushed.
        panel.flush();
        QTextDocument* doc = panel.view()->document();
        QCOMPARE(doc->blockCount(), 3);
        QCOMPARE(doc->lastBlock().text(), QStringLiteral("RX: >!0004120A55"));
        const QTextCharFormat header = doc->firstBlock().begin().fragment().charFormat();
        QVERIFY(header.fontUnderline());
        QCOMPARE(header.fontWeight(), int(QFont::Bold));

        QCOMPARE(panel.search(QStringLiteral(">?0002")), 1);
        // "x: >" matches both the TX and the RX line but not the header, so two lines are counted
        // and marked.
        QCOMPARE(panel.search(QStringLiteral("x: >")), 2);
        QCOMPARE(panel.view()->extraSelections().size(), 2);
        // An empty search clears the marks and counts no matches.
        QCOMPARE(panel.search(QString()), 0);

        // "Depurar terminal": a copy as it was; the terminal goes on.
        TerminalCopyWindow* copy = term_->openCopy();
        QVERIFY(copy->isVisible());
        QCOMPARE(copy->log().lines().size(), std::size_t{3});
        log.appendLine({QStringLiteral("TX: >?00010B"), 0});
        panel.flush();
        QCOMPARE(doc->blockCount(), 4);
        QCOMPARE(copy->log().lines().size(), std::size_t{3});

        const QString path = fx_.dir->filePath(QStringLiteral("terminal.txt"));
        QVERIFY(panel.saveTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Every line, including the last, is written with a CRLF ending, in log order.
        QCOMPARE(saved.readAll(), QByteArray("LOG \t\t08/12/2026 - 14:03:07:250\t\t\t[ETH]\r\nTX: >?00021264\r\n"
                                             "RX: >!0004120A55\r\nTX: >?00010B\r\n"));
        // Saving into a folder that does not exist fails and reports the failure in the panel's
        // status label.
        QVERIFY(!panel.saveTo(fx_.dir->filePath(QStringLiteral("missing/terminal.txt"))));
        QVERIFY(panel.statusLabel()->text().startsWith(QStringLiteral("Não foi possível salvar")));

        find<QPushButton>("BitBtn5")->click();
        // Clearing empties both the view and the traffic log; an empty document still counts one
        // block.
        QCOMPARE(doc->blockCount(), 1);
        QVERIFY(doc->toPlainText().isEmpty());
        QVERIFY(log.lines().empty());
        copy->close();
    }
};

} // namespace qln

QTEST_MAIN(qln::TerminalWindowTest)
#include "terminal_window_test.moc"
