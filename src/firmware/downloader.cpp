/*
 * Downloads one URL at a time on a thread of its own. The Downloader owns a QThread and a
 * DownloadWorker moved onto it: start() resets the Downloader's mirrored state and queues run() on
 * the worker. The worker's status, progress and done signals cross back to slots that copy the
 * values and re-emit them. Inside the worker, data flows from readyRead through headersRead()
 * (taken once), keep() and flushHead() into the ".part" file or memory. replyFinished() decides
 * the outcome, complete() renames the file into place, and fail() and drop() tear down the reply
 * and the partial file.
 */
#include "firmware/downloader.h"

#include "platform/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <filesystem>
#include <system_error>
#include <utility>

namespace qln {

namespace {

bool isLoopbackHost(const QString& host)
{
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive);
}

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The desktop's proxy settings, never for the machine itself.
class ProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// The worker sends at most one progress signal per 100 ms while data arrives, plus the opening and
// closing ones.
constexpr int kProgressEveryMs = 100;

} // namespace

// The transfer itself, on the downloader's thread: one at a time.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    // A worker deleted as its thread ends still removes the reply and the unfinished ".part".
    ~DownloadWorker() override { drop(); }

    void run(const DownloadJob& job, bool loopbackOnly, int stallTimeoutMs);

Q_SIGNALS:
    void status(int status, int httpCode, const QString& reason, qint64 total);
    void progress(qint64 received, qint64 total);
    void done(int status, bool completed, const QByteArray& body, qint64 received, qint64 total);

private:
    void redirected(const QUrl& url);
    void dataArrived();
    void replyFinished();
    // Reads the answer's status line and length once; false when the
    // transfer ended there.
    bool headersRead();
    bool keep(const QByteArray& bytes);
    bool flushHead();
    void fail(int status);
    void complete();
    // Drops the reply and the partial file.
    void drop();

    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    DownloadJob job_;
    bool loopbackOnly_ = false;
    QFile part_;
    QByteArray body_; // into memory
    QByteArray head_; // the first bytes, held back until they cannot be a 404 page
    bool headDone_ = false;
    bool headersSeen_ = false;
    qint64 received_ = 0;
    qint64 total_ = -1;
    int httpCode_ = 0;
    QElapsedTimer sinceProgress_;
};

void DownloadWorker::run(const DownloadJob& job, bool loopbackOnly, int stallTimeoutMs)
{
    // The worker is reused, so every per-transfer field is reset after any earlier transfer's
    // reply and ".part" are dropped.
    drop();
    job_ = job;
    loopbackOnly_ = loopbackOnly;
    body_.clear();
    head_.clear();
    headDone_ = false;
    headersSeen_ = false;
    received_ = 0;
    total_ = -1;
    httpCode_ = 0;

    if (job_.toFile()) {
        const QFileInfo info(job_.fileName);
        // The folder is made before anything is fetched, so a missing destination fails without
        // contacting the server.
        if (!QDir().mkpath(info.absolutePath()))
            return fail(dl::kFolderNotMade);
        part_.setFileName(job_.fileName + QStringLiteral(".part"));
        // A destination that is an existing folder is refused. Truncate empties a ".part" left
        // from an earlier run. The file is opened before the URL check below, so a bad link also
        // goes through fail(), which removes it.
        if (info.isDir() || !part_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(dl::kFileNotWritten);
    }
    if (!isHttp(job_.url) || (loopbackOnly_ && !isLoopbackHost(job_.url.host())))
        return fail(dl::kBadLink);

    // run() executes on the worker's thread, so the manager is created and owned there and reused
    // by later transfers.
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setProxyFactory(new ProxyFactory);
    }
    QNetworkRequest request(job_.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, Downloader::userAgent());
    // Straight from the origin server, and as it is stored: a compressed
    // answer would make the bytes counted differ from its Content-Length.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Each redirection waits until redirected() emits redirectAllowed; after 10 hops Qt ends the
    // reply with TooManyRedirectsError, which becomes kBadLink.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // When no data arrives for this long, Qt aborts the reply with an error, which replyFinished()
    // turns into kCutShort after the headers or kNoConnection before them.
    request.setTransferTimeout(stallTimeoutMs);
    reply_ = manager_->get(request);
    // Caps what Qt buffers ahead of readAll(), so a slow disk does not let the reply grow in
    // memory.
    reply_->setReadBufferSize(256 * 1024);
    connect(reply_, &QNetworkReply::redirected, this, &DownloadWorker::redirected);
    connect(reply_, &QIODevice::readyRead, this, &DownloadWorker::dataArrived);
    connect(reply_, &QNetworkReply::finished, this, &DownloadWorker::replyFinished);
    sinceProgress_.invalidate();
}

