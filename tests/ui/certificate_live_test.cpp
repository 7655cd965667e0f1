// The access certificate and the equipment commands end to end: the main
// window connected to the simulated concentrator over loopback. A station
// without a certificate brings the certificate window up; a certificate
// loaded from a file is uploaded in 16 blocks and logs in; the menus follow;
// the device is locked, unlocked and logged off; consult mode refuses what
// would change the station; every equipment command reaches it.

#include "live_window_fixture.h"
#include "session/certificate_manager.h"
#include "ui/main/certificate_menu.h"
#include "ui/main/certificate_window.h"
#include "ui/main/equipment_commands.h"
#include "ui/main/main_window.h"
#include "ui/main/operator_commands.h"
#include "ui/main/status_line_label.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace qln;
using test::waitUntil;

namespace {

// 256 bytes of certificate body: noCertificate makes the station accept exactly this, and
// certificateFile writes it after the header, so the upload goes out in 16 blocks of 16 bytes.
const QByteArray kBody(256, 'K');

// Connects to a station prepared by `prepare`, with the certificate search
// kept to `folders`; true once the link is up.
struct CertificateFixture : test::LiveWindowFixture {
    // Each call builds a new simulator and lets `prepare` set up the station before it listens, so
    // the station is in its test state from the first request.
    bool openStation(const std::function<void(sim::Station&)>& prepare, const QStringList& folders = {})
    {
        sim = std::make_unique<sim::Simulator>(sim::Options{});
        prepare(sim->station());
        seen.clear();
        // Every request payload the simulator sees is recorded in order; seenStartingWith and the
        // block check read from this list.
        QObject::connect(sim.get(), &sim::Simulator::requestSeen, [this](const QByteArray& p) { seen << p; });
        // Port 0 lets the system pick a free port; a result of 0 means listening failed, and the
        // step below then returns false.
        const quint16 port = sim->listenTcp(0);
        steady = std::make_unique<SteadyClock>();
        if (port == 0 || !openOn(*steady))
            return false;
        // Certificate search is limited to `folders`, empty by default, so the only certificate
        // the window can see is the one a test loads.
        core->certificates().setSearchFolders({}, folders);
        core->setLoopbackOnly(true);
        core->connectTcp(QStringLiteral("127.0.0.1"), static_cast<int>(port));
        // A 10 ms wait interval keeps the polls quick, so the waits below end well within their
        // timeouts.
        core->session().setWaitInterval(10);
        // Returns true only once the core reports a connection, within 30 s.
        return waitUntil([&] { return core->connected(); }, 30000);
    }
    int seenStartingWith(const QByteArray& prefix) const
    {
        // Counts recorded payloads that begin with the prefix, so "22" counts every certificate
        // block whatever its offset.
        int n = 0;
        for (const QByteArray& p : seen)
            n += p.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace

// Runs certificate login, lock and logoff, consult mode and the equipment menu against a live
// simulated station, each test on a station opened by its own fixture call.
class CertificateLiveTest : public QObject {
    Q_OBJECT

    CertificateFixture fx_;
    // These references alias the fixture's owning pointers, so they follow the fresh simulator,
    // core and window each open creates.
    std::unique_ptr<sim::Simulator>& sim_{fx_.sim};
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    sim::Station& station() { return sim_->station(); }
    bool statusLineSays(const QString& text, int timeoutMs = 15000)
    {
        // Polls the status line until its message equals the text exactly, or fails after the
        // timeout.
        return waitUntil([&] { return win_->statusLabel().message() == text; }, timeoutMs);
    }
    QString certificateFile(const QByteArray& body)
    {
        const QString path = fx_.dir->filePath(QStringLiteral("tecnico.pfx"));
        QFile f(path);
        // On a write failure an empty path is returned, and loadFile is then given an empty name.
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("[Certificado Quillon: 20240815 Tecnico]" + body);
        return path;
    }
    static void noCertificate(sim::Station& s)
    {
        // Not logged in, with a zeroed certificate date, which is the case where the certificate
        // window comes up.
        s.loggedIn = false;
        s.certificateDate = "00/00/00";
        s.acceptedCertificate = kBody;
    }
    static QString result(const QString& label)
    {
        return QStringLiteral("Configuração do usuário '") + label
               + QStringLiteral("': Sucesso na execução do comando!");
    }

private Q_SLOTS:
    void cleanup() { fx_.close(); }

    void loadLoginLockUnlockLogoff()
    {
        QVERIFY(fx_.openStation(noCertificate));
        CertificateWindow& window = win_->certificateWindow();
        QVERIFY(waitUntil([&] { return window.isVisible(); }, 15000));
        // With no certificate the menu state stays Connected: logoff is off, paste is on, and the
        // terminal button is not wanted.
        QCOMPARE(win_->menuState(), MainWindow::MenuState::Connected);
        QVERIFY(!win_->action(QStringLiteral("Mnu_Logoff"))->isEnabled());
        QVERIFY(win_->action(QStringLiteral("Mnu_Colar"))->isEnabled());
        QVERIFY(!win_->action(QStringLiteral("Tb_Terminal"))->property("qlnWanted").toBool());

        // " Carregar Certificado" opens the file dialog; the file is loaded.
        window.loadButton()->click();
        QVERIFY(win_->certificateMenu().fileDialog());
        // The dialog only shows that the button opens it; it is rejected so the file can be loaded
        // directly, without user input.
        win_->certificateMenu().fileDialog()->reject();
        QVERIFY(win_->certificateMenu().loadFile(certificateFile(kBody)));
        QVERIFY(statusLineSays(QStringLiteral("Logado com êxito!!!")));
        QCOMPARE(fx_.seenStartingWith("22"), 16);
        // The request just before the last "215B" is the final block, at offset 240 (hex F0),
        // carrying the body's last 16 bytes in uppercase hex.
        QCOMPARE(fx_.seen.at(fx_.seen.lastIndexOf("215B") - 1), QByteArray("22F0") + kBody.mid(240).toHex().toUpper());
        QVERIFY(waitUntil([&] { return win_->menuState() == MainWindow::MenuState::ConnectedCertificate; }, 15000));
        QVERIFY(!window.isVisible());
        for (const char* name : {"Mnu_Logoff", "Mnu_Bloquear", "Mnu_Desbloquear", "Tb_Terminal", "Mnu_Protocolo"})
            QVERIFY2(win_->wantedEnabled(QString::fromLatin1(name)), name);

        win_->action(QStringLiteral("Mnu_Bloquear"))->trigger();
        QVERIFY(statusLineSays(result(QStringLiteral("Travar Certificado Digital"))));
        QVERIFY(station().locked);
        win_->action(QStringLiteral("Mnu_Desbloquear"))->trigger();
        QVERIFY(statusLineSays(result(QStringLiteral("Destravar Certificado Digital"))));
        QVERIFY(!station().locked);

        win_->action(QStringLiteral("Mnu_Logoff"))->trigger();
        QVERIFY(statusLineSays(QStringLiteral("Logoff executado.")));
        QVERIFY(!station().loggedIn);
        QVERIFY(waitUntil([&] { return win_->menuState() == MainWindow::MenuState::Connected; }, 15000));
        // The application records that the logoff was chosen, which is what keeps the certificate
        // window from returning.
        QVERIFY(win_->application().test(ApplicationState::kLoggedOff));
        // Logged off by choice: the window does not come back.
        const int identifications = fx_.requestsSeen("12");
        // Two more identification polls ("12") give the session time to bring the window back if
        // it were going to.
        QVERIFY(waitUntil([&] { return fx_.requestsSeen("12") >= identifications + 2; }, 15000));
        QVERIFY(!window.isVisible());
        // The loaded certificate is still there to copy.
        QVERIFY(win_->certificateMenu().copy());
    }

    void readOnlyModeRefusesCommands()
    {
        QVERIFY(fx_.openStation(noCertificate));
        CertificateWindow& window = win_->certificateWindow();
        QVERIFY(waitUntil([&] { return window.isVisible(); }, 15000));
        window.readOnlyButton()->click();
        // The mode in the caption, then where the link goes.
        QVERIFY2(win_->windowTitle().startsWith(QStringLiteral("QLN Console 1.8.00 | Modo consulta | ")),
                 qPrintable(win_->windowTitle()));
        QVERIFY(!window.isVisible());

        win_->commands().run(QStringLiteral("BeakFree"), 5);
        QVERIFY(statusLineSays(QStringLiteral(
            "Bico 05 – No modo somente leitura você não possui permissão para executar o comando 'Modo Livre'...")));
        // The refusal happens before sending: no "1305" request reaches the station.
        QCOMPARE(fx_.seenStartingWith("1305"), 0);
        // The poll reads the identifier view instead of the diagnostics.
        const int views = fx_.requestsSeen("28");
        // In consult mode the poll asks for the identifier view ("28") and never the diagnostics
        // ("1B5A").
        QVERIFY(waitUntil([&] { return fx_.requestsSeen("28") > views + 1; }, 15000));
        QCOMPARE(fx_.requestsSeen("1B5A"), 0);
        QVERIFY(!window.isVisible());
    }

    void equipmentCommandsReachTheStation()
    {
        QVERIFY(fx_.openLive());
        const struct {
            const char* item;
            const char* payload;
        } commands[] = {
            {"Mnu_ProtCPI", "1CA3"},
            {"Mnu_ProtDesativar", "1CA0"},
            {"Mnu_ProtDelmaravic", "1CA1"},
            {"Mnu_ProtCBC", "1CA2"},
            {"Mnu_PermitirDesligamento", "1CB0"},
            {"Mnu_NaoPermitirDesligamento", "1CB1"},
            {"Mnu_AtivarReconciliacao", "1CB4"},
            {"Mnu_DesativarReconciliacao", "1CB2"},
            {"Mnu_AtivarSelecaoPreco", "1CB7"},
            {"Mnu_DesativarSelecaoPreco", "1CB8"},
        };
        const IntentQueue& pending = core_->session().intents();
        for (const auto& c : commands) {
            win_->action(QString::fromLatin1(c.item))->trigger();
            // Each item must reach the station exactly once and leave the queue idle before the
            // next one, so the commands go one at a time.
            QVERIFY2(waitUntil([&] { return fx_.requestsSeen(c.payload) == 1 && pending.idle(); }, 15000), c.item);
        }
        // The last protocol item sent is "1CA2", which leaves the station emulating protocol 2.
        QCOMPARE(station().emulatedProtocol, 2);

        // Switching the station off asks first: "Não" sends nothing; "Sim"
        // sends it, and the device's own answer is what the status line says.
        win_->action(QStringLiteral("Mnu_Desligar"))->trigger();
        // Answering "Não" closes the question and queues nothing.
        win_->equipment().powerQuestion()->button(QMessageBox::No)->click();
        QVERIFY(pending.idle());
        win_->action(QStringLiteral("Mnu_PermitirDesligamento"))->trigger();
        // The second permit brings "1CB0" to two, and no power-off "1C5A" has gone out yet.
        QVERIFY(waitUntil([&] { return fx_.requestsSeen("1CB0") == 2 && pending.idle(); }, 15000));
        QCOMPARE(fx_.requestsSeen("1C5A"), 0);
        win_->action(QStringLiteral("Mnu_Desligar"))->trigger();
        win_->equipment().powerQuestion()->button(QMessageBox::Yes)->click();
        QVERIFY(waitUntil([&] { return fx_.requestsSeen("1C5A") == 1 && pending.idle(); }, 15000));
        QVERIFY(statusLineSays(QStringLiteral("Desligar equipamento: aceito pelo concentrador.")));
        // A status line with the device's own acceptance is shown in blue.
        QCOMPARE(win_->statusLabel().rgb(), rgb::kBlue);

        // A concentrator is not restarted from here.
        win_->action(QStringLiteral("Mnu_Reiniciar"))->trigger();
        // The restart item queues nothing.
        QVERIFY(pending.idle());

        for (bool yes : {false, true}) {
            win_->action(QStringLiteral("Mnu_Limpar"))->trigger();
            QMessageBox* box = win_->equipment().clearQuestion();
            QVERIFY(box);
            // The first pass answers "Não" and must leave the queue idle; the second answers "Sim"
            // and sends the clear.
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            if (!yes)
                QVERIFY(pending.idle());
        }
        QVERIFY(statusLineSays(result(QStringLiteral("Limpar Configuração"))));
        QCOMPARE(fx_.requestsSeen("16"), 1);
        QCOMPARE(fx_.requestsSeen("1C5B"), 0);
        // A single clear request ("16") removes every nozzle, and no "1C5B" goes out alongside it.
        QCOMPARE(station().nozzleCount(), 0);
    }
};

QTEST_MAIN(CertificateLiveTest)
#include "certificate_live_test.moc"
