// The menu bar and tool bar without a device: pictures, hints and
// accelerators of every item, the equipment commands' requests and
// questions, the tool buttons' gates, the certificate menu's file dialog and
// clipboard, and the certificate window.

#include "session/certificate_manager.h"
#include "ui/main/certificate_menu.h"
#include "ui/main/certificate_window.h"
#include "ui/main/equipment_commands.h"
#include "ui/main/main_window.h"
#include "ui/main/operator_commands.h"
#include "ui/main/status_line_label.h"
#include "views/info_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace qln;

namespace {

// Scans every top-level widget for a visible QMessageBox whose text matches exactly and returns
// the first one found, or nullptr. The tests call it after the triggering call has returned, so a
// matching box means the code under test left it open. Texts containing "\r\n" or trailing spaces
// must be given byte for byte.
QMessageBox* visibleBox(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}

// Builds the bytes of a certificate file: a bracketed header carrying the given code, followed by
// a body of 256 'k' bytes. The clipboard test expects the loaded store to split exactly there,
// with header "[Certificado Quillon: 20240815 Tecnico]" and body QByteArray(256, 'k'). It also
// expects the clipboard to show that body in hex, where 'k' is 0x6B, hence "6B6B".
QByteArray pfx(const QByteArray& code)
{
    return "[Certificado Quillon: " + code + " Tecnico]" + QByteArray(256, 'k');
}

} // namespace

// Each test slot runs against a freshly opened window fixture. init opens it and cleanup closes
// it, so no slot sees menus, intents or dialogs left by another.
class MainMenuTest : public QObject {
    Q_OBJECT

    test::WindowFixture fx_;
    // These references bind to the fixture's owning pointers, not to the objects, so they see the
    // new core and window created by each open(). They must be declared after fx_ so that they are
    // initialised after it.
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    Session& session() { return core_->session(); }
    // Returns the newest user intent if it is still pending, otherwise the commands'
    // inversionDraft. A check after a command therefore reads whichever of the two that command
    // filled.
    UserRequest request()
    {
        const UserRequest u = session().newestIntent();
        return u.pending() ? u : win_->commands().inversionDraft();
    }
    // Writes the bytes to a file in the fixture's temporary folder. It returns an empty path if
    // opening fails or fewer bytes than given are written, so a loadFile on the result fails
    // rather than reading a partial file.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = fx_.dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private Q_SLOTS:
    // Forces the menus into the connected-with-certificate state, so every item gated on a link or
    // a certificate starts enabled; individual slots lower the state where they need to.
    void init()
    {
        QVERIFY(fx_.open());
        core_->certificates().setSearchFolders({}, {}); // never this machine's own folders
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
    }
    void cleanup() { fx_.close(); }

