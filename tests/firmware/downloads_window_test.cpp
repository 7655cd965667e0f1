// The Downloads window and the console update in the main window: the grid
// of the update list, "Iniciar Download" by the rules of each row, progress
// (a busy bar when the server gives no length), and the "Atualização" button
// with its animation, its question and the notice of where the new console
// is. Files come from the simulator's web server on loopback.

#include "firmware/downloads_window.h"
#include "firmware/update_animation.h"
#include "sim/http_files.h"
#include "support/test_util.h"
#include "ui/main/message_window.h"
#include "ui/window_fixture.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace qln;
using qln::sim::HttpFile;
using qln::test::waitUntil;

// init and cleanup give every test function a freshly opened window and a new server on its own
// port.
class DownloadsWindowTest : public QObject {
    Q_OBJECT

    test::WindowFixture f;
    // Held by pointer so cleanup can destroy the server after the window is closed, and init can
    // make a new one.
    std::unique_ptr<sim::HttpFiles> server;

    DownloadsWindow& window() { return f.win->child<DownloadsWindow>(); }

    // Builds one list line in the order name;version;folder;address, with the address under /f/ on
    // this run's server. For example, line("Manual", "1.0", "Manuais", "Manual.pdf") gives
    // "Manual;1.0;Manuais;" followed by the server's URL for /f/Manual.pdf and a newline.
    QByteArray line(const char* name, const char* version, const char* folder, const QString& file)
    {
        return QByteArray(name) + ';' + version + ';' + folder + ';'
               + server->url(QStringLiteral("/f/") + file).toString().toLatin1() + '\n';
    }

    // Serves the list and points the window's updater at it. Loopback-only must allow this server,
    // and 1.8.00 is the console version the row rules compare against. Returns true once fetching
    // has ended, whatever its outcome.
    bool loadList(const QByteArray& list)
    {
        server->put(QStringLiteral("/lista.txt"), list);
        Updater& u = window().updater();
        u.setLoopbackOnly(true);
        u.setConsoleVersion(QStringLiteral("1.8.00"));
        u.setListAddress(server->url(QStringLiteral("/lista.txt")));
        return u.fetchList() && waitUntil([&] { return !u.listFetching(); });
    }

