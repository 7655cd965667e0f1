/*
 * Builds the "Leitura de Arquivo" window around one RecordFiles, which streams record files from
 * the concentrator into one tab page per record kind, plus a closing "Resumo" tab. Transfer
 * signals from RecordFiles reach the page of their kind; progress is stored and handed on by a
 * single-shot timer, so a fast stream redraws the grid at a bounded rate. Save, load and both
 * imports share one pattern: a non-modal file dialog that deletes itself and hands the chosen name
 * to saveTo, loadFrom, importConfiguration or importIdentifiersFrom. The configuration and
 * identifier import jobs report progress in their tab's info text and end with a message box.
 */
#include "records/files_window.h"

#include "records/config/config_import_job.h"
#include "records/csv_files.h"
#include "records/fuelling_tab_page.h"
#include "records/identifier_commands.h"
#include "records/identifier_import_job.h"
#include "records/identifier_tab_page.h"
#include "records/record_tab_page.h"
#include "records/summary_page.h"
#include "session/console_core.h"
#include "widgets/offline_notice.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qln {

namespace {
// While a file streams in, the grid and its labels catch up this often.
constexpr int kRefreshMs = 50;

// The same text is shown when RecordFiles refuses a new transfer and when a CSV load targets a tab
// whose kind is still streaming.
QString busyText()
{
    return QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos.");
}
} // namespace

FilesWindow::FilesWindow(ConsoleCore& core, QWidget* parent) : QWidget(parent, Qt::Window), core_(core)
{
    setObjectName(QStringLiteral("Form_ArquivosRegistro"));
    setWindowTitle(QStringLiteral("Leitura de Arquivo"));
    resize(1000, 620);
    // Created before the pages because every page takes `*files_` in its constructor.
    files_ = new RecordFiles(core.session(), this);

    auto* column = new QVBoxLayout(this);
    auto* offline = new OfflineNotice(this);
    offline->follow(core.session());
    column->addWidget(offline);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PC_Arquivos"));
    column->addWidget(tabs_);
    // pages_ is filled in the order of recordKinds(), which is the order recordKindIndex()
    // returns, so page(kind) finds the right entry; pages_ has room for six pages, so
    // recordKinds() must list no more than six kinds.
    for (std::size_t i = 0; i < recordKinds().size(); ++i) {
        const RecordKindInfo& k = recordKinds()[i];
        // The kind letter picks the page class; fuellingPage() and identifierPage() later
        // static_cast on the strength of this choice.
        RecordTabPage* page = k.letter == kind::kFuellings     ? new FuellingTabPage(*files_, tabs_)
                              : k.letter == kind::kIdentifiers ? new IdentifierTabPage(*files_, tabs_)
                                                               : new RecordTabPage(*files_, k.letter, tabs_);
        pages_[i] = page;
        tabs_->addTab(page, k.tabTitle);
        connect(page, &RecordTabPage::saveRequested, this, &FilesWindow::askSaveName);
        connect(page, &RecordTabPage::loadRequested, this, &FilesWindow::askLoadName);
    }
    // Only valid after the loop, since fuellingPage() reads pages_.
    connect(fuellingPage(), &FuellingTabPage::timedMessage, this, &FilesWindow::timedMessage);
    configImport_ = new ConfigImportJob(core.session(), *files_, this);
    connect(configImport_, &ConfigImportJob::backupSaved, this, [this](const QString& path) {
        if (RecordTabPage* p = page(kind::kConfiguration))
            p->setInfoText(QStringLiteral("Cópia de segurança da configuração salva em %1").arg(path));
    });
    connect(configImport_, &ConfigImportJob::progress, this, [this](int done, int total, int position) {
        if (RecordTabPage* p = page(kind::kConfiguration))
            p->setInfoText(QStringLiteral("Importando posição %1 de %2 (%3)...")
                               .arg(done + 1)
                               .arg(total)
                               .arg(ConfigImportJob::positionName(position)));
    });
    connect(configImport_, &ConfigImportJob::ended, this, [this](bool ok, const QString& summary) {
        QString text = summary;
        // The backup path is appended to the text of the closing message box when the job reports
        // one.
        if (!configImport_->backupPath().isEmpty())
            text += QStringLiteral("\nCópia de segurança: %1").arg(configImport_->backupPath());
        if (RecordTabPage* p = page(kind::kConfiguration))
            p->setInfoText(summary);
        // Information when the job reports success, Critical otherwise.
        showBox(this, ok ? QMessageBox::Information : QMessageBox::Critical, QStringLiteral("Importação de Arquivo"),
                text);
    });

    connect(identifierPage(), &IdentifierTabPage::timedMessage, this, &FilesWindow::timedMessage);
    connect(identifierPage(), &IdentifierTabPage::importRequested, this, [this] { askIdentifierImport(this); });

    idCommands_ = new IdentifierCommands(core.session(), this);
    idImport_ = new IdentifierImportJob(core.session(), this);
    connect(idImport_, &IdentifierImportJob::progress, this,
            [this](int line, int total, const QString& result, std::uint32_t) {
                identifierPage()->setInfoText(IdentifierImportJob::progressText(line, total) + QStringLiteral(": ")
                                              + result);
            });
    connect(idImport_, &IdentifierImportJob::ended, this,
            [this](int, int refused, bool complete, const QString& summary) {
                identifierPage()->setInfoText(summary);
                // Information only for a complete run with no refused line; for example a complete
                // import with 2 refused lines gives a Warning.
                showBox(this, complete && refused == 0 ? QMessageBox::Information : QMessageBox::Warning,
                        QStringLiteral("Importação de Arquivo"), summary);
            });
    // Added after the loop, so the summary is always the last tab and index 0 is the first record
    // kind.
    summary_ = new SummaryPage(*files_, tabs_);
    tabs_->addTab(summary_, QStringLiteral("Resumo"));
    tabs_->setCurrentIndex(0); // "Eventos"

    // Coalesces progress: the transferProgress handler below only stores the latest counts and
    // starts the timer if it is idle, so 20 signals within 50 ms give one page update carrying the
    // last counts.
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] {
        // The page is looked up by the kind running at timeout, not the kind carried by the
        // progress signal.
        if (RecordTabPage* p = page(files_->runningKind()))
            p->transferProgress(pendingRows_, pendingBytes_);
    });

    connect(files_, &RecordFiles::transferStarted, this, [this](char kind) {
        if (RecordTabPage* p = page(kind))
            p->transferStarted();
    });
    connect(files_, &RecordFiles::transferProgress, this, [this](char, int rows, qint64 bytes) {
        pendingRows_ = rows;
        pendingBytes_ = bytes;
        if (!refresh_->isActive())
            refresh_->start();
    });
    connect(files_, &RecordFiles::transferFinished, this, [this](char kind, int rows, bool complete) {
        // Stopped first so that a pending tick cannot report progress to a page that has already
        // been told the transfer finished.
        refresh_->stop();
        if (RecordTabPage* p = page(kind))
            p->transferFinished(rows, complete);
        // The user names of "logged" events come from the identifiers.
        if (kind == kind::kIdentifiers) {
            // Both event pages are assumed to exist; their description column is recomputed from
            // the identifiers that were just read.
            for (char events : {kind::kEvents, kind::kDetailedEvents})
                page(events)->model()->columnChanged(EventDescriber::kDescriptionColumn);
        }
    });
    connect(files_, &RecordFiles::busyRefused, this,
            [this] { showBox(this, QMessageBox::Critical, QStringLiteral("Leitura de Arquivo"), busyText()); });
}

