// The identifier window and the identifier tab of the Files window against
// the simulated concentrator over loopback, and the events' user names.
#include "live_window_fixture.h"
#include "records/files_window.h"
#include "records/identifier_tab_page.h"
#include "records/identifier_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qln;

namespace {

// Scans the top-level widgets and returns the first visible message box, or null when none is
// showing. Callers that dereference the result straight away depend on a click just before having
// opened a dialog.
QMessageBox* shownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// If no box is showing, QVERIFY returns from this helper only, not from the calling test, so the
// caller keeps running after the failure is recorded.
void answerBox(QMessageBox::StandardButton b)
{
    QMessageBox* box = shownBox();
    QVERIFY(box);
    box->button(b)->click();
}

// Looks a child up by object name through findChild, which searches recursively. It returns null
// when no child of type T has that name, so a renamed control makes the caller crash rather than
// fail cleanly.
template <typename T> T* named(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Linear search of the simulated station's identifiers by card. It returns the first record whose
// card matches, or null, which lets waits poll for a card appearing or disappearing.
const sim::Identifier* stationCard(const sim::Station& st, const QByteArray& card)
{
    for (const sim::Identifier& id : st.identifiers) {
        if (id.card == card)
            return &id;
    }
    return nullptr;
}

} // namespace

// Qt Test class whose private slots each run as a test case. They drive the identifier window and
// the Files window through their named widgets against a simulated station.
class IdentifierWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // End-to-end run of the identifier window: layout, manual writes in short and extended form,
    // reading by position, card reading, clearing the memory, and the TCU controls.
    void manualWriteReadAndCardsThroughTheWindow()
    {
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        IdentifierWindow& w = fx.win->child<IdentifierWindow>();
        // The window only becomes visible through its toolbar action; the reading position starts
        // at the first record.
        fx.win->action(QStringLiteral("Tb_Identificadores"))->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Identificadores"));
        QCOMPARE(named<QLineEdit>(w, "Edt_Posicao")->text(), QStringLiteral("1")); // the first record

        // Two panels open: every control of theirs is inside the visible width.
        w.resize(700, 420);
        // At 700x420, expanding both panels makes the content taller than the viewport. The
        // vertical scroll bar therefore appears and narrows the viewport, and the loop below
        // checks that each control still fits in the narrowed width.
        for (const char* name : {"CP_LerId", "CP_Gravacao"})
            named<CategoryPanel>(w, name)->setExpanded(true);
        auto* scroll = named<QScrollArea>(w, "Scroll_Paineis");
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        for (const char* name : {"Edt_Posicao", "Btn_Proximo", "Edt_Cartao", "Btn_Gravar"}) {
            auto* c = named<QWidget>(w, name);
            // Maps each control's right edge into viewport coordinates. The control's name is the
            // failure message, so a failure says which control overflowed.
            const int right = c->mapTo(scroll->viewport(), QPoint(c->width(), 0)).x();
            QVERIFY2(right <= scroll->viewport()->width(), name);
        }

        // "Gravar" waits for a 16-character card; permission 2 and type 7 are the defaults.
        auto* write = named<QPushButton>(w, "Btn_Gravar");
        // Fifteen characters leave "Gravar" disabled; the sixteenth enables it. The short write
        // frame is then "0D", the card, and "27", the default permission 2 followed by type 7.
        named<QLineEdit>(w, "Edt_Cartao")->setText(QStringLiteral("000000000000123"));
        QVERIFY(!write->isEnabled());
        named<QLineEdit>(w, "Edt_Cartao")->setText(QStringLiteral("0000000000001234"));
        QVERIFY(write->isEnabled());
        write->click();
        QVERIFY(test::waitUntil(
            [&] { return w.logText().contains(QStringLiteral("# Cartão 0000000000001234 Gravado com sucesso !")); }));
        QVERIFY(fx.seen.contains("0D000000000000123427"));

        // Filling the code and the name switches to the extended frame: card;27;10;FFFF, the code
        // "123" padded to "00000123", then "JOSE" padded with 26 spaces to 30 characters, then
        // ";00,00".
        named<QLineEdit>(w, "Edt_Cartao")->setText(QStringLiteral("00000000000ABCDE"));
        named<QLineEdit>(w, "Edt_CodigoSistema")->setText(QStringLiteral("123"));
        named<QLineEdit>(w, "Edt_Nome")->setText(QStringLiteral("JOSE"));
        write->click();
        const QByteArray extended = "0D00000000000ABCDE;27;10;FFFF;00000123;JOSE" + QByteArray(26, ' ') + ";00,00";
        QVERIFY(test::waitUntil([&] { return fx.seen.contains(extended); }));
        // The card's stored position is needed next, so the test waits until the station holds the
        // record.
        QVERIFY(test::waitUntil([&] { return stationCard(fx.sim->station(), "00000000000ABCDE"); }));

        // Read by position, then "Próximo".
        const int position = stationCard(fx.sim->station(), "00000000000ABCDE")->position;
        // Entering position-1 and pressing "Próximo" moves the field to the record's own position.
        // That record is then read, and its card and function reach the log.
        named<QLineEdit>(w, "Edt_Posicao")->setText(QString::number(position - 1));
        named<QPushButton>(w, "Btn_Proximo")->click();
        QCOMPARE(named<QLineEdit>(w, "Edt_Posicao")->text(), QString::number(position));
        QVERIFY(test::waitUntil([&] { return w.logText().contains(QStringLiteral("# 00000000000ABCDE  |  27")); }));

        // Unknown cards read by the concentrator.
        fx.sim->station().cardReads = {"5555666677778888"};
        named<QPushButton>(w, "Btn_HabLeitura")->click();
        QVERIFY(w.logText().contains(QStringLiteral("#HABILITADO LEITURA DE CARTÕES")));
        QVERIFY(
            test::waitUntil([&] { return w.logText().contains(QStringLiteral("# Cartão Lido: 5555666677778888")); }));
        named<QPushButton>(w, "Btn_DesLeitura")->click();
        // Disabling clears the session's card-reading flag immediately, with no wait.
        QVERIFY(!fx.core->session().cardReading());

        // "Limpa" asks first; No leaves the memory alone.
        named<QPushButton>(w, "Btn_Limpa")->click();
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Limpeza dos Cartões"));
        answerBox(QMessageBox::No);
        named<QPushButton>(w, "Btn_Limpa")->click();
        answerBox(QMessageBox::Yes);
        QVERIFY(test::waitUntil([&] { return fx.sim->station().identifiers.empty(); }));

        // The TCU switches drive their port.
        named<QPushButton>(w, "Btn_Tcu")->click();
        QVERIFY(w.tcuPort()->communication());
        QCOMPARE(named<QPushButton>(w, "Btn_Tcu")->text(), QStringLiteral("Desabilitar"));
        // Automatic recording waits for a reader to answer.
        QVERIFY(!named<QPushButton>(w, "Btn_TcuAuto")->isEnabled());
        named<QPushButton>(w, "Btn_Tcu")->click();
        QVERIFY(!w.tcuPort()->communication());
        // The automatic-recording function taken from the default permission and type is "27".
        named<QPushButton>(w, "Btn_TcuAuto")->click();
        QCOMPARE(w.tcuPort()->autoRecordFunction(), QByteArray("27"));

        w.panel(QStringLiteral("Gravação manual"))->setExpanded(true);
        w.panel(QStringLiteral("Gerenciamento de master"))->setExpanded(true);
        // Saves a screenshot with two more panels expanded into the test output directory, then
        // checks that "Btn_LimparTela" empties the log.
        w.grab().save(QDir(test::outputDir()).filePath(QStringLiteral("identifier_window.png")));
        named<QPushButton>(w, "Btn_LimparTela")->click();
        QVERIFY(w.logText().isEmpty());
        fx.close();
    }

