// The nozzle commands end to end: the main window connected to the simulated
// concentrator over loopback, on the real clock and timers. A technician's
// commands from the nozzle menu and the nozzle windows reach the simulated
// station, and the next polls show their effect in the panel, the windows and
// the status line.

#include "live_window_fixture.h"
#include "session/nozzle_commands.h"
#include "tools/terminal_window.h"
#include "ui/main/main_window.h"
#include "ui/main/new_price_window.h"
#include "ui/main/nozzle_info_window.h"
#include "ui/main/nozzle_menu.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/operator_commands.h"
#include "ui/main/pointer_window.h"
#include "ui/main/preset_window.h"
#include "ui/main/status_line_label.h"
#include "widgets/picture_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qln;
using test::waitUntil;

class CommandsLiveTest : public QObject {
    Q_OBJECT

    test::LiveWindowFixture fx_;
    std::unique_ptr<sim::Simulator>& sim_{fx_.sim};
    std::unique_ptr<ConsoleCore>& core_{fx_.core};
    std::unique_ptr<MainWindow>& win_{fx_.win};

    sim::Station& station() { return sim_->station(); }
    NozzlePanel& panel() { return win_->nozzlePanel(); }
    UserRequest request()
    {
        const UserRequest u = core_->session().newestIntent();
        return u.pending() ? u : win_->commands().inversionDraft();
    }

    void choose(int n, const char* item)
    {
        win_->nozzleClicked(panel().cell(n)->stateImage());
        NozzleMenu& menu = win_->nozzleMenu();
        QVERIFY2(menu.isVisible(), item);
        menu.item(QString::fromLatin1(item))->trigger();
        menu.hide();
    }
    bool statusLineSays(const QString& text, int timeoutMs = 10000)
    {
        return waitUntil([&] { return win_->statusLabel().message() == text; }, timeoutMs);
    }
    int requestsSeen(const QByteArray& payload) const { return fx_.requestsSeen(payload); }
    // The result line; a result that does not name its nozzle yet gets it
    // in front.
    static QString success(const QString& label, const QString& nozzles = QString())
    {
        return (nozzles.isEmpty() ? QString() : nozzles + QStringLiteral(" – "))
               + QStringLiteral("Configuração do usuário '") + label
               + QStringLiteral("': Sucesso na execução do comando!");
    }

private Q_SLOTS:
    void init()
    {
        sim::Options options;
        options.living = false; // the nozzles change only by the commands
        QVERIFY(fx_.openLive(options));
        QVERIFY(waitUntil([&] { return panel().cell(5)->stateImage()->tag() == kFree; }, 15000));
    }

    void cleanup() { fx_.close(); }

    void terminalSetsTheStationsClock()
    {
        // "Sincroniza" in the terminal: the station takes the computer's time and says so.
        station().clockOffsetMs = 86400000; // a day ahead
        auto& terminal = win_->child<TerminalWindow>();
        terminal.findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        QVERIFY(statusLineSays(success(QStringLiteral("Ajustar Calendário"))));
        QVERIFY(std::abs(station().clockOffsetMs) < 5000);
        QVERIFY(core_->session().connected());
    }

    void blockThenFreeANozzle()
    {
        choose(5, "BeakBloqued");
        QVERIFY(waitUntil([&] { return station().nozzle(5).status == 'B'; }));
        QVERIFY(waitUntil([&] { return panel().cell(5)->stateImage()->tag() == kBlocked; }));
        QVERIFY(statusLineSays(success(QStringLiteral("Modo Bloqueado"), QStringLiteral("Bico 05"))));
        QCOMPARE(win_->statusLabel().rgb(), rgb::kBlue);

        choose(5, "BeakFree");
        QVERIFY(waitUntil([&] { return panel().cell(5)->stateImage()->tag() == kFree; }));
        QCOMPARE(station().nozzle(5).status, 'L');
    }