RecordTabPage* FilesWindow::page(char kind) const
{
    // recordKindIndex() returns a negative index for an unknown letter, which becomes nullptr;
    // most callers check for it.
    const int i = recordKindIndex(kind);
    return i < 0 ? nullptr : pages_[static_cast<std::size_t>(i)];
}

FuellingTabPage* FilesWindow::fuellingPage() const
{
    // The static_cast holds because the constructor created a FuellingTabPage for exactly this
    // letter.
    return static_cast<FuellingTabPage*>(page(kind::kFuellings));
}

IdentifierTabPage* FilesWindow::identifierPage() const
{
    return static_cast<IdentifierTabPage*>(page(kind::kIdentifiers));
}

void FilesWindow::askIdentifierImport(QWidget* parent)
{
    // Refused while this job runs or while the session still has an Import intent pending.
    if (idImport_->running() || core_.session().pending(IntentKind::Import)) {
        showBox(parent, QMessageBox::Warning, QStringLiteral("Leitura de Arquivo"), importBusyText());
        return;
    }
    auto* dialog = new QFileDialog(parent, QStringLiteral("Importar Identificadores"), QString(),
                                   QStringLiteral("Arquivo CSV (*.csv *.log)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // With WA_DeleteOnClose and open() the dialog is non-modal and frees itself; the choice
    // arrives only through fileSelected.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, parent](const QString& f) { importIdentifiersFrom(f, parent); });
    dialog->open();
}

void FilesWindow::importIdentifiersFrom(const QString& path, QWidget* parent)
{
    // Checked before the job starts, so an offline import reads nothing.
    if (!core_.session().connected()) {
        // Never kept for whichever device connects next.
        showBox(parent, QMessageBox::Critical, QStringLiteral("Importação de Arquivo"), Session::noConnectionText());
        return;
    }
    // Unreadable also resets the tab's total to "0"; Empty and Invalid only show the job's
    // lastError() and leave the total untouched.
    switch (idImport_->start(path)) {
    case IdentifierImportJob::Start::Started:
        identifierPage()->setInfoText(
            QStringLiteral("Importando %1 identificador(es) de %2...").arg(idImport_->total()).arg(path));
        return;
    case IdentifierImportJob::Start::Busy:
        showBox(parent, QMessageBox::Warning, QStringLiteral("Leitura de Arquivo"), importBusyText());
        return;
    case IdentifierImportJob::Start::Unreadable:
        identifierPage()->setTotal(QStringLiteral("0"));
        showBox(parent, QMessageBox::Critical, QStringLiteral("Erro ao importar"), idImport_->lastError());
        return;
    case IdentifierImportJob::Start::Empty:
    case IdentifierImportJob::Start::Invalid:
        showBox(parent, QMessageBox::Critical, QStringLiteral("Importação de Arquivo"), idImport_->lastError());
        return;
    }
}

void FilesWindow::timedMessage(const QString& title, const QString& text, int ms)
{
    // Timed messages from the fuelling and identifier pages are always Critical; `ms` is passed
    // straight to showBox.
    showBox(this, QMessageBox::Critical, title, text, ms);
}

QString FilesWindow::defaultFileName(char kind) const
{
    const RecordKindInfo* info = recordKind(kind);
    // Built from the trimmed serial number and the kind's file suffix; an unknown kind gets an
    // empty suffix.
    return csvDefaultName(core_.models().device.identification().serialNumber.trimmed(),
                          info ? info->fileSuffix : QString());
}

void FilesWindow::askSaveName(char kind)
{
    askSaveNameOver(kind, this);
}

void FilesWindow::askSaveNameOver(char kind, QWidget* parent)
{
    auto* dialog =
        new QFileDialog(parent, QStringLiteral("Salvar"), defaultFileName(kind), QStringLiteral("Arquivo CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The overwrite question is asked in saveTo against the name csvSaveName() returns, which can
    // differ from the one picked.
    dialog->setOption(QFileDialog::DontConfirmOverwrite); // asked below, once the name is final
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, kind](const QString& f) { saveTo(kind, f); });
    dialog->open();
}

void FilesWindow::askLoadName(char kind)
{
    // The configuration tab's load button becomes a confirmed import into the device, not a grid
    // load.
    if (kind == kind::kConfiguration) {
        askImportName();
        return;
    }
    auto* dialog = new QFileDialog(this, QStringLiteral("Abrir"), QString(), QStringLiteral("Arquivo CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a name without an extension through; loadCsvFile resolves it and reports
    // Missing when nothing is there.
    dialog->setFileMode(QFileDialog::AnyFile); // the name rules add ".csv" themselves
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, kind](const QString& f) { loadFrom(kind, f); });
    dialog->open();
}

void FilesWindow::askImportName()
{
    // Only one configuration import at a time.
    if (configImport_->running()) {
        showBox(this, QMessageBox::Warning, QStringLiteral("Leitura de Arquivo"),
                QStringLiteral("Importação de Arquivo, tente daqui alguns segundos."));
        return;
    }
    auto* dialog =
        new QFileDialog(this, QStringLiteral("Importar"), QString(), QStringLiteral("Arquivo CSV (*.csv *.log)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // Asked after the file is chosen because the import erases the current configuration; only
        // an explicit yes continues.
        askBox(this, QStringLiteral("Confirmação"),
               QStringLiteral("Tem certeza que deseja importar este arquivo de configuração?\r\nAs configurações "
                              "atuais serão apagadas"),
               [this, path](bool yes) {
                   if (yes)
                       importConfiguration(path);
               });
    });
    dialog->open();
}

void FilesWindow::importConfiguration(const QString& path)
{
    RecordTabPage* p = page(kind::kConfiguration);
    QString why;
    // The file is read and checked before the connection is checked, so a bad file is reported
    // even when offline; a reason starting with "Impossivel" gets the "Erro ao importar" title.
    if (!configImport_->load(path, &why)) {
        if (p)
            p->setTotal(QStringLiteral("0"));
        showBox(this, QMessageBox::Critical,
                why.startsWith(QStringLiteral("Impossivel")) ? QStringLiteral("Erro ao importar")
                                                             : QStringLiteral("Leitura de Arquivo"),
                why + QStringLiteral("\nNada foi enviado ao concentrador."));
        return;
    }
    // Checked only after the file has passed, and before anything is sent.
    if (!core_.connected()) {
        // Never left pending for whichever device connects next.
        showBox(this, QMessageBox::Critical, QStringLiteral("Leitura de Arquivo"),
                QStringLiteral("Nenhum concentrador conectado: nada foi enviado."));
        return;
    }
    // The backup goes to the folder the callback gives; with no callback set the folder is an
    // empty string.
    configImport_->setBackupFolder(workingFolder_ ? workingFolder_() : QString());
    configImport_->setSerialNumber(core_.models().device.identification().serialNumber);
    // A false start means the job is already busy.
    if (!configImport_->start()) {
        showBox(this, QMessageBox::Warning, QStringLiteral("Leitura de Arquivo"),
                QStringLiteral("Importação de Arquivo, tente daqui alguns segundos."));
        return;
    }
    if (p)
        p->setInfoText(QStringLiteral("Lendo a configuração atual para a cópia de segurança..."));
}

void FilesWindow::saveTo(char kind, const QString& chosen)
{
    // csvSaveName() gives no name when the chosen one is too short (the message asks for at least
    // 4 characters).
    const std::optional<QString> name = csvSaveName(chosen);
    if (!name) {
        showBox(this, QMessageBox::Warning, QStringLiteral("Salvar Arquivo"),
                QStringLiteral("O nome '%1' é curto demais: use ao menos 4 caracteres. Nada foi salvo.").arg(chosen));
        return;
    }
    // The path is copied out of the optional so that the confirmation callback can hold it after
    // this function returns.
    if (QFileInfo::exists(*name)) {
        const QString path = *name;
        askBox(this, QStringLiteral("Confirmação de Exclução"),
               QStringLiteral("O arquivo '") + path
                   + QStringLiteral("' já existe. \r\nDeseja substituir esse arquivo?"),
               [this, kind, path](bool yes) {
                   if (yes)
                       write(kind, path);
               });
        return;
    }
    // A name that does not exist yet is written at once, with no question.
    write(kind, *name);
}

void FilesWindow::write(char kind, const QString& path)
{
    RecordTabPage* p = page(kind);
    if (!p)
        return;
    QString why;
    // Writes the model's table in the model's row order, with the kind's describer, so the file
    // follows the grid as shown.
    if (!saveCsv(path, p->model()->table(), p->model()->order(), &why, files_->describer(kind))) {
        showBox(this, QMessageBox::Critical, QStringLiteral("Salvar Arquivo"),
                QStringLiteral("Não foi possível salvar '%1': %2").arg(path, why));
        return;
    }
    p->setInfoText(QStringLiteral("Salvo em %1").arg(path));
}

void FilesWindow::loadFrom(char kind, const QString& chosen)
{
    RecordTabPage* p = page(kind);
    // Tabs without a load button ignore the request.
    if (!p || !p->loadButton())
        return;
    // Only the kind that is streaming is refused, since the load would write into the same table;
    // other kinds load freely.
    if (files_->runningKind() == kind) {
        showBox(this, QMessageBox::Critical, QStringLiteral("Leitura de Arquivo"), busyText());
        return;
    }
    // Loads straight into the page's table; refresh() follows whatever the result, so the grid
    // shows what the table now holds.
    const CsvLoad load = loadCsvFile(chosen, kind, p->model()->table(), files_->describer(kind));
    p->refresh();
    // Every result other than Loaded leaves the total at "0".
    switch (load.result) {
    case CsvLoad::Result::Loaded:
        p->setTotal(QString::number(load.total));
        p->setInfoText(QStringLiteral("Carregado de %1").arg(load.path));
        return;
    case CsvLoad::Result::NameTooShort:
        p->setTotal(QStringLiteral("0"));
        showBox(this, QMessageBox::Critical, QStringLiteral("Carregar Arquivo"),
                QStringLiteral("O nome '%1' é curto demais: use ao menos 4 caracteres.").arg(chosen));
        return;
    case CsvLoad::Result::Missing:
        showBox(this, QMessageBox::Critical, QStringLiteral("Carregar Arquivo"),
                QStringLiteral("O arquivo '") + load.path + QStringLiteral("' não existe..."));
        p->setTotal(QStringLiteral("0"));
        return;
    case CsvLoad::Result::Unreadable:
        p->setTotal(QStringLiteral("0"));
        // A fuelling file that cannot be read gets its own message, shown for 4.5 s; the other
        // kinds get the generic incompatible-file text.
        if (kind == kind::kFuellings) {
            showBox(this, QMessageBox::Critical, QStringLiteral("Importação de Arquivo"),
                    QStringLiteral("Erro desconhecido de importação de abastecimento, por favor verifique o arquivo e "
                                   "repita o procedimento!"),
                    4500);
        } else {
            showBox(this, QMessageBox::Critical, QStringLiteral("Erro ao importar"), csvIncompatibleText(kind));
        }
        return;
    case CsvLoad::Result::Incompatible:
        p->setTotal(QStringLiteral("0"));
        showBox(this, QMessageBox::Critical, QStringLiteral("Erro ao importar"), csvIncompatibleText(kind));
        return;
    }
}

} // namespace qln