void DownloadWorker::redirected(const QUrl& url)
{
    if (!reply_)
        return;
    const bool downgrade = job_.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                           && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    if (!isHttp(url) || downgrade || (loopbackOnly_ && !isLoopbackHost(url.host())))
        return fail(dl::kBadLink);
    Q_EMIT reply_->redirectAllowed();
}

bool DownloadWorker::headersRead()
{
    if (headersSeen_)
        return true;
    // Called on every readyRead and at the end until the headers are taken; a true result with
    // headersSeen_ still false means no final answer yet.
    const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return true; // nothing from the server yet
    httpCode_ = code.toInt();
    // headersSeen_ stays false on 3xx, so the next hop's status line is read afresh.
    if (httpCode_ >= 300 && httpCode_ < 400)
        return true; // a redirection being followed
    headersSeen_ = true;
    const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (httpCode_ == 404 || httpCode_ == 410) {
        fail(dl::kNotOnServer);
        return false;
    }
    if (httpCode_ < 200 || httpCode_ >= 300) {
        // The code and reason are sent before the failure because only this signal carries them to
        // the Downloader, whose text for kHttpError shows them.
        Q_EMIT status(dl::kHttpError, httpCode_, reason, -1);
        fail(dl::kHttpError);
        return false;
    }
    // Only the file as stored is accepted: asked for with "identity", an
    // answer in any other encoding (gzip forced by the server) would be saved
    // as something else than the file.
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        fail(dl::kBodyMismatch);
        return false;
    }
    if (reply_->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = reply_->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        // A Content-Length such as "12abc" or "-5" ends the transfer as kNoFileInfo.
        if (!ok || length < 0) {
            fail(dl::kNoFileInfo);
            return false;
        }
        total_ = length;
    }
    // A memory transfer is refused up front when the announced length is over the limit, e.g. 2
    // 000 000 bytes against 1 048 576. Without a length, total_ stays -1 and keep() checks the
    // limit chunk by chunk.
    if (!job_.toFile() && total_ > job_.memoryLimit) {
        fail(dl::kTooLarge);
        return false;
    }
    Q_EMIT status(dl::kDownloading, httpCode_, reason, total_);
    Q_EMIT progress(0, total_);
    sinceProgress_.start();
    return true;
}

void DownloadWorker::dataArrived()
{
    if (!reply_ || !headersRead() || !headersSeen_)
        return;
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    // received_ counts bytes as they arrive, held-back ones included, so replyFinished() compares
    // every byte with Content-Length.
    received_ += bytes.size();
    // A false result means keep() has already failed the transfer and cleared reply_.
    if (!keep(bytes))
        return;
    if (!sinceProgress_.isValid() || sinceProgress_.elapsed() >= kProgressEveryMs) {
        Q_EMIT progress(received_, total_);
        sinceProgress_.start();
    }
}

