#pragma once
// The updater: fetches the update list from its address, keeps it as the
// Downloads window's grid, decides what may be downloaded against the
// console's own version and the concentrator's firmware, starts the chosen
// file (or the newest console) with the one Downloader into the Downloads
// working folder, and tells when the list offers a newer console.
//
// A downloaded file is never run: a new console is checked against the size
// the server announced and the operator is told where it is.

#include "firmware/downloader.h"
#include "firmware/update_list.h"
#include "firmware/update_list_model.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace qln {

class Updater : public QObject {
    Q_OBJECT
public:
    // The pending request: 0 none, 1 a file chosen in the window, 2 the
    // console update chosen from the update message.
    enum Request { kNoRequest = 0, kChosenFile = 1, kConsoleUpdate = 2 };

    explicit Updater(QObject* parent = nullptr);

    Downloader& downloader() { return downloader_; }
    UpdateListModel& model() { return model_; }
    const UpdateListModel& model() const { return model_; }

    // Where files go: the Downloads working folder (ends with '/').
    void setDownloadsFolder(const QString& folder);
    const QString& downloadsFolder() const { return downloadsFolder_; }
    // Only loopback hosts are fetched (demo, tests).
    void setLoopbackOnly(bool on) { downloader_.setLoopbackOnly(on); }

    // The list's address; empty: no list is fetched.
    void setListAddress(const QUrl& url) { listAddress_ = url; }
    const QUrl& listAddress() const { return listAddress_; }
    bool hasListAddress() const { return !listAddress_.isEmpty(); }
    // Fetches the list (after the running transfer, if any); false without
    // an address.
    bool fetchList();
    bool listFetching() const { return listPending_ || listRunning_; }
    // What the list's label says, and the lines the list refused.
    const QString& listStateText() const { return listState_; }
    std::uint32_t listStateColour() const { return listStateColour_; }
    const QList<UpdateListProblem>& listProblems() const { return problems_; }

    // The console's version ("1.8.00" by default) and the connected
    // concentrator's firmware as the information window shows it (0 when
    // none is connected).
    void setConsoleVersion(const QString& version);
    void setDeviceFirmware(const QString& text, int number);
    const VersionContext& versionContext() const { return context_; }

    // Whether the list offers a console newer than this one.
    bool updateAvailable() const { return updateAvailable_; }
    // Whether the entry on `row` may be downloaded now.
    bool rowEnabled(int row) const;
    // The destination path of an entry.
    QString destinationOf(const UpdateEntry& entry) const;

    // "Iniciar Download" on `row`; false when it may not start (not enabled,
    // a transfer running).
    bool startRow(int row);
    // "Sim" in the update message: the newest console of the list. An empty
    // text when it started, else why not.
    QString startConsoleUpdate();
    // The version of the console "Sim" would fetch, or an empty text.
    QString offeredConsoleVersion() const;

    // The pending request and what it fetches.
    int request() const { return request_; }
    int newer() const { return newer_; } // 1 newer console, 2 newer firmware
    const QString& requestUrl() const { return url_; }
    const QString& requestVersion() const { return version_; }
    const QString& requestDestination() const { return destination_; }

    static QString notInListText()
    {
        return QStringLiteral("Erro ao iniciar o download... o arquivo não foi encontrado no script");
    }

Q_SIGNALS:
    void listChanged();
    void listStateChanged();
    void updateAvailableChanged(bool available);
    void versionContextChanged();
    // A new console was downloaded whole to `path`.
    void consoleDownloaded(const QString& path);
    // A new console did not arrive whole (text for the operator).
    void consoleDownloadFailed(const QString& text);

private:
    bool startEntry(const UpdateEntry& entry, int request);
    void startListTransfer();
    void transferFinished(bool completed);
    void listFinished(bool completed);
    void setListState(const QString& text, std::uint32_t rgb);
    void updateAvailability();

    Downloader downloader_;
    UpdateListModel model_;
    QString downloadsFolder_;
    QUrl listAddress_;
    bool listPending_ = false;
    bool listRunning_ = false;
    QString listState_;
    std::uint32_t listStateColour_ = 0;
    QList<UpdateListProblem> problems_;
    VersionContext context_;
    bool updateAvailable_ = false;

    int request_ = kNoRequest;
    int newer_ = 0;
    QString url_;
    QString version_;
    QString destination_;
    QString fileName_;
};

} // namespace qln
