// The Files window and the live fuelling list: on their own over the hand
// clock, and reading from the simulated concentrator over loopback.
#include "fuelling_records.h"
#include "live_window_fixture.h"
#include "records/files_window.h"
#include "records/fuelling_db.h"
#include "records/fuelling_tab_page.h"
#include "records/record_tab_page.h"
#include "records/stored_fuellings.h"
#include "records/summary_page.h"
#include "ui/main/live_fuellings_window.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

using namespace qln;

namespace {

// The text of the message box shown now, or an empty text.
QMessageBox* shownBox()
{
    // Returns the first visible QMessageBox among the top-level widgets, or nullptr when none is
    // shown.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// An empty text when no box is shown.
QString boxText()
{
    QMessageBox* b = shownBox();
    return b ? b->text() : QString();
}

// Closes boxes one at a time until none is visible; each close hides its box, so the loop ends.
void closeBoxes()
{
    while (QMessageBox* b = shownBox())
        b->close();
}

// Builds a live fuelling whose record text is the number padded to six digits, 7 giving "000007";
// any integrity other than "0" marks an integrity error, and the nozzle is always "07".
LiveFuelling fuelling(int record, const QString& integrity = QStringLiteral("0"))
{
    LiveFuelling f;
    f.record = QString::number(record).rightJustified(6, QLatin1Char('0'));
    f.recordNumber = record;
    f.integrity = integrity;
    f.integrityError = integrity != QLatin1String("0");
    f.nozzle = QStringLiteral("07");
    return f;
}

} // namespace

// Tests the Files window, its summary chart and the live fuelling list, some without a station and
// some against a simulated one.
class RecordsWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case is top, step, max, ticks, with ticks counting 0 to max: 1997 gives step 500 and
    // max 2000, so 2000 / 500 + 1 = 5 ticks; 289371 gives 300000 / 100000 + 1 = 4.
    void summaryAxisStepsAreRound()
    {
        // top, step, max, ticks
        const struct {
            double top, step, max;
            int ticks;
        } cases[] = {
            {0, 1, 5, 6},      {1997, 500, 2000, 5},        {2001, 500, 2500, 6}, {4.2, 1, 5, 6},
            {120, 25, 125, 6}, {289371, 100000, 300000, 4}, {10, 2, 10, 6},       {1, 1, 1, 2},
        };
        for (const auto& c : cases) {
            const SummaryScale s = summaryScale(c.top);
            QVERIFY2(s.step == c.step && s.max == c.max && s.ticks == c.ticks, qPrintable(QString::number(c.top)));
        }
    }

    // Opens the Files window from the toolbar, reads events and fuellings from the simulator,
    // checks the busy refusal, the summary chart, the filters and copying a cell.
    void filesWindowReadsEveryTabFromTheStation()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        // 3000 generated fuellings and no generated events or identifiers.
        fx.sim->responder().setGeneratedFiles({3000, 0, 0}); // about two seconds of streaming
        FilesWindow& files = fx.win->child<FilesWindow>();
        QVERIFY(!files.isVisible());
        fx.win->action(QStringLiteral("Tb_Arquivos"))->trigger();
        QVERIFY(files.isVisible());
        QCOMPARE(files.windowTitle(), QStringLiteral("Leitura de Arquivo"));
        QCOMPARE(files.tabs()->tabText(files.tabs()->currentIndex()), QStringLiteral("Eventos"));
        QStringList titles;
        for (int i = 0; i < files.tabs()->count(); ++i)
            titles << files.tabs()->tabText(i);
        QCOMPARE(titles, (QStringList{"Eventos", "Eventos MQTT", "Abastecimentos", "Identificadores", "Configuração",
                                      "Bicos <-> Cod Bico", "Resumo"}));