bool DownloadWorker::keep(const QByteArray& bytes)
{
    if (!headDone_) {
        // A server that answers a missing file with its own HTML page and a
        // success status: the page is recognised by its first lines, so the
        // beginning is held back until it is clearly something else.
        head_ += bytes;
        static constexpr QByteArrayView kDoctype("<!DOCTYPE html PUBLIC");
        const QByteArrayView start = QByteArrayView(head_).first(std::min(head_.size(), kDoctype.size()));
        // Holding continues while the bytes so far are a prefix of the doctype or begin with it,
        // up to 8192 bytes. A first chunk "PK..." is written at once; "<!DOC" is held.
        if (kDoctype.startsWith(start) && head_.size() < kNotFoundPageHead)
            return true;
        // head_ already includes the current bytes, so flushHead() writes them with the held ones.
        return flushHead();
    }
    if (job_.toFile()) {
        if (part_.write(bytes) != bytes.size()) {
            fail(dl::kFileNotWritten);
            return false;
        }
        return true;
    }
    if (body_.size() + bytes.size() > job_.memoryLimit) {
        fail(dl::kTooLarge);
        return false;
    }
    body_ += bytes;
    return true;
}

bool DownloadWorker::flushHead()
{
    if (headDone_)
        return true;
    // headDone_ is set before keep(held) runs, so that call writes the bytes instead of holding
    // them again.
    headDone_ = true;
    if (isNotFoundPage(head_)) {
        fail(dl::kNotOnServer);
        return false;
    }
    const QByteArray held = std::exchange(head_, QByteArray());
    return held.isEmpty() || keep(held);
}

void DownloadWorker::replyFinished()
{
    if (!reply_)
        return;
    // A last piece may be waiting, and an answer without a body never
    // announced itself through readyRead.
    dataArrived();
    // dataArrived() may have failed the transfer and cleared reply_.
    if (!reply_)
        return;
    // An answer that ends without any readyRead still needs its status line checked here; a false
    // result means it has already failed.
    if (!headersSeen_ && !headersRead())
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    if (error != QNetworkReply::NoError) {
        switch (error) {
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError: return fail(dl::kBadLink);
        // A protocol failure before any usable status line means the answer could not be read, not
        // that the connection was missing.
        case QNetworkReply::ProtocolFailure: return fail(headersSeen_ ? dl::kCutShort : dl::kNoFileInfo);
        default: return fail(headersSeen_ ? dl::kCutShort : dl::kNoConnection);
        }
    }
    if (!headersSeen_)
        return fail(dl::kNoFileInfo);
    // A body smaller than the holdback, such as a 300-byte HTML page, is judged only here.
    if (!flushHead())
        return;
    // With Content-Length 1000, 900 bytes received is kCutShort and 1100 is kBodyMismatch; without
    // a length (-1), any count completes.
    if (total_ >= 0 && received_ < total_)
        return fail(dl::kCutShort);
    if (total_ >= 0 && received_ > total_)
        return fail(dl::kBodyMismatch);
    complete();
}

void DownloadWorker::complete()
{
    if (job_.toFile()) {
        // The rename happens only after a clean flush and close. The error_code overload makes a
        // failed rename a kFileNotWritten failure instead of an exception.
        const bool flushed = part_.flush();
        part_.close();
        std::error_code ec;
        // rename() replaces a file of the final name in one step: whoever
        // looks sees the old file or the whole new one.
        if (flushed && part_.error() == QFileDevice::NoError)
            std::filesystem::rename(QFile::encodeName(part_.fileName()).toStdString(),
                                    QFile::encodeName(job_.fileName).toStdString(), ec);
        if (!flushed || part_.error() != QFileDevice::NoError || ec)
            return fail(dl::kFileNotWritten);
        // The ".part" name is forgotten so that a later drop() has no path to remove.
        part_.setFileName(QString());
    }
    // The reply is detached before done is emitted, so none of its late signals reaches the
    // worker's handlers.
    QPointer<QNetworkReply> reply = std::exchange(reply_, nullptr);
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    Q_EMIT progress(received_, total_);
    // The body is moved out, so the worker keeps no copy between transfers.
    Q_EMIT done(dl::kIdle, true, std::exchange(body_, QByteArray()), received_, total_);
}

void DownloadWorker::fail(int failure)
{
    // drop() runs first, so the ".part" is gone before done announces the failure; received_ and
    // total_ are kept for the report.
    drop();
    body_.clear();
    Q_EMIT done(failure, false, QByteArray(), received_, total_);
}

