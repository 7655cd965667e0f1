/*
 * Runs one configuration import against the connected concentrator as a small state machine: Idle,
 * Backup, Writing, Reread. start() asks the record files for the current 'C' table, and
 * transferFinished() saves that table as a CSV backup before it submits an import intent to the
 * session. The session then reports progress through the import procedure's signals and calls
 * finished(), which builds the summary and asks for a final reread. A lost connection during
 * Backup, or before the session has picked up the import, ends the job with ended(false, ...).
 */
#include "records/config/config_import_job.h"

#include "records/csv_files.h"
#include "session/procedures/config_import.h"
#include "session/session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qln {

ConfigImportJob::ConfigImportJob(Session& session, RecordFiles& files, QObject* parent)
    : QObject(parent), session_(session), files_(files)
{
    // Both the backup read and the final reread of the 'C' table come back through this one slot;
    // phase_ tells them apart.
    connect(&files_, &RecordFiles::transferFinished, this, &ConfigImportJob::transferFinished);
    ConfigImport& proc = session_.configImport();
    connect(&proc, &ConfigImport::positionStarted, this, [this](int position) {
        // Only positions seen while writing count, and a repeated report of the last position is
        // dropped, so each position moves progress once.
        if (phase_ != Phase::Writing || position == lastStarted_)
            return; // a resend of the same position
        lastStarted_ = position;
        // The progress index is the position's place in order_, not the position number. For
        // example, with order_ {0, 5, 9}, position 9 reports done 2 of total 3.
        const auto at = std::find(order_.begin(), order_.end(), position);
        Q_EMIT progress(static_cast<int>(at - order_.begin()), static_cast<int>(order_.size()), position);
    });
    // A connection that ends (a disconnection, a lost link, another device)
    // ends the import: it never goes on, and never clears, on a connection
    // that did not take its backup.
    const auto lost = [this] {
        // During Backup nothing has been sent yet, so the job only fails. Once writing is
        // underway, or during Reread, a lost link is left to the import procedure and finished().
        if (phase_ == Phase::Backup) {
            fail(QStringLiteral("A conexão caiu antes da cópia de segurança; nada foi enviado."));
        } else if (phase_ == Phase::Writing && !session_.configImport().running()) {
            // Never picked up: the device was not touched.
            session_.forgetImport(this);
            fail(QStringLiteral("A conexão caiu antes do início da importação; nada foi enviado."));
        }
    };
    // Both an explicit connection loss and a drop of the connected flag run the same handler, so
    // either one ends a job that has not started writing.
    connect(&session_, &Session::connectionLost, this, lost);
    connect(&session_, &Session::connectedChanged, this, [lost](bool up) {
        if (!up)
            lost();
    });
    // The backup is named after the device the import goes to.
    connect(&session_, &Session::identified, this,
            [this](const Identification& id, bool) { serial_ = id.serialNumber; });
    // Device log lines are forwarded only while this job is writing, so lines from other work on
    // the same procedure are not attributed to it.
    connect(&proc, &ConfigImport::configurationLog, this, [this](const QString& text, quint32 rgb) {
        if (phase_ == Phase::Writing)
            Q_EMIT logLine(text, rgb);
    });
}

ConfigImportJob::~ConfigImportJob()
{
    // Removes this job from the session as an import source before it goes away.
    session_.forgetImport(this);
}

bool ConfigImportJob::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Impossivel abrir o arquivo selcionado!");
        return false;
    }
    // The whole file is read into memory and checked by loadBytes(); nothing is sent from here.
    return loadBytes(f.readAll(), error);
}

bool ConfigImportJob::loadBytes(QByteArrayView bytes, QString* error)
{
    // A new file cannot replace the one being imported, because order_ and file_ are in use until
    // the job returns to Idle.
    if (running()) {
        if (error)
            *error = QStringLiteral("Importação de Arquivo, tente daqui alguns segundos.");
        return false;
    }
    file_ = parseConfigFile(bytes);
    // order_ is cleared before the check, so a refused file leaves it empty and start() then
    // returns false.
    order_.clear();
    if (!file_.ok()) {
        if (error)
            *error = configFileErrorText(file_);
        return false;
    }
    // The 48 positions are scanned in ascending order, so positions are written in increasing
    // position number and the summary lists them in that order.
    for (int p = 0; p < 48; ++p) {
        if (file_.positions[static_cast<std::size_t>(p)].used)
            order_.push_back(p);
    }
    return true;
}

bool ConfigImportJob::usable() const
{
    return phase_ == Phase::Writing && file_.ok() && session_.stillOn(boundSerial_, boundConnection_);
}

QString ConfigImportJob::positionName(int position)
{
    // The position becomes ICOM digit, connector letter and logical address. For example, 21 gives
    // 21/16+1 = 2, 'A' + (21/4)%4 = 'B' and 21%4+1 = 2, so "2B2".
    return QStringLiteral("%1%2%3").arg(position / 16 + 1).arg(QChar('A' + (position / 4) % 4)).arg(position % 4 + 1);
}

