#pragma once
// A configuration file written into the concentrator. The file is read and
// checked whole first; a file with a fault is refused and the device is not
// touched. Before the device's configuration is cleared, the configuration
// it holds now is read and saved as a CSV backup in the device's working
// folder. Then the session clears the device and writes the file's positions
// one after the other; a failure stops the import and the summary tells
// which positions were written and which were not. At the end the
// configuration is read again. The Files window and --import-config both
// run it.

#include "records/config/config_file.h"
#include "records/record_files.h"
#include "session/session_ports.h"

#include <QObject>
#include <QString>

#include <vector>

namespace qln {

class Session;

class ConfigImportJob : public QObject, public ImportSource {
    Q_OBJECT
public:
    enum class Phase { Idle, Backup, Writing, Reread };

    ConfigImportJob(Session& session, RecordFiles& files, QObject* parent = nullptr);
    ~ConfigImportJob() override;

    // Reads and checks a file; false with the refusal in `error`.
    bool load(const QString& path, QString* error);
    bool loadBytes(QByteArrayView bytes, QString* error);
    const ConfigFile& file() const { return file_; }
    // Where the backup goes (the device's working folder), and the serial
    // number that names it ("<serial>_Backup_Configurações_<data-hora>.csv";
    // also taken from every identification). Without a usable folder or a
    // serial number the import stops before anything is sent.
    void setBackupFolder(const QString& folder) { backupFolder_ = folder; }
    void setSerialNumber(const QString& serial) { serial_ = serial; }

    // Starts with the backup; false when nothing is loaded or a job runs.
    bool start();
    bool running() const { return phase_ != Phase::Idle; }
    Phase phase() const { return phase_; }
    const QString& backupPath() const { return backupPath_; }
    // Positions (0..47) the file fills, in the order they are written.
    const std::vector<int>& order() const { return order_; }

    // ImportSource
    bool usable() const override { return phase_ == Phase::Writing && file_.ok(); }
    char kind() const override { return 'C'; }
    const ImportConfiguration* configuration() const override { return &file_.positions; }
    void finished(int written, bool complete) override;

    // "1A1": ICOM digit, connector, logical address of a position.
    static QString positionName(int position);

Q_SIGNALS:
    void backupSaved(const QString& path);
    // Position `done` + 1 of `total` is being written (`position` 0..47).
    void progress(int done, int total, int position);
    void logLine(const QString& text, quint32 rgb);
    // The job ended; `ok` when every position was written.
    void ended(bool ok, const QString& summary);

private:
    void transferFinished(char kind, int rows, bool complete);
    void fail(const QString& text);

    Session& session_;
    RecordFiles& files_;
    ConfigFile file_;
    std::vector<int> order_;
    Phase phase_ = Phase::Idle;
    QString backupFolder_;
    QString serial_;
    QString backupPath_;
    int lastStarted_ = -1;
    bool writeOk_ = false;
    QString summary_;
};

} // namespace qln