void DownloadWorker::drop()
{
    // reply_ is cleared first, so the `!reply_` checks in the handlers see the transfer as ended.
    if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
        reply->disconnect(this);
        // A refusal by status is ending already (Qt finishes it with its
        // own error and the deletion closes it); the others stop here.
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError && code < 400)
            reply->abort();
        reply->deleteLater();
    }
    // Also removes a ".part" that is closed but still exists, such as one whose rename failed.
    if (part_.isOpen() || (!part_.fileName().isEmpty() && part_.exists())) {
        part_.close();
        part_.remove();
    }
    part_.setFileName(QString());
}

// ------------------------------------------------------------ Downloader

Downloader::Downloader(QObject* parent) : QObject(parent)
{
    thread_.setObjectName(QStringLiteral("downloader"));
}

Downloader::~Downloader()
{
    if (thread_.isRunning()) {
        // The worker is deleted on its own thread as that thread ends, and
        // takes an unfinished transfer's ".part" file with it.
        thread_.quit();
        thread_.wait();
    }
}

QString Downloader::userAgent()
{
    const QString name = QCoreApplication::applicationName();
    // Falls back to "QLNConsole" when the application has set no name.
    return (name.isEmpty() ? QStringLiteral("QLNConsole") : name) + QLatin1Char('/') + versionText();
}

void Downloader::ensureWorker()
{
    if (worker_)
        return;
    // The worker has no parent so it can move to the thread; it is deleted when that thread
    // finishes. Its signals are queued across threads, so the slots below run on the Downloader's
    // thread.
    worker_ = new DownloadWorker;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &DownloadWorker::status, this, &Downloader::workerStatus);
    connect(worker_, &DownloadWorker::progress, this, &Downloader::workerProgress);
    connect(worker_, &DownloadWorker::done, this, &Downloader::workerDone);
    thread_.start(QThread::LowPriority);
}

bool Downloader::start(const DownloadJob& job)
{
    if (busy_)
        return false;
    ensureWorker();
    job_ = job;
    busy_ = true;
    // Status idle is announced before run() is queued, so listeners clear the previous transfer's
    // text.
    status_ = dl::kIdle;
    completed_ = false;
    received_ = 0;
    total_ = -1;
    httpCode_ = 0;
    httpReason_.clear();
    body_.clear();
    Q_EMIT started();
    Q_EMIT statusChanged(status_);
    // The lambda runs on the worker's thread and captures copies of the job, loopback flag and
    // stall timeout, so setting them later does not change this transfer.
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_.data(), job, loopback = loopbackOnly_, stall = stallTimeoutMs_] { w->run(job, loopback, stall); },
        Qt::QueuedConnection);
    return true;
}

QString Downloader::statusText() const
{
    return downloadStatusText(status_, completed_, job_.fileName, httpCode_, httpReason_);
}

std::uint32_t Downloader::statusColour() const
{
    return downloadStatusColour(status_, completed_);
}

void Downloader::workerStatus(int status, int httpCode, const QString& reason, qint64 total)
{
    // The busy_ guard drops signals when no transfer is running.
    if (!busy_)
        return;
    // The code and reason are stored for any status, since kHttpError's text needs them; the
    // status itself changes here only for kDownloading, because failures arrive through
    // workerDone().
    httpCode_ = httpCode;
    httpReason_ = reason;
    if (status == dl::kDownloading) {
        total_ = total;
        status_ = status;
        Q_EMIT statusChanged(status_);
    }
}

void Downloader::workerProgress(qint64 received, qint64 total)
{
    if (!busy_)
        return;
    received_ = received;
    total_ = total;
    Q_EMIT progressChanged(received_, total_);
}

void Downloader::workerDone(int status, bool completed, const QByteArray& body, qint64 received, qint64 total)
{
    if (!busy_)
        return;
    // busy_ is cleared before the signals, so a finished() handler can start the next transfer at
    // once.
    busy_ = false;
    status_ = status;
    completed_ = completed;
    received_ = received;
    total_ = total;
    body_ = body;
    Q_EMIT statusChanged(status_);
    Q_EMIT finished(completed_);
}

} // namespace qln

#include "downloader.moc"
