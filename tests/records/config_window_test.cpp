// The configuration editor and the configuration tab of the Files window.

#include "live_window_fixture.h"
#include "records/config/config_import_job.h"
#include "records/config/config_window.h"
#include "records/config/connector_board.h"
#include "records/files_window.h"
#include "records/record_tab_page.h"
#include "session/name_tables.h"
#include "sim/station.h"
#include "wireless/device_list_model.h"
#include "wireless/mxr_engine.h"
#include "wireless/wireless_network.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

using namespace qln;

namespace {

QMessageBox* shownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

void closeBoxes()
{
    while (QMessageBox* b = shownBox())
        b->close();
}

} // namespace

class ConfigWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void protocolListsStayInStepAndPropose()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuração"));
        QVERIFY2(!w.group(0)->nozzleField(0)->isEnabled(), "no pump chosen yet");

        w.protocolCodes()->setCurrentIndex(0x0C);
        QCOMPARE(w.protocolNames()->currentIndex(), 0x0C);
        QCOMPARE(w.protocolNames()->currentText(), PumpProtocolName(12));
        QCOMPARE(w.decimalsField(0)->value(), 3);
        QCOMPARE(w.decimalsField(1)->value(), 3);
        QVERIFY(w.group(0)->nozzleField(0)->isEnabled());

        w.protocolNames()->setCurrentIndex(3);
        QCOMPARE(w.protocolCodes()->currentText(), QStringLiteral("03"));
        QCOMPARE(w.hardwareList()->currentData().toInt(), 4);
        QCOMPARE(w.decimalsField(2)->value(), 3);

        w.protocolNames()->setCurrentIndex(0);
        QVERIFY(!w.group(2)->nozzleField(1)->isEnabled());
        QVERIFY(!w.decimalsField(0)->isEnabled());
        fx.close();
    }

    void pagesChooseTheModeAndConnectorsLoadTheirPositions()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        PositionConfig& c = fx.core->models().positions.config(2 * 16 + 2 * 4 + 1); // ICOM 3, C, address 2
        c.configured = true;
        c.protocol = 1;
        c.hardware = 1;
        c.decimalsTotal = 2;
        c.decimalsVolume = 3;
        c.decimalsPrice = 3;
        c.nozzle = {21, 22, 0, 0};
        c.fuel = {2, 0, 0, 0};

        w.pages()->setCurrentIndex(ConfigWindow::kWirelessPage);
        QCOMPARE(w.mode(), config::Mode::Wireless);
        QCOMPARE(w.macLabel()->text(), QStringLiteral("??:??:??:??:??:??:??:??"));
        w.pages()->setCurrentIndex(ConfigWindow::kCablePage);
        QCOMPARE(w.mode(), config::Mode::Cable);
        QCOMPARE(w.macLabel()->text(), QStringLiteral("ICOM:??  CONECTOR:??"));
        QCOMPARE(w.icomList()->currentIndex(), -1);
        QVERIFY(w.configureButton()->isVisible());
        QVERIFY(!w.sendButton()->isVisible());

        ConnectorPanel* panel = w.board()->panel(3, 'C');
        QVERIFY(panel);
        QCOMPARE(panel->objectName(), QStringLiteral("CON3C"));
        QTest::mouseClick(panel, Qt::LeftButton);
        QCOMPARE(w.icomList()->currentText(), QStringLiteral("3"));
        QCOMPARE(w.connectorList()->currentText(), QStringLiteral("C"));
        QCOMPARE(w.channelLabel()->text(), QStringLiteral("Canal: 11"));
        QVERIFY(panel->selected());
        QVERIFY(!w.board()->panel(1, 'A')->selected());
        QVERIFY(w.group(1)->enabledBox()->isChecked());
        QVERIFY(!w.group(0)->enabledBox()->isChecked());
        QCOMPARE(w.group(1)->nozzleField(1)->value(), 22);
        QVERIFY(w.group(1)->fuelName(0)->text().startsWith(QStringLiteral("Comb: ")));
        QCOMPARE(w.protocolCodes()->currentText(), QStringLiteral("01"));

        // Another connector: the groups are reset.
        w.connectorList()->setCurrentIndex(0);
        QVERIFY(w.board()->panel(3, 'A')->selected());
        QVERIFY(!w.group(1)->enabledBox()->isChecked());

        QTest::mouseDClick(w.board()->panel(1, 'B'), Qt::LeftButton);
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kGroupPage));
        QVERIFY2(w.mode() == config::Mode::Cable, "the mode stays with the page last shown of the two");
        QVERIFY(w.sendButton()->isVisible());
        QVERIFY(w.clearButton()->isVisible());
        QVERIFY(!w.okButton()->isVisible());

        w.openForConfigured(2 * 16 + 2 * 4 + 1);
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kGroupPage));
        QCOMPARE(w.group(1)->nozzleField(0)->value(), 21);
        w.openForUnconfigured(5); // ICOM 1, B, address 2
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kCablePage));
        QCOMPARE(w.channelLabel()->text(), QStringLiteral("Canal: 2"));
        QVERIFY(w.group(1)->enabledBox()->isChecked());
        QCOMPARE(w.group(1)->nozzleField(0)->value(), 0);
        fx.close();
    }

    void sendChecksThenHandsTheGroupToTheSession()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        QStringList refusals;
        connect(&w, &ConfigWindow::refused, [&](const QString& t) { refusals << t; });
        w.pages()->setCurrentIndex(ConfigWindow::kCablePage);
        w.selectConnector(1, 'A');
        w.pages()->setCurrentIndex(ConfigWindow::kGroupPage);
        w.protocolCodes()->setCurrentIndex(1);
        QVERIFY(!w.send());
        QCOMPARE(refusals.value(0), QStringLiteral("Erro, escolha os 'Endereços Lógicos'"));
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Erro Configuração"));
        closeBoxes();
        QVERIFY(!fx.core->session().pending(IntentKind::WritePosition));

        AddressGroup* g = w.group(1);
        g->enabledBox()->setChecked(true);
        g->nozzleField(0)->setValue(5);
        g->tankField(0)->setValue(1);
        g->fuelField(0)->setValue(2);
        w.decimalsField(0)->setValue(2);
        QVERIFY(w.send());
        QVERIFY(fx.core->session().pending(IntentKind::WritePosition));
        const PumpSetup ps = *fx.core->session().intents().waiting().back().get<PumpSetup>();
        QVERIFY(ps.cable);
        QCOMPARE(ps.icom, 1);
        QCOMPARE(ps.connector, 'A');
        QCOMPARE(ps.protocol, 1);
        QCOMPARE(ps.decimalsVolume, '3');
        QVERIFY(ps.addresses[1].enabled);
        QCOMPARE(ps.addresses[1].nozzle[0], 5);
        QCOMPARE(ps.addresses[1].fuel[0], 2);

        w.appendLog(QStringLiteral("Configuração do Canal 1    Endereço Lógico 2: Sucesso na execução do comando!"),
                    0x0000FF);
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kMessagePage));
        QVERIFY(w.log()->toPlainText().endsWith(QStringLiteral(" - Configuração do Canal 1    Endereço Lógico 2: "
                                                               "Sucesso na execução do comando!")));
        QVERIFY(w.okButton()->isVisible());
        w.okButton()->click();
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kGroupPage));

        w.clearButton()->click();
        QMessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Tem certeza que deseja limpar todos os campos?"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirmação"));
        box->button(QMessageBox::Yes)->click();
        QCOMPARE(g->nozzleField(0)->value(), 0);
        QCOMPARE(g->fuelField(0)->value(), 0);
        fx.close();
    }

    void wirelessBoardOutsideTheListCanOnlyBeUnconfigured()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        w.pages()->setCurrentIndex(ConfigWindow::kWirelessPage);
        QVERIFY(!w.send());
        QVERIFY(shownBox()->text().startsWith(QStringLiteral("Erro, escolha um dispositivo dando um duplo-clique")));
        closeBoxes();

        const QString mac = QStringLiteral("00:11:22:33:44:55:00:00");
        QVERIFY2(!w.chooseDevice(mac), "not among the listed devices");
        QCOMPARE(w.macLabel()->text(), mac);
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kGroupPage));
        QVERIFY(w.mode() == config::Mode::Wireless);
        QVERIFY(w.channelList()->isEnabled());
        QVERIFY(w.unconfigureBox()->isChecked());
        w.channelList()->setCurrentIndex(4); // the channel whose positions go
        QVERIFY(!w.unconfigureBox()->isChecked());
        w.unconfigureBox()->setChecked(true);
        w.group(2)->enabledBox()->setChecked(true);
        QVERIFY(w.send());
        QVERIFY(fx.core->session().pending(IntentKind::RemovePosition));
        const PumpSetup ps = *fx.core->session().intents().waiting().back().get<PumpSetup>();
        QCOMPARE(ps.mac, mac);
        QCOMPARE(ps.channel, 5);
        QCOMPARE(ps.icom, 2);
        QCOMPARE(ps.connector, 'A');
        QVERIFY(ps.addresses[2].remove);
        QVERIFY(!ps.addresses[0].remove);
        fx.close();
    }

    void editorShowsWhatTheWirelessEngineKnows()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        w.pages()->setCurrentIndex(ConfigWindow::kWirelessPage);
        MxrEngine& engine = fx.win->wireless().engine();
        QVERIFY(w.deviceView()->isVisible());
        QVERIFY(!w.requirementsLabel()->isVisible());

        // A serial user with an old server reads why, in place of an empty grid.
        Q_EMIT engine.requirementsChanged(
            QStringLiteral("Erro, para o QLN Console funcionar via porta serial é necessário:\r\n     - MXR Servidor "
                           "com versão de firmware 1.7 ou superior\r\n"));
        QVERIFY(w.requirementsLabel()->isVisible());
        QVERIFY(!w.deviceView()->isVisible());
        QCOMPARE(
            w.requirementsLabel()->text(),
            QStringLiteral("Erro, para o QLN Console funcionar via porta serial é necessário:\n     - MXR Servidor "
                           "com versão de firmware 1.7 ou superior"));
        Q_EMIT engine.requirementsChanged(QString());
        QVERIFY(w.deviceView()->isVisible());
        QVERIFY(!w.requirementsLabel()->isVisible());

        // An older server has eight virtual channels.
        QCOMPARE(w.channelList()->count(), 12);
        Q_EMIT engine.channelListChanged(8);
        QCOMPARE(w.channelList()->count(), 8);
        QCOMPARE(w.channelList()->itemText(7), QStringLiteral("8"));
        Q_EMIT engine.channelListChanged(12);
        QCOMPARE(w.channelList()->count(), 12);

        // A board's configuration ended: the list is read again afterwards.
        QSignalSpy refreshed(&fx.win->wireless(), &WirelessNetwork::refreshed);
        Q_EMIT engine.cpuConfigFinished(true, 0);
        QTRY_VERIFY(refreshed.count() > 0);
        fx.close();
    }

    void editorWritesAConnectorThatTheSweepReadsBack()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        fx.win->action(QStringLiteral("Tb_Configuracao"))->trigger();
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        QVERIFY(w.isVisible());
        const int p = sim::Station::positionIndex(3, 'D', 4);
        QVERIFY(!fx.sim->station().positions[static_cast<std::size_t>(p)].configured);

        w.pages()->setCurrentIndex(ConfigWindow::kCablePage);
        QTest::mouseDClick(w.board()->panel(3, 'D'), Qt::LeftButton);
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kGroupPage));
        w.protocolNames()->setCurrentIndex(1);
        AddressGroup* g = w.group(3);
        g->enabledBox()->setChecked(true);
        g->nozzleField(1)->setValue(97);
        g->tankField(1)->setValue(3);
        g->fuelField(1)->setValue(4);
        w.sendButton()->click();
        QVERIFY(
            test::waitUntil([&] { return w.log()->toPlainText().contains(QStringLiteral("Modo 'Livre'")); }, 15000));
        QVERIFY(w.log()->toPlainText().contains(
            QStringLiteral("Configuração do Canal 12    Endereço Lógico 4: Sucesso na execução do comando!")));
        QCOMPARE(w.pages()->currentIndex(), int(ConfigWindow::kMessagePage));
        QCOMPARE(fx.sim->station().positions[static_cast<std::size_t>(p)].slots[1].nozzle, 97);

        // The sweep brings it back: another connector and back again shows it.
        const PositionConfig& read = fx.core->models().positions.config(p);
        QVERIFY(test::waitUntil([&] { return read.configured && read.nozzle[1] == 97; }, 30000));
        w.okButton()->click();
        w.selectConnector(1, 'A');
        QCOMPARE(w.group(3)->nozzleField(1)->value(), 0);
        w.selectConnector(3, 'D');
        QVERIFY(w.group(3)->enabledBox()->isChecked());
        QCOMPARE(w.group(3)->nozzleField(1)->value(), 97);
        QCOMPARE(w.group(3)->tankField(1)->value(), 3);
        QCOMPARE(w.group(3)->fuelField(1)->value(), 4);
        fx.close();
    }

    void editorWritesAWirelessBoardFromTheDeviceList()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        ConfigWindow& w = fx.win->child<ConfigWindow>();
        w.show();
        // The station's second pump board serves virtual channel 10.
        const QString mac = QStringLiteral("02:5A:3C:11:E0:03:02:02");
        QVERIFY(test::waitUntil([&] { return fx.win->wireless().deviceList().rowOfMac(mac) >= 0; }, 30000));
        QVERIFY(w.chooseDevice(mac));
        QCOMPARE(w.macLabel()->text(), mac);
        QCOMPARE(w.channelList()->currentText(), QStringLiteral("10"));
        QVERIFY(!w.unconfigureBox()->isChecked());

        w.protocolNames()->setCurrentIndex(1);
        w.group(0)->enabledBox()->setChecked(true);
        w.group(0)->nozzleField(0)->setValue(96);
        w.sendButton()->click();
        QVERIFY(test::waitUntil(
            [&] { return w.log()->toPlainText().contains(QStringLiteral("Habilitar Wireless para o Bico 96: ")); },
            15000));
        QVERIFY(w.log()->toPlainText().contains(
            QStringLiteral("Configuração do Canal 10    Endereço Lógico 1: Sucesso na execução do comando!")));
        const sim::Position& pos =
            fx.sim->station().positions[static_cast<std::size_t>(sim::Station::positionIndex(3, 'B', 1))];
        QVERIFY(pos.configured);
        QCOMPARE(pos.slots[0].nozzle, 96);
        QVERIFY(test::waitUntil(
            [&] {
                return fx.sim->station()
                    .positions[static_cast<std::size_t>(sim::Station::positionIndex(3, 'B', 1))]
                    .wireless;
            },
            10000));
        fx.close();
    }

    void configurationTabImportsThroughItsOwnButton()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        FilesWindow& files = fx.win->child<FilesWindow>();
        RecordTabPage* c = files.page('C');
        QCOMPARE(c->saveButton()->text(), QStringLiteral("Exportar\nConfig"));
        QVERIFY(c->loadButton());
        QCOMPARE(c->loadButton()->text(), QStringLiteral("Importar\nConfig"));
        QVERIFY(c->readButton(QStringLiteral("Ler")));
        RecordTabPage* b = files.page('B');
        QVERIFY(b->readButton(QStringLiteral("Ler Todos")));
        QCOMPARE(b->saveButton()->text(), QStringLiteral("Salvar\nCodBicos"));
        QCOMPARE(b->loadButton()->text(), QStringLiteral("Abrir\nCodBicos"));

        const QString path = fx.dir->filePath(QStringLiteral("bad.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n;06;01;1;Z1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n");
        f.close();
        files.importConfiguration(path);
        QVERIFY(shownBox());
        QVERIFY(shownBox()->text().contains(QStringLiteral("Linha 2")));
        closeBoxes();
        QVERIFY(!files.configImport().running());
        QVERIFY2(!fx.core->session().pending(IntentKind::RecordFile), "not even the backup is read");
        QVERIFY(!fx.core->session().pending(IntentKind::Import));
        fx.close();
    }
};

QTEST_MAIN(ConfigWindowTest)
#include "config_window_test.moc"