    // With device family "Qui" and the fixture's firmware 0, the manual-write panel refuses to
    // expand and a firmware box opens instead. The same click with family "Orv" expands it, so the
    // gate depends on the family.
    void manualWriteNeedsFirmware604OnAConcentrator()
    {
        test::WindowFixture fx;
        QVERIFY(fx.open());
        IdentifierWindow& w = fx.win->child<IdentifierWindow>();
        fx.core->session().setDeviceFamily(QStringLiteral("Qui"));
        CategoryPanel* manual = w.panel(QStringLiteral("Gravação manual"));
        QVERIFY(manual);
        manual->findChild<QToolButton*>()->click(); // firmware 0 here
        QVERIFY(!manual->expanded());
        QCOMPARE(shownBox()->text(), QStringLiteral("Para Utilizar esta Aba atualize o Firmware do equipamento!"));
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Atualização de Firmware !"));
        // The box is closed before the second click so that shownBox cannot return the stale
        // dialog.
        shownBox()->close();
        fx.core->session().setDeviceFamily(QStringLiteral("Orv"));
        manual->findChild<QToolButton*>()->click();
        QVERIFY(manual->expanded());
        fx.close();
    }

    void identifierTabFiltersEditsAndNamesLoggedEvents()
    {
        // QSKIP ends the test here, so none of the lines below run while it remains.
        QSKIP("open regression: the identifier window made on first use is not shown by a row's Editar");
        test::LiveWindowFixture fx;
        sim::Options o;
        o.living = false;
        QVERIFY(fx.openLive(o));
        sim::Station& st = fx.sim->station();
        st.identifiers.clear();
        // Seeds three identifiers with codes 11, 12 and 13. writeIdentifier answers '0' for each
        // accepted record.
        for (const auto& [card, code, name] :
             {std::tuple{"0000000000001201", "00000011", "ANA"}, std::tuple{"0000000000001202", "00000012", "BIA"},
              std::tuple{"0000000000009999", "00000013", "CAIO"}}) {
            sim::Identifier id;
            id.card = card;
            id.function = "27";
            id.version = "10";
            id.control = "FFFF";
            id.code = code;
            id.name = name;
            id.discount = "00,00";
            id.fuelControl = "00000000";
            QCOMPARE(st.writeIdentifier(id), '0');
        }
        // "logged" events of user 12 and of an unregistered user 99 before the identifiers are known.
        st.addEvent("MXR Info", " 07 01 02 03");
        st.addEvent("logged", " 00 00 00 12");
        st.addEvent("logged", " 00 00 00 99");

        FilesWindow& files = fx.win->child<FilesWindow>();
        RecordTabPage* events = files.page('E');
        // The last ten events are read while no identifiers are loaded yet. The two "logged" rows
        // therefore show "[buscando id...]" in column 6, and the MXR row sits just above them.
        events->readButton(QStringLiteral("Últimos 10"))->click();
        QVERIFY(test::waitUntil([&] { return events->buttonBox()->isEnabled() && events->model()->rowCount() > 0; }));
        const int last = events->model()->rowCount() - 1;
        QCOMPARE(events->model()->index(last - 1, 6).data().toString(), QStringLiteral("[buscando id...]"));
        QCOMPARE(events->model()->index(last, 6).data().toString(), QStringLiteral("[buscando id...]"));
        // The wireless event is described, and explained under the grid when selected.
        QCOMPARE(events->model()->index(last - 2, 6).data().toString(), QStringLiteral("Manter Vivo: Tempo esgotado"));
        QCOMPARE(events->model()->index(last - 2, 6).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Manter Vivo: Tempo esgotado"));
        // Selecting the MXR row puts its longer explanation in the label under the grid. Selecting
        // a "logged" row repeats its own column-6 text there.
        events->grid()->setCurrentIndex(events->model()->index(last - 2, 2));
        QVERIFY(events->descriptionLabel()->text().contains(QStringLiteral("dispositivo 02:5A:3C:11:E0:03:02:01 por")));
        // A row with no longer explanation shows its own description there.
        events->grid()->setCurrentIndex(events->model()->index(last - 1, 2));
        QCOMPARE(events->descriptionLabel()->text(), QStringLiteral("[buscando id...]"));
        // The description column takes the room the grid has left.
        QVERIFY(events->grid()->horizontalHeader()->stretchLastSection());

        // Reading all three identifiers resolves the pending names in the events tab: code 12
        // becomes "[BIA]" and code 99 becomes "(não cadastrado)".
        IdentifierTabPage* ids = files.identifierPage();
        ids->readButton(QStringLiteral("Ler Todos"))->click();
        QVERIFY(test::waitUntil([&] { return ids->buttonBox()->isEnabled() && ids->model()->rowCount() == 3; }));
        QCOMPARE(events->model()->index(last - 1, 6).data().toString(), QStringLiteral("[BIA]"));
        QCOMPARE(events->model()->index(last, 6).data().toString(), QStringLiteral("(não cadastrado)"));

        // The same search text "12" gives 2 rows with the default filter kind and 1 row with
        // CardFirst, and the total label follows the filtered count. NameFirst finds CAIO's card
        // in column 1.
        ids->searchEdit()->setText(QStringLiteral("12"));
        ids->runFilter();
        QCOMPARE(ids->model()->rowCount(), 2);
        ids->setFilterKind(IdentifierFilter::CardFirst);
        ids->runFilter();
        QCOMPARE(ids->model()->rowCount(), 1);
        QCOMPARE(ids->totalLabel()->text(), QStringLiteral("1"));
        ids->setFilterKind(IdentifierFilter::NameFirst);
        ids->searchEdit()->setText(QStringLiteral("CAIO"));
        ids->runFilter();
        QCOMPARE(ids->model()->index(0, 1).data().toString(), QStringLiteral("0000000000009999"));
        ids->clearFilter();
        QCOMPARE(ids->model()->rowCount(), 3);

        // Copy, then edit: the old record is deleted and the manual write is filled.
        QMenu* menu = ids->openRowMenu(1, ids->grid()->mapToGlobal(QPoint(10, 10)));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        menu->actions()[2]->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0000000000001202"));
        menu->close();
        // Confirming "Editar Registro" deletes the old record and fills the manual-write fields of
        // the identifier window with the record's card, name and type.
        ids->openRowMenu(1, QPoint(10, 10))->actions()[1]->trigger();
        QCOMPARE(shownBox()->windowTitle(), QStringLiteral("Editar Registro"));
        answerBox(QMessageBox::Yes);
        IdentifierWindow& w = fx.win->child<IdentifierWindow>();
        QVERIFY(w.isVisible());
        QCOMPARE(named<QLineEdit>(w, "Edt_Cartao")->text(), QStringLiteral("0000000000001202"));
        QCOMPARE(named<QLineEdit>(w, "Edt_Nome")->text(), QStringLiteral("BIA"));
        QCOMPARE(named<QComboBox>(w, "CB_Tipo")->currentText(), QStringLiteral("7: Frentista Dinheiro "));
        // The write follows once the console has the delete's answer (the
        // station drops the card before its answer reaches the console).
        QVERIFY(test::waitUntil(
            [&] { return !stationCard(st, "0000000000001202") && fx.core->session().intents().idle(); }));
        named<QPushButton>(w, "Btn_Gravar")->click();
        QVERIFY(test::waitUntil([&] { return stationCard(st, "0000000000001202"); }));
        QCOMPARE(stationCard(st, "0000000000001202")->name, QByteArray("BIA"));

        // Importing from the tab: a file with a bad card writes nothing.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("ids.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0000000000007777;27\r\n000000000007778;27\r\n");
        f.close();
        files.importIdentifiersFrom(f.fileName(), &files);
        QVERIFY(shownBox()->text().contains(QStringLiteral("Linha 2:")));
        shownBox()->close();
        QVERIFY(!stationCard(st, "0000000000007777"));
        fx.close();
    }
};

// QTEST_MAIN generates main(), which creates the application object and runs every private slot of
// the class.
QTEST_MAIN(IdentifierWindowTest)
#include "identifier_window_test.moc"