    bool downloaded()
    {
        // Waits up to 20000 ms for the updater's downloader to go idle; it does not check how the
        // transfer ended.
        return waitUntil([&] { return !window().updater().downloader().busy(); }, 20000);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.open());
        server = std::make_unique<sim::HttpFiles>();
        QVERIFY(server->listen() != 0);
    }

    // The window is closed before the server it may still be talking to is destroyed.
    void cleanup()
    {
        f.close();
        server.reset();
    }

    // With no list loaded, both toolbar actions stay hidden, the animation is still and the
    // update-available flag is clear, while the Downloads window is already registered under its
    // form name.
    void withoutAListNothingIsOffered()
    {
        QVERIFY(!f.win->action(QStringLiteral("Tb_Downloads"))->isVisible());
        QVERIFY(!f.win->action(QStringLiteral("Tb_Atualizacao"))->isVisible());
        QVERIFY(!f.win->findChild<UpdateAnimation*>()->running());
        QVERIFY(!f.win->application().test(ApplicationState::kUpdateAvailable));
        QVERIFY(f.win->windows().find(QStringLiteral("Form_Downloads")));
    }

    void rowsByTheirRulesAndProgress()
    {
        // No Content-Length, so the window has no total to show and must use the busy bar.
        HttpFile manual;
        manual.body = QByteArray(60000, 'm');
        manual.contentLength = false;
        server->put(QStringLiteral("/f/Manual.pdf"), manual);
        server->put(QStringLiteral("/f/Firmware-08.10.hex"), QByteArray(":00000001FF\r\n"));
        // Three rows: a manual, firmware 08.10 and a console 1.7.00, which is older than the
        // 1.8.00 set in loadList.
        QVERIFY(loadList(line("Manual", "1.0", "Manuais", QStringLiteral("Manual.pdf"))
                         + line("Quillonex", "08.10", "Firmware", QStringLiteral("Firmware-08.10.hex"))
                         + line("QLN Console", "1.7.00", "Console", QStringLiteral("QLNConsole-1.7.00.zip"))));
        QVERIFY(f.win->action(QStringLiteral("Tb_Downloads"))->isVisible());
        QVERIFY(!f.win->action(QStringLiteral("Tb_Atualizacao"))->isVisible()); // only an older console

        DownloadsWindow& w = window();
        QTableView* grid = w.grid();
        QCOMPARE(grid->model()->rowCount(), 3);
        QStringList headers;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("Nome"), QStringLiteral("Versão"),
                                       QStringLiteral("Pasta de Destino"), QStringLiteral("Arquivo")}));
        // The address column is hidden in the view but is still read through the model below.
        QVERIFY(grid->isColumnHidden(UpdateListModel::AddressColumn));
        QCOMPARE(grid->columnWidth(UpdateListModel::NameColumn), 110);

        // The concentrator's firmware decides the firmware row.
        Identification id;
        // A concentrator on 08.08 (808): the 08.10 firmware row is newer and enabled, and the
        // 1.7.00 console row stays disabled.
        id.firmwareText = QStringLiteral("08.08");
        id.firmwareNumber = 808;
        f.core->models().device.setIdentification(id);
        const struct {
            int row;
            bool enabled;
        } rows[] = {{0, true}, {1, true}, {2, false}};
        for (const auto& r : rows) {
            w.selectRow(r.row);
            QCOMPARE(w.startButton()->isEnabled(), r.enabled);
            const QString url = grid->model()->index(r.row, UpdateListModel::AddressColumn).data().toString();
            // An enabled row shows "Baixar: " followed by its address; a disabled row shows the
            // prefix with nothing after it.
            QCOMPARE(w.infoLabel()->text(), QStringLiteral("Baixar: ") + (r.enabled ? url : QString()));
        }

        // Enter starts the manual; the server gives no length: a busy bar
        // and the bytes so far, no percentage.
        server->setBytesPerSecond(40000);
        // 60000 bytes at 40000 bytes per second last about a second and a half, long enough to see
        // the bar while the transfer runs.
        w.selectRow(0);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(w.updater().downloader().busy());
        QVERIFY(!w.startButton()->isEnabled());
        QVERIFY(waitUntil([&] { return w.updater().downloader().received() > 0; }));
        // A QProgressBar with maximum 0 shows the busy indicator instead of a filled part.
        QCOMPARE(w.progressBar()->maximum(), 0);
        QCOMPARE(w.percentLabel()->text(), QString());
        const QString got = w.sizeLabel()->text();
        QVERIFY2(got.endsWith(QStringLiteral(" KB")) || got.endsWith(QStringLiteral(" bytes")), qPrintable(got));
        // Without a total, the size label shows only the bytes so far, with no "received / total"
        // form.
        QVERIFY(!w.sizeLabel()->text().contains(QLatin1Char('/')));
        QVERIFY(downloaded());
        // The destination is the Downloads folder plus the row's folder plus the file name taken
        // from the address.
        const QString manualPath = f.win->files().downloadsFolder + QStringLiteral("Manuais/Manual.pdf");
        // The window's message separates the text from the path with a plain newline, unlike the
        // downloader's own text, which uses CRLF.
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("Download concluído!\n") + manualPath);
        QCOMPARE(QFile(manualPath).size(), 60000);
        // Once done, the bar gets a real maximum and is filled to it.
        QCOMPARE(w.progressBar()->value(), w.progressBar()->maximum());
        QVERIFY(w.progressBar()->maximum() > 0);

        // A double click starts the firmware.
        server->setBytesPerSecond(0);
        const QRect cell = grid->visualRect(grid->model()->index(1, 0));
        // The single click selects row 1 first; the double click on the same cell then starts it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(downloaded());
        // The firmware file is served with a length, so the percentage is shown and ends at 100%.
        QCOMPARE(w.percentLabel()->text(), QStringLiteral("100%"));
        QVERIFY(QFile::exists(f.win->files().downloadsFolder + QStringLiteral("Firmware/Firmware-08.10.hex")));

        // The older console stays out of reach, by key as by button.
        w.selectRow(2);
        // Return on the disabled console row starts no transfer, just as the disabled button does
        // not.
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!w.updater().downloader().busy());
    }

    void consoleUpdateFromTheToolBar()
    {
        server->put(QStringLiteral("/f/QLNConsole-1.9.00.tar.gz"), QByteArray(150000, 'c'));
        // One console row, 1.9.00, newer than the 1.8.00 set in loadList, which makes the update
        // action appear.
        QVERIFY(loadList(line("QLN Console", "1.9.00", "Console", QStringLiteral("QLNConsole-1.9.00.tar.gz"))));

        QAction* update = f.win->action(QStringLiteral("Tb_Atualizacao"));
        QVERIFY(update->isVisible());
        QVERIFY(update->isEnabled());
        QVERIFY(f.win->application().test(ApplicationState::kUpdateAvailable));
        auto* animation = f.win->findChild<UpdateAnimation*>();
        QVERIFY(animation->running());
        // Waiting for frame 2 shows the animation actually advances, not only that it is flagged
        // as running.
        QVERIFY(waitUntil([&] { return animation->frame() >= 2; }));

        update->trigger();
        auto& message = f.win->child<MessageWindow>();
        QVERIFY(message.isVisible());
        QCOMPARE(message.windowTitle(), QStringLiteral("Nova Atualização"));
        QCOMPARE(
            message.textLabel()->text(),
            QStringLiteral("Você deseja atualizar a versão do QLN Console?\n\nVersão atual: %1\nNova versão: 1.9.00")
                .arg(window().updater().versionContext().consoleVersion));
        QCOMPARE(message.firstButton()->text(), QStringLiteral("Sim"));
        QCOMPARE(message.secondButton()->text(), QStringLiteral("Não"));

        QString opened;
        // Replaced so that "Abrir pasta" records the folder instead of opening one on the desktop.
        window().openFolder = [&](const QString& folder) { opened = folder; };
        // "Sim" starts the download and shows the Downloads window. The message window comes back
        // within 20000 ms as the notice of where the file was saved.
        message.firstButton()->click();
        QVERIFY(window().isVisible());
        QVERIFY(waitUntil([&] { return message.isVisible(); }, 20000));
        const QString folder = f.win->files().downloadsFolder + QStringLiteral("Console");
        QVERIFY(message.textLabel()->text().contains(folder + QStringLiteral("/QLNConsole-1.9.00.tar.gz")));
        // The window names what was downloaded, not the row selected before.
        QCOMPARE(window().infoLabel()->text(),
                 QStringLiteral("Baixado: ") + server->url(QStringLiteral("/f/QLNConsole-1.9.00.tar.gz")).toString());
        QCOMPARE(message.secondButton()->text(), QStringLiteral("Abrir pasta"));
        // The second button opens the console's folder and closes the message.
        message.secondButton()->click();
        QCOMPARE(opened, folder);
        QVERIFY(!message.isVisible());
    }
};

QTEST_MAIN(DownloadsWindowTest)
#include "downloads_window_test.moc"