        // "Últimos 100" on the events tab.
        RecordTabPage* events = files.page('E');
        // "Últimos 100" must send one request carrying the count of 100.
        events->readButton(QStringLiteral("Últimos 100"))->click();
        QVERIFY(test::waitUntil([&] { return fx.requestsSeen("1F030100") == 1; }, 10000));
        // The button box is disabled while a read runs and enabled again when it ends.
        QVERIFY(test::waitUntil([&] { return events->buttonBox()->isEnabled(); }, 10000));
        // Fewer than 100 rows when the station holds fewer events.
        const int eventsShown = std::min(100, static_cast<int>(fx.sim->station().events.size()));
        QCOMPARE(events->totalLabel()->text(), QString::number(eventsShown));
        QCOMPARE(events->model()->rowCount(), eventsShown);

        // Fuellings stream for a while: another tab is refused meanwhile.
        RecordTabPage* fuellings = files.page('A');
        fuellings->readButton(QStringLiteral("Ler Todos"))->click();
        // The fuelling read has started once its buttons are disabled.
        QVERIFY(test::waitUntil([&] { return !fuellings->buttonBox()->isEnabled(); }, 10000));
        QVERIFY(!fuellings->progressBar()->isHidden());
        // A read of another tab during the stream must be refused with a message box titled like
        // the window.
        files.page('B')->readButton(QStringLiteral("Ler Todos"))->click();
        QCOMPARE(boxText(), QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos."));
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Leitura de Arquivo"));
        closeBoxes();
        QVERIFY(test::waitUntil([&] { return fuellings->buttonBox()->isEnabled(); }, 20000));
        // Totals use '.' as the thousands separator.
        QCOMPARE(fuellings->totalLabel()->text(), QStringLiteral("3.000"));
        QCOMPARE(fuellings->model()->rowCount(), 3000);
        QVERIFY(fuellings->progressLabel()->text().contains(QStringLiteral("3.000 registros")));
        // The newest record is selected and in view.
        QCOMPARE(fuellings->grid()->currentIndex().row(), 2999);
        QCOMPARE(fuellings->grid()->verticalScrollBar()->value(), fuellings->grid()->verticalScrollBar()->maximum());
        QCOMPARE(fx.requestsSeen("1F05"), 0);
        QVERIFY(files.summaryPage()->stale()); // summed up when it is looked at
        files.tabs()->setCurrentWidget(files.summaryPage());
        QCOMPARE(files.summaryPage()->summary().fuellings, 3000);
        QVERIFY(!files.summaryPage()->nozzleModel()->rows().empty());
        // Every bar has its label, the first nozzle on top (the chart's first
        // category is its bottom one); the value axis names its unit and ends
        // on a round step.
        SummaryPage* summary = files.summaryPage();
        QStringList nozzles;
        double top = 0;
        // Nozzles are prepended, so the first row's nozzle becomes the chart's last, top,
        // category; top keeps the largest volume, which sets the axis scale.
        for (const SummaryRow& r : summary->nozzleModel()->rows()) {
            nozzles.prepend(QStringLiteral("Bico ") + r.key);
            top = std::max(top, r.volume);
        }
        QCOMPARE(summary->categoryAxis()->categories(), nozzles);
        QCOMPARE(summary->valueAxis()->titleText(), QStringLiteral("Volume (L)"));
        QCOMPARE(summary->valueAxis()->min(), 0.0);
        QCOMPARE(summary->valueAxis()->max(), summaryScale(top).max);
        QCOMPARE(summary->valueAxis()->tickCount(), summaryScale(top).ticks);
        summary->setQuantity(SummaryPage::Quantity::Amount);
        QCOMPARE(summary->valueAxis()->titleText(), QStringLiteral("Total (R$)"));
        summary->setGrouping(SummaryPage::Grouping::Day);
        // Day grouping gives one category per day; the last category is perDay's first entry,
        // reversed like the nozzles.
        QCOMPARE(summary->categoryAxis()->count(), static_cast<int>(summary->summary().perDay.size()));
        QCOMPARE(summary->categoryAxis()->at(summary->categoryAxis()->count() - 1),
                 summary->summary().perDay.front().day.toString(QStringLiteral("dd/MM/yyyy")));
        // Back to nozzle and volume before the pictures are taken.
        summary->setGrouping(SummaryPage::Grouping::Nozzle);
        summary->setQuantity(SummaryPage::Quantity::Volume);

        // Pictures for a person to look at (test output folder).
        files.resize(1200, 700);
        files.tabs()->setCurrentWidget(fuellings);
        files.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("files_window_fuellings.png")));
        files.tabs()->setCurrentWidget(files.summaryPage());
        files.show();
        QTest::qWait(200); // the chart lays its axes out on the event loop
        files.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("files_window_summary.png")));

        // A filter keeps the store's records of one nozzle; "Limpar Filtro" brings all back.
        FuellingTabPage* page = files.fuellingPage();
        // Column 1 of the grid is the nozzle.
        const QString nozzle = fuellings->model()->index(0, 1).data().toString();
        page->searchEdit()->setText(nozzle);
        page->runFilter();
        // The '.' thousands separator is removed before parsing: "1.234" becomes 1234.
        const int kept = page->totalLabel()->text().remove(QLatin1Char('.')).toInt();
        QVERIFY(kept > 0 && kept < 3000);
        for (int r = 0; r < page->model()->rowCount(); ++r)
            QCOMPARE(page->model()->index(r, 1).data().toString(), nozzle);
        // A nozzle typed with one digit finds the same records.
        if (nozzle.startsWith(QLatin1Char('0'))) {
            page->searchEdit()->setText(nozzle.mid(1));
            page->runFilter();
            QCOMPARE(page->model()->rowCount(), kept);
        }
        page->clearFilter();
        QCOMPARE(page->model()->rowCount(), 3000);
        // An empty search is refused with a message instead of filtering.
        page->searchEdit()->clear();
        page->runFilter();
        QCOMPARE(boxText(), QStringLiteral("Preencha o campo de busca corretamente!"));
        closeBoxes();
        // With the date filter, picking a date writes it into the search field as dd/MM/yyyy.
        page->setFilterKind(FuellingFilter::Date);
        page->datePicker()->setDate(QDate(2024, 5, 3));
        QCOMPARE(page->searchEdit()->text(), QStringLiteral("03/05/2024"));

        // Ctrl+C copies the current cell.
        fuellings->grid()->setCurrentIndex(fuellings->model()->index(2, 0));
        QTest::keyClick(fuellings->grid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), fuellings->model()->index(2, 0).data().toString());
        fx.close();
    }

    // Reads an empty fuelling file and the events, saves and reloads the events as CSV, and checks
    // the refusals for an existing, too short, incompatible or missing file.
    void zeroRecordsAndCsvFilesThroughTheWindow()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        // An empty string from loadJson means the records were cleared.
        QVERIFY(fx.sim->station().loadJson(R"({"records": {"clear": true}})").isEmpty());
        FilesWindow& files = fx.win->child<FilesWindow>();
        RecordTabPage* fuellings = files.page('A');
        fuellings->readButton(QStringLiteral("Ler Todos"))->click();
        QVERIFY(test::waitUntil([&] { return fx.requestsSeen("1F02") == 1 && fuellings->buttonBox()->isEnabled(); },
                                10000));
        QCOMPARE(fuellings->totalLabel()->text(), QStringLiteral("0"));
        QCOMPARE(fuellings->model()->rowCount(), 0);

        RecordTabPage* events = files.page('E');
        events->readButton(QStringLiteral("Ler Todos"))->click();
        QVERIFY(
            test::waitUntil([&] { return fx.requestsSeen("1F03") == 1 && events->buttonBox()->isEnabled(); }, 10000));
        const int n = events->model()->rowCount();

        QTemporaryDir dir;
        // "report.CSV" does not count as ending in .csv: the file is written as "report.CSV.csv".
        const QString chosen = dir.filePath(QStringLiteral("report.CSV"));
        files.saveTo('E', chosen);
        QVERIFY(QFile::exists(chosen + QStringLiteral(".csv")));
        QVERIFY(!QFile::exists(chosen));
        files.saveTo('E', chosen); // it exists now: the question comes first
        QCOMPARE(boxText(), QStringLiteral("O arquivo '") + chosen
                                + QStringLiteral(".csv' já existe. \r\nDeseja "
                                                 "substituir esse arquivo?"));
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Confirmação de Exclução"));
        closeBoxes();
        // A name this short is refused with a message mentioning "curto".
        files.saveTo('E', QStringLiteral("ab"));
        QVERIFY(boxText().contains(QStringLiteral("curto")));
        closeBoxes();

        files.loadFrom('E', chosen + QStringLiteral(".csv"));
        QCOMPARE(events->totalLabel()->text(), QString::number(n));
        QCOMPARE(events->model()->rowCount(), n + 1);

        // A two-column file under headings of another kind is refused for fuellings, and the
        // fuelling tab keeps its total of 0.
        QFile bad(dir.filePath(QStringLiteral("bicos.csv")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("Bico;Registro;\r\n01;000001;\r\n");
        bad.close();
        files.loadFrom('A', bad.fileName());
        QCOMPARE(boxText(), QStringLiteral("O conteúdo do arquivo é incompatível com 'Abastecimentos'..."));
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Erro ao importar"));
        QCOMPARE(fuellings->totalLabel()->text(), QStringLiteral("0"));
        closeBoxes();
        // ".csv" is appended to the missing name before the existence check, and the message shows
        // that full path.
        files.loadFrom('A', dir.filePath(QStringLiteral("missing")));
        QCOMPARE(boxText(), QStringLiteral("O arquivo '") + dir.filePath(QStringLiteral("missing.csv"))
                                + QStringLiteral("' não existe..."));
        closeBoxes();
        fx.close();
    }

    // The live list's window is driven by hand, without a station: the menu state is set to
    // Connected and fuellings are added to the list directly.
    void liveListShowsTheSessionsFuellings()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        LiveFuellingsWindow& w = fx.win->child<LiveFuellingsWindow>();
        fx.win->setMenuState(MainWindow::MenuState::Connected);
        fx.win->action(QStringLiteral("Tb_Abastecimentos"))->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Leitura de Abastecimento"));
        QCOMPARE(w.model()->columnCount(), 19);
        // The integrity column is named and wide enough to read.
        QCOMPARE(w.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Integr."));
        QVERIFY(w.grid()->columnWidth(0) >= 40);
        LiveFuellings& list = fx.win->liveFuellings();

        QVERIFY(!w.readBox()->isChecked());
        // Ticking the read box turns reading on in the list itself.
        w.readBox()->setChecked(true);
        QVERIFY(list.readingEnabled());
        QVERIFY(!w.syncButton()->isVisible()); // no certificate, no synchronisation

        list.add(fuelling(1));
        // Integrity "3" marks an integrity error, which paints column 0 of that row red; row 0,
        // with integrity "0", has no background.
        list.add(fuelling(2, QStringLiteral("3")));
        QCOMPARE(w.countLabel()->text(), QStringLiteral("2"));
        QCOMPARE(w.grid()->currentIndex().row(), 1); // Auto Scroll selects the newest row
        QCOMPARE(w.model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!w.model()->index(0, 0).data(Qt::BackgroundRole).isValid());

        // With Auto Scroll off, a new row leaves the selection where the user put it.
        w.autoScrollBox()->setChecked(false);
        w.grid()->selectRow(0);
        list.add(fuelling(3));
        QCOMPARE(w.grid()->selectionModel()->selectedRows().value(0).row(), 0); // the selection stays

        w.clearButton()->click();
        QCOMPARE(w.countLabel()->text(), QStringLiteral("0"));
        QCOMPARE(w.model()->rowCount(), 0);
        list.add(fuelling(4));
        QCOMPARE(w.countLabel()->text(), QStringLiteral("1"));
        QCOMPARE(w.model()->index(0, 1).data().toString(), QStringLiteral("000004"));

        // Beyond the list's size the oldest rows leave and the window says so.
        list.setMaxRows(2);
        list.add(fuelling(5));
        list.add(fuelling(6));
        QCOMPARE(w.model()->rowCount(), 2);
        QCOMPARE(w.model()->index(0, 1).data().toString(), QStringLiteral("000005"));
        QVERIFY(!w.droppedLabel()->isHidden());
        fx.close();
    }

    // Stores three fuellings in the station database and reads a date range of them back into the
    // fuelling tab, then filters that history.
    void fuellingTabShowsTheStoredHistory()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        // The live read goes through the station database of the data folder.
        QVERIFY(dynamic_cast<StoredFuellings*>(fx.core->session().fuellingSink()) != nullptr);
        QVERIFY(QFile::exists(fx.win->files().dataFolder + QStringLiteral("fuellings.sqlite")));
        FuellingDb& db = fx.win->fuellingDb();
        int n = 0;
        // Dates are day, month, year: 3 and 4 May fall inside 1 to 5 May, 10 May does not, so the
        // history holds 2 rows.
        for (const QByteArray& date : {QByteArray("030524"), QByteArray("040524"), QByteArray("100524")}) {
            // ++n gives the records numbers 1, 2 and 3.
            const StoredFuelling f{QStringLiteral("QL1"), test::fuellingRecord(FuellingLayout::A2, ++n, date),
                                   FuellingLayout::A2, QDateTime::currentDateTimeUtc(), QStringLiteral("TCP")};
            QCOMPARE(db.put(f), FuellingDb::Put::Stored);
        }
        FilesWindow& files = fx.win->child<FilesWindow>();
        FuellingTabPage* page = files.fuellingPage();
        QVERIFY(page->findChild<QGroupBox*>(QStringLiteral("Grp_Historico"))->isVisibleTo(page));
        page->historyFrom()->setDate(QDate(2024, 5, 1));
        page->historyUntil()->setDate(QDate(2024, 5, 5));
        page->findChild<QPushButton*>(QStringLiteral("Btn_Historico"))->click();
        QCOMPARE(files.files().fuellings().size(), 2);
        QCOMPARE(page->model()->rowCount(), 2);
        const RecordTable& grid = page->model()->table();
        QCOMPARE(grid.text(0, 0), QStringLiteral("000001"));
        QCOMPARE(grid.text(1, 8), QStringLiteral("04/05/24"));
        // Amounts show a comma as the decimal separator.
        QCOMPARE(grid.text(0, 4), QStringLiteral("45,67"));
        QCOMPARE(grid.text(0, 5), QStringLiteral("7,500"));
        // The filters work over the history.
        page->setFilterKind(FuellingFilter::Date);
        page->datePicker()->setDate(QDate(2024, 5, 4));
        page->runFilter();
        QCOMPARE(page->model()->rowCount(), 1);
        fx.close();
    }

    // Against the simulated station the sync button appears; it asks twice, and answering No to
    // the second question sends no "1CE0" request.
    void syncButtonFollowsTheCertificate()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        LiveFuellingsWindow& w = fx.win->child<LiveFuellingsWindow>();
        w.show();
        QVERIFY(test::waitUntil([&] { return w.syncButton()->isVisible(); }, 10000));
        w.syncButton()->click();
        QVERIFY(boxText().startsWith(QStringLiteral("Tem certeza que deseja executar este comando?")));
        shownBox()->button(QMessageBox::Yes)->click();
        QVERIFY(boxText().startsWith(QStringLiteral("VOCÊ REALMENTE TEM CERTEZA DISSO?")));
        shownBox()->button(QMessageBox::No)->click();
        // Leaves time for a request to reach the simulator if one had been sent.
        QTest::qWait(300);
        QCOMPARE(fx.requestsSeen("1CE0"), 0); // No at the second question sends nothing
        fx.close();
    }
};

QTEST_MAIN(RecordsWindowsTest)
#include "records_windows_test.moc"