    // Checks the top-level menu entries. Each caption needs an '&' followed by a letter not
    // already used by another entry, compared case-insensitively. Captions are checked in order,
    // so a duplicate mnemonic fails on the later entry.
    void everyItemHasAPictureAndEveryMenuAMnemonic()
    {
        QSet<QChar> barMnemonics;
        for (QAction* top : win_->menuBar()->actions()) {
            const QString text = top->text();
            // text.at(amp + 1) assumes the '&' is not the last character of the caption.
            const int amp = text.indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(text));
            QVERIFY2(!barMnemonics.contains(text.at(amp + 1).toLower()), qPrintable(text));
            barMnemonics.insert(text.at(amp + 1).toLower());
            QMenu* menu = top->menu();
            // A command of the bar itself ("Sobre") shows its caption: a menu
            // bar draws a picture in place of the text.
            if (!menu) {
                QVERIFY2(top->icon().isNull(), qPrintable(text));
                continue;
            }
            const QList<QAction*> items = menu->actions();
            // For each non-separator item, a submenu entry passes if it or its submenu carries an
            // icon. A plain item must also render a non-null 32-pixel pixmap, and every item needs
            // an '&' in its text.
            for (QAction* a : items) {
                if (a->isSeparator())
                    continue;
                QVERIFY2(!a->icon().isNull() || a->menu() == nullptr || !a->menu()->icon().isNull(),
                         qPrintable(a->text()));
                if (!a->menu())
                    QVERIFY2(!a->icon().pixmap(32).isNull(), qPrintable(a->text()));
                if (menu)
                    QVERIFY2(a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
            }
        }
        // Compares the captions with '&' removed, which pins both the names and the order of the
        // ten top-level entries.
        QStringList captions;
        for (QAction* top : win_->menuBar()->actions())
            captions << QString(top->text()).remove(QLatin1Char('&'));
        QCOMPARE(captions, (QStringList{"Iniciar", "Certificado", "Protocolo", "Desligamento", "Rede", "Janelas",
                                        "Ponteiros", "Configuração", "Ativações", "Sobre"}));
        // Tool bar actions are looked up by object name; each must render a non-null 32-pixel
        // pixmap, not just hold an icon.
        for (const char* name :
             {"Tb_Abastecimentos", "Tb_Informacoes", "Tb_Firmware", "Tb_Arquivos", "Tb_Identificadores",
              "Tb_Diagnosticos", "Tb_Terminal", "Tb_Wireless", "Tb_Configuracao", "Tb_Visualizacao", "Tb_Vantorell",
              "Tb_Downloads", "Tb_Atualizacao"})
            QVERIFY2(!win_->action(QString::fromLatin1(name))->icon().pixmap(32).isNull(), name);
        // Only the quit item's shortcut is pinned here; the other items are checked for mnemonics
        // alone.
        QCOMPARE(win_->action(QStringLiteral("Mnu_Sair"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        // Hints are the tooltips of what is built.
        QCOMPARE(win_->action(QStringLiteral("Mnu_Sincronizar"))->toolTip(),
                 QStringLiteral("Função permite que apenas novos abastecimentos sejam informados para o Software"));
        QCOMPARE(win_->action(QStringLiteral("Mnu_ProtCPI"))->toolTip(), QStringLiteral("PAM"));
        QCOMPARE(win_->action(QStringLiteral("Tb_Identificadores"))->statusTip(),
                 QStringLiteral("Manipulação de identificadores"));
    }

    // Each row gives an action name, the device family set before triggering, the arguments
    // expected in the request, and its label. Empty arguments mean the family refuses the command.
    // For example, "Mnu_Reiniciar" sends 5B under "Orv" but under "Qui" must show the "not enabled
    // for this model" box and queue nothing.
    void equipmentCommandsFillTheRequest_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("label");
        const QString none;
        QTest::newRow("Delmaravic") << "Mnu_ProtDelmaravic"
                                    << "Qui" << QByteArray("A1") << "Protocolo Emulado: Delmaravic";
        QTest::newRow("CBC") << "Mnu_ProtCBC"
                             << "Qui" << QByteArray("A2") << "Protocolo Emulado: CBC";
        QTest::newRow("CPI") << "Mnu_ProtCPI"
                             << "Qui" << QByteArray("A3") << "Protocolo Emulado: CPI";
        QTest::newRow("Desativar") << "Mnu_ProtDesativar"
                                   << "Qui" << QByteArray("A0") << "Protocolo Emulado: Desativado";
        QTest::newRow("Desligar") << "Mnu_Desligar"
                                  << "Qui" << QByteArray("5A") << "Desligar equipamento";
        // The same item appears in two rows so that both outcomes of the family check are covered.
        QTest::newRow("Reiniciar, controller") << "Mnu_Reiniciar"
                                               << "Orv" << QByteArray("5B") << "Reiniciar equipamento";
        QTest::newRow("Reiniciar, concentrator") << "Mnu_Reiniciar"
                                                 << "Qui" << QByteArray() << none;
        QTest::newRow("Permitir") << "Mnu_PermitirDesligamento"
                                  << "Qui" << QByteArray("B0") << none;
        QTest::newRow("Não permitir") << "Mnu_NaoPermitirDesligamento"
                                      << "Qui" << QByteArray("B1") << none;
        QTest::newRow("Ativar medidor") << "Mnu_AtivarReconciliacao"
                                        << "Qui" << QByteArray("B4") << none;
        QTest::newRow("Desativar medidor") << "Mnu_DesativarReconciliacao"
                                           << "Qui" << QByteArray("B2") << none;
        QTest::newRow("Ativar preço") << "Mnu_AtivarSelecaoPreco"
                                      << "Qui" << QByteArray("B7") << none;
        QTest::newRow("Desativar preço") << "Mnu_DesativarSelecaoPreco"
                                         << "Qui" << QByteArray("B8") << none;
    }

    // Sets the family, triggers the item and answers any power question with Yes, then checks the
    // outcome.
    void equipmentCommandsFillTheRequest()
    {
        QFETCH(QString, item);
        QFETCH(QString, family);
        QFETCH(QByteArray, args);
        QFETCH(QString, label);
        session().setDeviceFamily(family);
        QAction* a = win_->action(item);
        QVERIFY(a->isEnabled());
        a->trigger();
        // Switching the station off or restarting it asks first.
        if (QMessageBox* box = win_->equipment().powerQuestion(); box && box->isVisible())
            box->button(QMessageBox::Yes)->click();
        // This is the refused branch: nothing may be pending, and the error box must be up.
        if (args.isEmpty()) {
            QVERIFY(!request().pending());
            QVERIFY(visibleBox(QStringLiteral("Erro, Comando não habilitado para este modelo de equipamento!")));
            return;
        }
        // Every accepted row shares request code 0x1C; only the arguments and label tell the
        // commands apart.
        QCOMPARE(int(request().code), 0x1C);
        QCOMPARE(request().sentArgs(), args);
        QCOMPARE(request().label, label);
        QVERIFY(!session().intents().idle());
        // A second command queues behind the first, which stays as it was.
        win_->action(QStringLiteral("Mnu_PermitirDesligamento"))->trigger();
        // With no device attached, nothing drains the queue. The count of 2 shows the first
        // command is still waiting, and it stays at the front with its own arguments after the
        // second arrives.
        QCOMPARE(int(session().intents().waitingCount()), 2);
        QCOMPARE(session().intents().waiting().front().user().sentArgs(), args);
    }

    // Powering off stops every pump: it asks first, "Não" the default, and
    // "Não" (or Escape) sends nothing. The device's answer to that very
    // request is what the status line says.
    void powerCommandsAskFirst_data()
    {
        // The title column doubles as the expected request label once the question is answered
        // Yes.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("args");
        QTest::newRow("Desligar") << "Mnu_Desligar"
                                  << "Desligar equipamento"
                                  << "Desligar o concentrador? Os bicos param até ele ser ligado de novo."
                                  << QByteArray("5A");
        QTest::newRow("Reiniciar") << "Mnu_Reiniciar"
                                   << "Reiniciar equipamento"
                                   << "Reiniciar o concentrador? Os bicos param até ele voltar a funcionar."
                                   << QByteArray("5B");
    }

    // Uses family "Orv" because "Mnu_Reiniciar" is refused for "Qui". Each pass of the loop must
    // leave the intent queue idle, so the final Yes is known to be the only thing that queued a
    // request.
    void powerCommandsAskFirst()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(QByteArray, args);
        session().setDeviceFamily(QStringLiteral("Orv"));
        for (const bool escape : {false, true}) {
            win_->action(item)->trigger();
            QMessageBox* box = win_->equipment().powerQuestion();
            QVERIFY(box && box->isVisible());
            QCOMPARE(box->windowTitle(), title);
            QCOMPARE(box->text(), question);
            // The default button is No, so pressing Enter on the question does not stop the pumps.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(QMessageBox::No)->click();
            QVERIFY(session().intents().idle());
        }
        win_->action(item)->trigger();
        // The question is fetched again because each trigger creates or shows it anew; answering
        // Yes queues code 0x1C with the row's arguments.
        win_->equipment().powerQuestion()->button(QMessageBox::Yes)->click();
        QCOMPARE(int(request().code), 0x1C);
        QCOMPARE(request().sentArgs(), args);
        QCOMPARE(request().label, title);
    }

    // Selecting a protocol by name also updates the position table. "PAM" gives emulated protocol
    // 3 with the PAM column visible, and "Desativar" gives 0 with it hidden. Intents are cleared
    // between calls so each call's effect is checked alone. An unknown name such as "Ajuda"
    // returns false, shows an error box and queues nothing.
    void protocolGoesToTheConfigurationAndTheDiagnostics()
    {
        PositionTable& positions = core_->models().positions;
        win_->equipment().protocol(QStringLiteral("PAM"));
        QCOMPARE(positions.emulatedProtocol(), 3);
        QVERIFY(positions.pamVisible());
        session().clearIntentsForTesting();
        win_->equipment().protocol(QStringLiteral("Desativar"));
        QCOMPARE(positions.emulatedProtocol(), 0);
        QVERIFY(!positions.pamVisible());
        session().clearIntentsForTesting();
        QVERIFY(!win_->equipment().protocol(QStringLiteral("Ajuda")));
        QVERIFY(visibleBox(QStringLiteral("Erro, escolha um protocolo válido...")));
        QVERIFY(!request().pending());
    }

    // The first pass answers No and must leave nothing pending; the second answers Yes. The order
    // matters, because a Yes first would leave the request pending through the No pass.
    void clearingAsksFirst()
    {
        for (bool yes : {false, true}) {
            win_->action(QStringLiteral("Mnu_Limpar"))->trigger();
            QMessageBox* box = win_->equipment().clearQuestion();
            QVERIFY(box && box->isVisible());
            QCOMPARE(box->windowTitle(), QStringLiteral("Confirmação de Limpeza"));
            QCOMPARE(box->text(), QStringLiteral("Você realmente deseja 'LIMPAR A CONFIGURAÇÃO' da Quillonex?"));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            QCOMPARE(request().pending(), yes);
        }
        // Clearing the configuration is code 0x16 with no arguments.
        QCOMPARE(int(request().code), 0x16);
        QCOMPARE(request().sentArgs(), QByteArray());
        QCOMPARE(request().label, QStringLiteral("Limpar Configuração"));
    }

    // The Vantorell window is gated on firmware number. At 805 the action shows the warning and
    // neither opens the window nor queues a cloud read; at 806 it opens the window and queues
    // ReadCloud. A third trigger while the window is already visible queues nothing.
    void vantorellNeedsFirmware806()
    {
        // Parented to the main window with Qt::Window, so it is a separate top-level window owned
        // by, and destroyed with, the main window; attachWindow ties it to the named action.
        auto* vantorell = new QWidget(win_.get(), Qt::Window);
        win_->attachWindow(vantorell, {"Tb_Vantorell"});
        const QString warning = QStringLiteral(
            "Opção indisponível para sua versão de firmware.\r\n Por favor atualize seu equipamento.\r\n");
        Identification id;
        id.firmwareNumber = 805;
        core_->models().device.setIdentification(id);
        win_->action(QStringLiteral("Tb_Vantorell"))->trigger();
        QMessageBox* box = visibleBox(warning);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Informações Vantorell"));
        QVERIFY(!vantorell->isVisible());
        QVERIFY(!session().pending(IntentKind::ReadCloud));

        id.firmwareNumber = 806;
        core_->models().device.setIdentification(id);
        win_->action(QStringLiteral("Tb_Vantorell"))->trigger();
        QVERIFY(vantorell->isVisible());
        QVERIFY2(session().pending(IntentKind::ReadCloud), "shown again: the cloud state is read");
        session().clearIntentsForTesting();
        win_->action(QStringLiteral("Tb_Vantorell"))->trigger();
        QVERIFY2(!session().pending(IntentKind::ReadCloud), "already shown: brought to the front only");
    }

    // The "Janelas" item presses the tool button's window open. "Informações" picks its window by
    // family: "Orv" opens the InfoOrvanelWindow child and leaves the attached window hidden, while
    // "Qui" opens the attached one.
    void toolButtonsNeedALinkAndWindowsItemsPressThem()
    {
        auto* files = new QWidget(win_.get(), Qt::Window);
        win_->attachWindow(files, {"Tb_Arquivos"});
        QAction* item = win_->action(QStringLiteral("Mnu_JanArquivos"));
        QVERIFY(item->isEnabled());
        QVERIFY(item->toolTip() != MainWindow::notAvailableText());
        item->trigger();
        QVERIFY(files->isVisible());
        files->hide();

        // "Informações" of a controller opens the controller's window.
        auto* info = new QWidget(win_.get(), Qt::Window);
        QWidget* controller = &win_->child<InfoOrvanelWindow>();
        win_->attachWindow(info, {"Tb_Informacoes"});
        session().setDeviceFamily(QStringLiteral("Orv"));
        win_->action(QStringLiteral("Tb_Informacoes"))->trigger();
        QVERIFY(controller->isVisible());
        QVERIFY(!info->isVisible());
        session().setDeviceFamily(QStringLiteral("Qui"));
        win_->action(QStringLiteral("Tb_Informacoes"))->trigger();
        QVERIFY(info->isVisible());

        // Another console that talks to nothing: the buttons say so.
        ConsoleCore other(*fx_.clock);
        other.setTimersEnabled(false);
        MainWindowOptions options;
        options.dataRoot = fx_.dir->path();
        // offline lives on the stack; the window parented to it is deleted with it at the end of
        // the slot.
        MainWindow offline(other, options);
        auto* window = new QWidget(&offline, Qt::Window);
        offline.attachWindow(window, {"Tb_Arquivos", "Mnu_JanArquivos"});
        offline.setMenuState(MainWindow::MenuState::ConnectedCertificate);
        for (const char* name : {"Tb_Arquivos", "Mnu_JanArquivos"}) {
            offline.statusLabel().clearMessage();
            offline.action(QString::fromLatin1(name))->trigger();
            QVERIFY2(!window->isVisible(), name);
            QCOMPARE(offline.statusLabel().message(), QStringLiteral("Não há conexão com o concentrador !"));
            QCOMPARE(offline.statusLabel().rgb(), rgb::kRed);
        }
        // The view grid needs no link.
        offline.action(QStringLiteral("Tb_Visualizacao"))->trigger();
        // The view grid action is checkable and turns on with no link at all.
        QVERIFY(offline.action(QStringLiteral("Tb_Visualizacao"))->isChecked());
    }

    // An item that is off says why; "Janelas" stays open while some of its
    // windows may be opened, and its items follow their tool buttons.
    void disabledItemsSayWhy()
    {
        // In the Connected state, without a certificate, the terminal and diagnostics items are
        // disabled with the edit-mode hint. "Janelas" stays enabled because the fuelling window
        // can still be opened.
        win_->setMenuState(MainWindow::MenuState::Connected);
        for (const char* name : {"Tb_Terminal", "Tb_Diagnosticos", "Mnu_JanTerminal"}) {
            QAction* a = win_->action(QString::fromLatin1(name));
            QVERIFY2(!a->isEnabled(), name);
            QCOMPARE(a->toolTip(), QStringLiteral("Disponível no modo edição"));
        }
        QVERIFY(win_->action(QStringLiteral("Mnu_Janelas"))->isEnabled());
        QVERIFY(win_->action(QStringLiteral("Mnu_JanAbastecimentos"))->isEnabled());
        QVERIFY(win_->action(QStringLiteral("Tb_Abastecimentos"))->isEnabled());
        // When disconnected, the tooltip names the missing link instead.
        win_->setMenuState(MainWindow::MenuState::Disconnected);
        QCOMPARE(win_->action(QStringLiteral("Tb_Abastecimentos"))->toolTip(),
                 QStringLiteral("Disponível com o concentrador conectado"));
        // Returning to the connected-with-certificate state puts back the action's own tooltip, so
        // the reason text replaces it only while the action is off.
        win_->setMenuState(MainWindow::MenuState::ConnectedCertificate);
        QCOMPARE(win_->action(QStringLiteral("Tb_Terminal"))->toolTip(), QStringLiteral("Terminal de comandos"));
    }

    // The update button stays hidden until an update is offered. Offering one also sets the
    // kUpdateAvailable bit of the application state, and withdrawing it hides the button again.
    void updateButtonShowsWhileOffered()
    {
        QAction* update = win_->action(QStringLiteral("Tb_Atualizacao"));
        QVERIFY(!update->isVisible());
        win_->setUpdateOffered(true);
        QVERIFY(update->isVisible());
        QVERIFY(win_->application().test(ApplicationState::kUpdateAvailable));
        win_->setUpdateOffered(false);
        QVERIFY(!update->isVisible());
    }

    // The file filter follows the device family: "*.pfx" by default, "*.crt" for "Orv". Both
    // strings are compared exactly, spacing included. Emitting fileSelected stands for the user
    // picking a file, and loading it queues a CertificateText intent.
    void fileDialogFilterFollowsTheFamily()
    {
        CertificateMenu& menu = win_->certificateMenu();
        QCOMPARE(menu.fileFilter(), QStringLiteral("Certificado Digital (*.pfx)"));
        session().setDeviceFamily(QStringLiteral("Orv"));
        QCOMPARE(menu.fileFilter(), QStringLiteral("Certificado Digital(*.crt)"));
        win_->action(QStringLiteral("Mnu_CarregarArquivo"))->trigger();
        QFileDialog* dialog = menu.fileDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Certificado Digital(*.crt)")});
        // The file it gives is loaded.
        Q_EMIT dialog->fileSelected(writeFile(QStringLiteral("c.crt"), "controlador"));
        QVERIFY(session().pending(IntentKind::CertificateText));
        // The dialog is rejected so it does not stay open past the slot.
        dialog->reject();
    }

    // Copying with nothing loaded fails with its error box. After loading a file, the clipboard
    // holds the "{QUILLON CLIPBOARD}" marker, the header, and the body in hex.
    void copyAndPasteThroughTheClipboard()
    {
        CertificateMenu& menu = win_->certificateMenu();
        QVERIFY(!menu.copy());
        QMessageBox* box = visibleBox(CertificateManager::copyErrorText());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Erro ao copiar certificado"));
        box->close();

        QVERIFY(menu.loadFile(writeFile(QStringLiteral("meu.pfx"), pfx("20240815"))));
        QVERIFY(menu.copy());
        const QString text = QGuiApplication::clipboard()->text();
        QVERIFY(text.startsWith(QStringLiteral("{QUILLON CLIPBOARD}[Certificado Quillon: 20240815 Tecnico]6B6B")));

        CertificateStore& store = core_->certificates().store();
        // store is a reference into the certificate manager, so assigning a default store clears
        // the manager's own copy. The later checks read that same object.
        store = CertificateStore{};
        session().clearIntentsForTesting();
        // Starts from consult mode and a red status message to show that a successful paste
        // switches the title to edit mode and clears the status line.
        session().setAccessMode(AccessMode::Consult);
        win_->showStatusMessage(QStringLiteral("antiga"), rgb::kRed, 5000);
        QVERIFY(menu.paste());
        QCOMPARE(store.header, QByteArray("[Certificado Quillon: 20240815 Tecnico]"));
        QCOMPARE(store.body, QByteArray(256, 'k'));
        QVERIFY(session().pending(IntentKind::Certificate));
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo edição"));
        QVERIFY(win_->statusLabel().message().isEmpty());

        // Text without the clipboard marker is refused with the paste error box, and the store
        // keeps the body pasted before.
        QGuiApplication::clipboard()->setText(QStringLiteral("outro texto"));
        QVERIFY(!menu.paste());
        QVERIFY(visibleBox(CertificateManager::pasteErrorText()));
        QCOMPARE(store.body, QByteArray(256, 'k'));
    }

    // The certificate window starts hidden and has no close button. A signal saying the device has
    // no certificate shows it centred on the main window, within 1 pixel in Manhattan distance,
    // with the locked group hidden, and drops the menus to Connected.
    void certificateWindowFollowsTheDeviceAndOffersReadOnly()
    {
        CertificateWindow& w = win_->certificateWindow();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Certificado Digital"));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));

        // The device says it has no certificate.
        Q_EMIT session().certificateStateChanged(false, false);
        QVERIFY(w.isVisible());
        QVERIFY(!w.lockedGroup()->isVisible());
        QCOMPARE(win_->menuState(), MainWindow::MenuState::Connected);
        QVERIFY((w.frameGeometry().center() - win_->frameGeometry().center()).manhattanLength() <= 1);
        w.close();
        QVERIFY2(w.isVisible(), "no close box, and closing it does not take it away");

        QCOMPARE(w.readOnlyButton()->text(), QStringLiteral("     Modo de Leitura"));
        QCOMPARE(w.loadButton()->text(), QStringLiteral(" Carregar Certificado"));
        // Read-only mode hides the window and switches the title and access mode to consult. A
        // later no-certificate signal then leaves the window hidden.
        w.readOnlyButton()->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(win_->windowTitle(), QStringLiteral("QLN Console 1.8.00 | Modo consulta"));
        QCOMPARE(session().accessMode(), AccessMode::Consult);
        Q_EMIT session().certificateStateChanged(false, false);
        QVERIFY2(!w.isVisible(), "consult mode asks for no certificate");

        // Locked to another certificate: the group says which.
        session().setAccessMode(AccessMode::Edit);
        session().setStateBitForTesting(req::kDeviceLocked);
        Identification id;
        id.firmwareNumber = 809;
        id.lockKnown = true;
        id.locked = true;
        id.lockedCode = QStringLiteral("12345678");
        core_->models().device.setIdentification(id);
        QVERIFY(win_->certificateMenu().loadFile(writeFile(QStringLiteral("x.pfx"), pfx("11112222"))));
        Q_EMIT session().certificateStateChanged(false, true);
        QVERIFY(w.isVisible());
        QVERIFY(w.lockedGroup()->isVisible());
        QCOMPARE(w.codeLabel()->text(), QStringLiteral("12345678"));
        QVERIFY2(!session().pending(IntentKind::Certificate), "not sent to a device locked to another");

        // "Desconectar" closes it.
        core_->hw().transport = Transport::Tcp;
        bool told = false;
        connect(win_.get(), &MainWindow::aboutToDisconnect, this, [&told] { told = true; });
        win_->action(QStringLiteral("Mnu_Desconectar"))->trigger();
        QVERIFY(!w.isVisible());
        QVERIFY(told);
        QCOMPARE(win_->menuState(), MainWindow::MenuState::Disconnected);
    }
};

// QTEST_MAIN creates the application and runs the slots in declaration order, calling init before
// and cleanup after each one. The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(MainMenuTest)
#include "main_menu_test.moc"