bool ConfigImportJob::start()
{
    if (running() || !file_.ok() || order_.empty())
        return false;
    // The request starts a read of the device's current configuration. Its result arrives later in
    // transferFinished(), which is where the backup is saved.
    if (files_.request('C') == RecordFiles::Claim::Busy)
        return false; // another grid is receiving its file
    phase_ = Phase::Backup;
    backupPath_.clear();
    // This resets the resend filter so the first position of a new run is always reported.
    lastStarted_ = -1;
    return true;
}

void ConfigImportJob::fail(const QString& text)
{
    phase_ = Phase::Idle;
    Q_EMIT ended(false, text);
}

void ConfigImportJob::transferFinished(char kind, int /*rows*/, bool complete)
{
    if (kind != 'C')
        return;
    if (phase_ == Phase::Reread) {
        phase_ = Phase::Idle;
        Q_EMIT ended(writeOk_, summary_);
        return;
    }
    if (phase_ != Phase::Backup)
        return;
    // An incomplete read would give a partial backup, so the import stops before the device is
    // cleared.
    if (!complete) {
        fail(QStringLiteral("A configuração atual não pôde ser lida para a cópia de segurança; nada foi enviado."));
        return;
    }
    // "<serial>_Backup_Configurações_<data-hora>.csv" in the device's folder,
    // or nothing is sent.
    const QString serial = serial_.trimmed().left(9);
    if (backupFolder_.isEmpty() || !QFileInfo(backupFolder_).isDir()) {
        fail(QStringLiteral("A pasta do equipamento não pode ser usada para a cópia de segurança%1; nada foi enviado.")
                 .arg(backupFolder_.isEmpty() ? QString() : QStringLiteral(" ('%1')").arg(backupFolder_)));
        return;
    }
    if (serial.isEmpty()) {
        fail(QStringLiteral("O número de série do equipamento é desconhecido: a cópia de segurança não tem nome; "
                            "nada foi enviado."));
        return;
    }
    const QString folder = backupFolder_;
    const QString name = serial + QStringLiteral("_Backup_Configurações_")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
                         + QStringLiteral(".csv");
    const QString path = QDir(folder).filePath(name);
    QString why;
    // The backup is the 'C' table just read, written as it stands; if the write fails, nothing
    // goes to the device.
    if (!saveCsv(path, files_.table('C'), {}, &why)) {
        fail(
            QStringLiteral("A cópia de segurança não pôde ser gravada em '%1' (%2); nada foi enviado.").arg(path, why));
        return;
    }
    backupPath_ = path;
    Q_EMIT backupSaved(path);
    // The clear and the writes go only to the device just backed up, on
    // this very connection.
    boundSerial_ = session_.deviceSerial();
    boundConnection_ = session_.connectionId();
    // phase_ is set to Writing before submitting, because usable() and the log and progress
    // handlers act only in Writing.
    phase_ = Phase::Writing;
    const Submitted s = session_.submit(makeIntent(IntentKind::Import, ImportRequest{this},
                                                   QStringLiteral("Importação de configuração"),
                                                   QStringLiteral("importação de configuração")));
    // Any result other than Next or Queued means the session did not take the import, so the
    // device was not touched.
    if (s != Submitted::Next && s != Submitted::Queued)
        fail(QStringLiteral("A conexão caiu antes do início da importação; nada foi enviado."));
}

void ConfigImportJob::finished(int written, bool complete)
{
    if (phase_ != Phase::Writing)
        return;
    const int total = static_cast<int>(order_.size());
    // The reported count is clamped to the size of order_, so it can be used as an index split.
    written = std::clamp(written, 0, total);
    writeOk_ = complete && written == total;
    if (writeOk_) {
        summary_ = QStringLiteral("Importação de configuração concluída: %1 posições gravadas.").arg(total);
    } else {
        QStringList done, missing;
        for (int i = 0; i < total; ++i)
            (i < written ? done : missing) << positionName(order_[static_cast<std::size_t>(i)]);
        summary_ =
            QStringLiteral("Importação de configuração interrompida na posição %1. Gravadas: %2. Não gravadas: %3.")
                .arg(missing.isEmpty() ? QString() : missing.front(),
                     done.isEmpty() ? QStringLiteral("nenhuma") : done.join(QStringLiteral(", ")),
                     missing.join(QStringLiteral(", ")));
    }
    // The configuration tab shows what the device holds now.
    if (!writeOk_) {
        phase_ = Phase::Idle;
        // After a failure the configuration is still read again, but the phase is already Idle, so
        // that read's completion does not end the job a second time.
        files_.request('C');
        Q_EMIT ended(false, summary_);
        return;
    }
    phase_ = Phase::Reread;
    // When the reread is accepted, ended() is emitted later from transferFinished(). Otherwise the
    // job ends here with the result it already has.
    if (files_.request('C') != RecordFiles::Claim::Accepted) {
        phase_ = Phase::Idle;
        Q_EMIT ended(writeOk_, summary_);
    }
}

} // namespace qln
