// The program's windows put together: "Conectar Ethernet" opens the
// connection dialog, the built-in device is found and reached, and the
// connect procedure's texts land in the dialog while the window follows.
#include "app/console_wiring.h"
#include "app/portuguese.h"
#include "network/form_connection.h"
#include "session/console_core.h"
#include "sim/demo_device.h"
#include "support/test_util.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace qln;

class ConsoleWiringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ethernetCommandFindsAndReachesTheDemoDevice();
    void qtsOwnTextsArePortuguese();
};

void ConsoleWiringTest::ethernetCommandFindsAndReachesTheDemoDevice()
{
    QTemporaryDir data;
    SteadyClock clock;
    ConsoleCore core(clock);
    core.setLoopbackOnly(true);
    MainWindow window(core, MainWindowOptions{data.path(), {}});
    sim::DemoDevice demo;
    QVERIFY2(demo.start(QHostAddress(QStringLiteral("127.0.0.2")), 0, 0, true), qPrintable(demo.errorString()));
    FormConnection dialog(core, &window);
    // attachConnectionDialog ties the window's commands to the dialog and gives it the demo
    // device, so the Ethernet page can list it.
    attachConnectionDialog(window, dialog, &demo);
    window.show();

    window.action(QStringLiteral("Mnu_ConectarEthernet"))->trigger();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.page(), FormConnection::Eth);
    auto* grid = dialog.findChild<QTableView*>(QStringLiteral("SG_NetTracker"));
    QVERIFY(grid);
    // The click must wait until the grid has at least two rows and the first row's third column
    // holds text, so it lands on a filled row.
    QTRY_VERIFY_WITH_TIMEOUT(grid->model()->rowCount() >= 2 && !grid->model()->index(0, 2).data().toString().isEmpty(),
                             10000);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    auto* connectButton = dialog.findChild<QPushButton*>(QStringLiteral("Btn_EthConnect"));
    QVERIFY(connectButton && connectButton->isEnabled());
    QTest::mouseClick(connectButton, Qt::LeftButton);

    // The connection counts as done once the first nozzle has a status character; only then must
    // the dialog close and the menus swap Conectar Ethernet for Desconectar.
    QTRY_VERIFY_WITH_TIMEOUT(core.models().nozzles.cell(1).statusChar != 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    QVERIFY(window.action(QStringLiteral("Mnu_Desconectar"))->isEnabled());
    QVERIFY(!window.action(QStringLiteral("Mnu_ConectarEthernet"))->isEnabled());
    QCOMPARE(core.hw().hostAddress, QStringLiteral("127.0.0.2"));

    // The device falls silent: the session connects again and the dialog
    // shows how; once connected it goes by itself, nothing left over the window.
    sim::Faults silent;
    silent.silent = true;
    demo.simulator().setFaults(silent);
    // Silencing the demo makes the session reconnect, and the dialog comes back on its Start page;
    // with the faults cleared it must hide again, leaving no modal widget.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible() && dialog.page() == FormConnection::Start, 15000);
    demo.simulator().setFaults({});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 15000);
    QVERIFY(core.link().isUp());
    QVERIFY(!QApplication::activeModalWidget());
}

void ConsoleWiringTest::qtsOwnTextsArePortuguese()
{
    // usePortuguese must succeed; Qt's standard buttons then read Sim, Não and Cancelar once the
    // '&' mnemonic marks are removed.
    QVERIFY(usePortuguese(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, QStringLiteral("QLNConsole"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
    // Dates in the Brazilian form, whatever the desktop's language.
    const QDateTime christmas(QDate(2024, 12, 25), QTime(14, 30));
    // The short format gives day/month/year with 24-hour time, and "d MMM" gives the abbreviated
    // Portuguese month with its dot.
    QCOMPARE(QLocale().toString(christmas, QLocale::ShortFormat), QStringLiteral("25/12/2024 14:30"));
    QCOMPARE(QLocale().toString(christmas.date(), QStringLiteral("d MMM")), QStringLiteral("25 dez."));
}

// QTEST_MAIN makes a QApplication, which the window and the dialog need.
QTEST_MAIN(ConsoleWiringTest)
#include "console_wiring_test.moc"
