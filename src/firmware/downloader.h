#pragma once
// The file downloader: fetches one address over HTTP or HTTPS at a time, on a
// worker thread of its own, so that nothing the transfer does (name lookup,
// a slow server, a slow disk) ever holds up the windows. The body goes to the
// destination's ".part" file, which takes the final name only once the body
// is complete (Content-Length reached, or the server closed cleanly when it
// announced no length); a failed transfer removes it and leaves a file that
// had the final name before as it was. A transfer without a destination
// reads the body into memory, up to a limit (the update list).
//
// Everything about a transfer is told through signals on the thread that
// owns the Downloader: its status (download_texts.h), its progress, its end.

#include "firmware/download_texts.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QUrl>

namespace qln {

class DownloadWorker;

struct DownloadJob {
    QUrl url;
    QString fileName;                 // destination path; empty: into memory
    qint64 memoryLimit = 1024 * 1024; // largest body read into memory
    bool toFile() const { return !fileName.isEmpty(); }
};

class Downloader : public QObject {
    Q_OBJECT
public:
    explicit Downloader(QObject* parent = nullptr);
    ~Downloader() override;

    // Starts a transfer; false (and nothing happens) while one runs.
    bool start(const DownloadJob& job);
    bool busy() const { return busy_; }

    // The last transfer started and where it stands.
    const DownloadJob& job() const { return job_; }
    int status() const { return status_; }
    bool completed() const { return completed_; }
    qint64 received() const { return received_; }
    qint64 total() const { return total_; } // -1 while unknown (no Content-Length)
    int httpCode() const { return httpCode_; }
    const QString& httpReason() const { return httpReason_; }
    // The body of a transfer into memory, once completed.
    const QByteArray& body() const { return body_; }
    // The message label's text and colour for the current status.
    QString statusText() const;
    std::uint32_t statusColour() const;

    // Only loopback hosts may be fetched (demo, tests); others, and
    // redirections to others, are refused as a bad link without contacting
    // them.
    void setLoopbackOnly(bool on) { loopbackOnly_ = on; }
    bool loopbackOnly() const { return loopbackOnly_; }
    // A transfer that receives nothing for this long ends (30 s).
    void setStallTimeout(int ms) { stallTimeoutMs_ = ms; }
    // The user agent sent to servers: the program's name and version.
    static QString userAgent();

Q_SIGNALS:
    void started();
    void statusChanged(int status);
    void progressChanged(qint64 received, qint64 total);
    // The transfer ended: completed, or failed with status().
    void finished(bool completed);

private:
    void ensureWorker();
    void workerStatus(int status, int httpCode, const QString& reason, qint64 total);
    void workerProgress(qint64 received, qint64 total);
    void workerDone(int status, bool completed, const QByteArray& body, qint64 received, qint64 total);

    QThread thread_;
    QPointer<DownloadWorker> worker_;
    DownloadJob job_;
    bool busy_ = false;
    int status_ = dl::kIdle;
    bool completed_ = false;
    qint64 received_ = 0;
    qint64 total_ = -1;
    int httpCode_ = 0;
    QString httpReason_;
    QByteArray body_;
    bool loopbackOnly_ = false;
    int stallTimeoutMs_ = 30000;
};

} // namespace qln
