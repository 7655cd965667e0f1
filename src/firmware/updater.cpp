/*
 * Runs a single Downloader for both the list and the file downloads. Every finished signal goes to
 * transferFinished, which treats it as the end of a running list fetch first and of a pending
 * request otherwise. A list asked for while the downloader is busy waits in listPending_ and
 * starts once that transfer ends. The parsed list fills the model and updateAvailable_ is
 * recomputed, as it is when the console version changes. startEntry records the request that
 * transferFinished checks later.
 */
#include "firmware/updater.h"

#include "link/colours.h"

#include <QDir>
#include <QFileInfo>

namespace qln {

Updater::Updater(QObject* parent) : QObject(parent), context_(currentVersionContext())
{
    connect(&downloader_, &Downloader::finished, this, &Updater::transferFinished);
}

void Updater::setDownloadsFolder(const QString& folder)
{
    downloadsFolder_ = folder;
    // The trailing '/' lets destinationOf join the folder and names directly.
    if (!downloadsFolder_.isEmpty() && !downloadsFolder_.endsWith(QLatin1Char('/')))
        downloadsFolder_ += QLatin1Char('/');
}

void Updater::setConsoleVersion(const QString& version)
{
    context_.consoleVersion = version;
    // Console availability depends only on the console version, so only this setter recomputes it.
    updateAvailability();
    Q_EMIT versionContextChanged();
}

void Updater::setDeviceFirmware(const QString& text, int number)
{
    // Unchanged firmware emits nothing.
    if (context_.firmwareText == text && context_.firmwareNumber == number)
        return;
    context_.firmwareText = text;
    context_.firmwareNumber = number;
    Q_EMIT versionContextChanged();
}

// ------------------------------------------------------------ the list

bool Updater::fetchList()
{
    if (!hasListAddress())
        return false;
    // A list already running answers true without queuing another fetch.
    if (listRunning_)
        return true;
    listPending_ = true;
    setListState(QStringLiteral("Buscando a lista de atualizações..."), rgb::kBlack);
    // While the downloader is busy the fetch stays pending until transferFinished starts it.
    if (!downloader_.busy())
        startListTransfer();
    return true;
}

void Updater::startListTransfer()
{
    listPending_ = false;
    DownloadJob job;
    job.url = listAddress_;
    listRunning_ = downloader_.start(job);
}

void Updater::listFinished(bool completed)
{
    listRunning_ = false;
    if (!completed) {
        QString why = downloader_.statusText();
        // The "not on server" status gets a clearer text than the downloader's.
        if (downloader_.status() == dl::kNotOnServer)
            why = QStringLiteral("a lista não existe no servidor.");
        setListState(QStringLiteral("Erro ao buscar a lista de atualizações: ") + why, rgb::kRed);
        return;
    }
    const UpdateList list = parseUpdateList(downloader_.body());
    // Problems from any earlier list are replaced, not added to.
    problems_ = list.problems;
    model_.setEntries(list.entries);
    QString state = QStringLiteral("Lista de atualizações: %1 arquivo(s).").arg(list.entries.size());
    if (!problems_.isEmpty())
        state += QStringLiteral(" %1 linha(s) recusada(s).").arg(problems_.size());
    // Refused lines show the state in orange even though the other entries were kept.
    setListState(state, problems_.isEmpty() ? rgb::kBlack : rgb::kOrange);
    Q_EMIT listChanged();
    updateAvailability();
}

void Updater::setListState(const QString& text, std::uint32_t rgb)
{
    listState_ = text;
    listStateColour_ = rgb;
    Q_EMIT listStateChanged();
}

void Updater::updateAvailability()
{
    const bool available = newestConsoleUpdate(model_.entries(), context_) >= 0;
    // The signal fires only when availability actually changes.
    if (available == updateAvailable_)
        return;
    updateAvailable_ = available;
    Q_EMIT updateAvailableChanged(available);
}

// ------------------------------------------------------------ downloads

bool Updater::rowEnabled(int row) const
{
    const UpdateEntry* e = model_.entryAt(row);
    return e && downloadEnabled(*e, context_);
}

QString Updater::destinationOf(const UpdateEntry& entry) const
{
    QString path = downloadsFolder_;
    if (!entry.folder.isEmpty())
        path += entry.folder + QLatin1Char('/');
    return path + entry.fileName;
}

bool Updater::startRow(int row)
{
    const UpdateEntry* e = model_.entryAt(row);
    // Checked again here even if the window already disables the row.
    if (!e || !downloadEnabled(*e, context_))
        return false;
    return startEntry(*e, kChosenFile);
}

QString Updater::startConsoleUpdate()
{
    const int row = newestConsoleUpdate(model_.entries(), context_);
    if (row < 0)
        return notInListText();
    if (!startEntry(model_.entries()[row], kConsoleUpdate))
        return QStringLiteral("Erro ao iniciar o download... aguarde o fim do download em andamento.");
    return QString();
}

QString Updater::offeredConsoleVersion() const
{
    const int row = newestConsoleUpdate(model_.entries(), context_);
    return row < 0 ? QString() : model_.entries()[static_cast<std::size_t>(row)].version;
}

bool Updater::startEntry(const UpdateEntry& entry, int request)
{
    // The list's rules were checked when it was read; the folder is checked
    // again here because it makes a path.
    const std::optional<QString> folder = safeDownloadFolder(entry.folder);
    // A folder that would change when cleaned is refused rather than rewritten. Entries from
    // parseUpdateList are already clean, so they pass.
    if (downloader_.busy() || downloadsFolder_.isEmpty() || !folder || *folder != entry.folder)
        return false;
    DownloadJob job;
    job.url = QUrl(entry.url);
    job.fileName = destinationOf(entry);
    // When start fails the earlier request fields stay as they were.
    if (!downloader_.start(job))
        return false;
    request_ = request;
    // A console update always counts as newer console, so its size check runs.
    newer_ = request == kConsoleUpdate ? 1 : newerKindOf(entry, context_);
    url_ = entry.url;
    version_ = entry.version;
    destination_ = downloadsFolder_ + (entry.folder.isEmpty() ? QString() : entry.folder + QLatin1Char('/'));
    fileName_ = job.fileName;
    return true;
}

void Updater::transferFinished(bool completed)
{
    // The list's own transfer never counts as a file request.
    if (listRunning_) {
        listFinished(completed);
    } else if (request_ != kNoRequest) {
        const bool console = newer_ == 1;
        const QString path = fileName_;
        // The request is cleared before any signal, so a receiver may start another download at
        // once.
        request_ = kNoRequest;
        if (console && completed) {
            // The server's length was reached; the file on disk must hold
            // every byte of it.
            const QFileInfo file(path);
            // With a negative total the received count is used instead: total -1 and 5000 received
            // means the file must be 5000 bytes.
            const qint64 expected = downloader_.total() >= 0 ? downloader_.total() : downloader_.received();
            if (file.isFile() && file.size() > 0 && file.size() == expected)
                Q_EMIT consoleDownloaded(path);
            else
                Q_EMIT consoleDownloadFailed(
                    QStringLiteral("Erro: o arquivo da nova versão não tem o tamanho esperado: ") + path);
        } else if (console) {
            // Only a console download reports failure; a chosen file ends without a signal.
            Q_EMIT consoleDownloadFailed(downloader_.statusText());
        }
    }
    // A list fetch queued during any transfer starts here, once the downloader is free.
    if (listPending_ && !downloader_.busy())
        startListTransfer();
}

} // namespace qln