    void changeAPriceAndReadItBack()
    {
        // The configuration sweep tells the pump's price decimal places.
        QVERIFY(waitUntil([&] { return nozzle::priceDecimals(3, &core_->models().positions) == 3; }));
        choose(3, "Pop_AlterarPreco");
        NewPriceWindow& price = win_->child<NewPriceWindow>();
        QVERIFY(waitUntil([&] { return price.isVisible(); }));
        QCOMPARE(price.nozzleText(), QStringLiteral("03"));
        QVERIFY(requestsSeen("050307") >= 1); // firmware 808 reads with sub-code 7
        // It opens with the nozzle's price as the device has it.
        const QString current = QStringLiteral("%1").arg(station().nozzle(3).prices[0], 6, 10, QLatin1Char('0'));
        QCOMPARE(price.priceEdit()->text(), nozzle::priceText(current, 3));

        // Level 1 shows its own price as the device has it.
        price.levelBox()->setValue(1);
        const QString level1 = QStringLiteral("%1").arg(station().nozzle(3).prices[1], 6, 10, QLatin1Char('0'));
        QVERIFY(waitUntil([&] { return price.priceEdit()->text() == nozzle::priceText(level1, 3); }));
        QVERIFY(!win_->child<NozzleInfoWindow>().isVisible());
        // "6,5" at the pump's three places goes out as 006500.
        price.priceEdit()->selectAll();
        QTest::keyClicks(price.priceEdit(), QStringLiteral("6,5"));
        QCOMPARE(price.priceEdit()->text(), QStringLiteral("6,5"));
        QVERIFY(price.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("new_price_window.png"))));
        QTest::keyClick(price.priceEdit(), Qt::Key_Return);
        QVERIFY(!price.isVisible());
        QVERIFY(waitUntil([&] { return station().nozzle(3).prices[1] == 6500; }));
        QCOMPARE(requestsSeen("32031006500"), 1);
        QVERIFY(statusLineSays(success(QStringLiteral("Alterar Preço Bico 03 (006500)"))));

        // The totals and prices of the nozzle show the new price.
        choose(3, "Pop_Informacoes");
        NozzleInfoWindow& info = win_->child<NozzleInfoWindow>();
        QVERIFY(waitUntil([&] { return info.isVisible() && info.price(1)->text() == QStringLiteral("6,500"); }));
        QCOMPARE(info.numberLabel()->text(), QStringLiteral("03"));
        const QString volume = info.volumeTotal()->text();
        QCOMPARE(volume.at(volume.size() - 3), QLatin1Char(','));
        QVERIFY2(!volume.startsWith(QLatin1Char('0')) || volume.startsWith(QStringLiteral("0,")), qPrintable(volume));
        QVERIFY(info.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("nozzle_info_window.png"))));
    }

    void sendAPreset()
    {
        choose(7, "Pop_Preset");
        PresetWindow& preset = win_->child<PresetWindow>();
        QVERIFY(preset.isVisible());
        QVERIFY(preset.sendButton()->isEnabled()); // nozzle 7 is free
        preset.valueEdit()->setText(QStringLiteral("20"));
        preset.sendButton()->click();
        QVERIFY(waitUntil([&] { return station().nozzle(7).presetType == 0; }));
        QVERIFY(station().nozzle(7).presetValue > 0);
        QVERIFY(statusLineSays(success(QStringLiteral("Pré-Determinação Bico 07 (00002000)"))));

        // The window follows the nozzle: fuelling takes "Envia" away.
        station().nozzle(7).status = 'A';
        QVERIFY(waitUntil([&] { return !preset.sendButton()->isEnabled(); }));
        QCOMPARE(preset.stateImage()->pictureName(), QStringLiteral("SABAST"));
        QVERIFY(preset.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("preset_window.png"))));
    }

    void readAndMoveTheFuellingReadPointer()
    {
        win_->action(QStringLiteral("Mnu_Sincronizar"))->trigger();
        PointerWindow& w = win_->child<PointerWindow>();
        QVERIFY(w.isVisible());
        w.read();
        const QString written = QStringLiteral("%1").arg(station().writePointer, 6, 10, QLatin1Char('0'));
        QVERIFY(waitUntil([&] { return w.writePointerEdit()->text() == written; }));
        QCOMPARE(w.readPointerEdit()->text().size(), 6);

        w.portBox()->setCurrentIndex(3); // "05: Ethernet 1771"
        w.positionEdit()->setText(QStringLiteral("123"));
        QVERIFY(w.sendPointer());
        QVERIFY(statusLineSays(QStringLiteral("Ponteiro de leitura de abastecimento alterado com sucesso!")));
        QCOMPARE(requestsSeen("1CD305000123"), 1);
        QCOMPARE(station().readPointer("05"), 123);
    }

    void consultModeRefusalReachesTheStatusLine()
    {
        win_->setAccessMode(AccessMode::Consult);
        station().nozzle(5).sensorOn = true;
        choose(5, "Pop_DesabilitarSensorTga");
        QVERIFY(statusLineSays(QStringLiteral("Bico 05 – No modo somente leitura você não possui permissão para "
                                              "executar o comando 'Desabilitar Sensor TGA'...")));
        QCOMPARE(win_->statusLabel().rgb(), rgb::kRed);
        QVERIFY(station().nozzle(5).sensorOn);
        QVERIFY(!request().pending());
    }

    void informationRefreshWaitsForTheOperatorsInversion()
    {
        choose(5, "Pop_Informacoes");
        NozzleInfoWindow& info = win_->child<NozzleInfoWindow>();
        QVERIFY(waitUntil([&] { return info.isVisible(); }));
        QVERIFY(waitUntil([&] { return !request().pending(); }));

        // The operator starts an inversion; its request waits for the second nozzle.
        choose(1, "Pop_InverterBicos");
        QMessageBox* question = win_->commands().inversionQuestion();
        QVERIFY(question);
        question->button(QMessageBox::Yes)->click();
        const int readsBefore = requestsSeen("050508");

        // Nozzle 5 changes state: the window shows it but does not take the request.
        station().nozzle(5).status = 'B';
        QVERIFY(waitUntil([&] { return info.stateImage()->pictureName() == QStringLiteral("SBLOQ"); }));
        QTest::qWait(400);
        QCOMPARE(int(request().code), 25);
        QCOMPARE(request().args.left(2), QByteArray("01"));
        QCOMPARE(requestsSeen("050508"), readsBefore);

        // The second click completes the inversion; then the window reads its nozzle again.
        win_->nozzleClicked(panel().cell(2)->stateImage());
        QVERIFY(statusLineSays(success(QStringLiteral("Inversão de Bicos"), QStringLiteral("Bicos 01 e 02"))));
        QVERIFY(requestsSeen("190102") == 1);
        QVERIFY(waitUntil([&] { return requestsSeen("050508") > readsBefore; }));
        QCOMPARE(info.nozzle(), 5);
    }

    void boardGoesGreyWhileTheDeviceIsSilent()
    {
        QVERIFY(!panel().stale());
        sim::Faults silent;
        silent.silent = true;
        sim_->setFaults(silent);
        // The session gives the silent device up and connects again: from
        // that moment nothing on the board is live.
        QVERIFY(waitUntil([&] { return panel().stale(); }, 15000));
        QCOMPARE(panel().cell(5)->hint(), QStringLiteral("Bico 5: Sem comunicação"));
        QVERIFY(win_->portLabel().text().endsWith(QStringLiteral(" – sem comunicação")));
        QVERIFY(win_->linkLabel().text().contains(QStringLiteral(" – sem comunicação")));

        // The device answers again: the first status reply brings the board back.
        sim_->setFaults({});
        QVERIFY(waitUntil([&] { return !panel().stale(); }, 20000));
        QCOMPARE(panel().cell(5)->hint(), QStringLiteral("Bico 5: Livre"));
        QVERIFY(win_->linkLabel().text().contains(QStringLiteral(" – conectado")));
    }
};

QTEST_MAIN(CommandsLiveTest)
#include "commands_live_test.moc"
