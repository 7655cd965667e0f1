/*
 * Runs one command-line firmware upgrade from file to acknowledged end. start() reads and vets the
 * boot file, then arms a deadline while the session identifies the device. identified() checks the
 * bootloader gate, loads the image into the FirmwareTransfer, and then starts either at once or,
 * for a tagged file, after the wireless server's version is known. tryStart() stops both timers
 * and asks the transfer to begin; from then on the transfer's progress, resend, message and
 * finished signals become lines on the error stream. Every outcome passes through finish(), and
 * the loaded_, started_ and over_ flags keep the steps in order whenever session signals arrive.
 */
#include "firmware/upgrade_command.h"

#include "session/console_core.h"

#include <QFile>
#include <QFileInfo>

namespace qln {

namespace {
// How long a tagged file waits for the wireless server's version.
constexpr int kServerWaitMs = 20000;
// At most one progress line this often (and at every tenth).
constexpr int kLineEveryMs = 1000;
} // namespace

UpgradeCommand::UpgradeCommand(ConsoleCore& core, FirmwareTransfer& transfer, QString path, QTextStream& err,
                               std::function<int()> serverVersion, int startTimeoutMs, QObject* parent)
    : QObject(parent), core_(core), transfer_(transfer), path_(std::move(path)), err_(err),
      serverVersion_(std::move(serverVersion))
{
    // The deadline runs from a good file in start() until tryStart() or finish() stops it, so it
    // covers both connecting and identification but never the transfer itself.
    deadline_.setSingleShot(true);
    deadline_.setInterval(startTimeoutMs);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { finish(kNoDevice, QStringLiteral("o concentrador não respondeu a tempo")); });
    // When no server version arrives in time, the transfer goes ahead with a warning instead of
    // failing the command.
    serverWait_.setSingleShot(true);
    serverWait_.setInterval(kServerWaitMs);
    connect(&serverWait_, &QTimer::timeout, this, [this] {
        err_ << "qlnconsole: versão do servidor wireless desconhecida; enviando assim mesmo" << Qt::endl;
        tryStart();
    });

    Session& s = core_.session();
    connect(&s, &Session::identified, this, [this] { identified(); });
    connect(&s, &Session::stateChanged, this, [this] {
        // A load held by serverWait_ starts on the first state change that finds a nonzero server
        // version for a transfer bound to the server; repeated changes are harmless because
        // tryStart() returns once started_ is set.
        if (loaded_ && !started_ && transfer_.toServer() && serverVersion_ && serverVersion_() != 0)
            tryStart();
    });
    connect(&s, &Session::connectedChanged, this, [this](bool up) {
        // A drop before the start ends the command only when the session has stopped wanting a
        // connection; otherwise a reconnection may still follow, and the running deadline bounds
        // the wait.
        if (!up && !started_ && !core_.session().sessionWanted())
            finish(kNoDevice, QStringLiteral("a conexão foi abandonada"));
    });
    connect(&transfer_, &FirmwareTransfer::progress, this, &UpgradeCommand::progress);
    connect(&transfer_, &FirmwareTransfer::resendsChanged, this, [this](int n) {
        // A count of zero is a reset, not a resend, so it is not reported.
        if (n > 0)
            err_ << "qlnconsole: reenvio " << n << Qt::endl;
    });
    connect(&transfer_, &FirmwareTransfer::message, this, [this](const QString& text, quint32 rgb) {
        // Only messages in rgb::kRed reach the stream, flattened onto one line by turning each
        // CRLF into a space.
        if (rgb == rgb::kRed)
            err_ << "qlnconsole: " << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) << Qt::endl;
    });
    // Answering no means a failed transfer is never retried from here; the exit code reports it
    // instead.
    connect(&transfer_, &FirmwareTransfer::failureAsked, this, [this] { transfer_.answerFailure(false); });
    connect(&transfer_, &FirmwareTransfer::finished, this, [this](bool ok) {
        if (ok)
            finish(kDone, QStringLiteral("firmware enviado; o equipamento confirmou o fim (%1 s)")
                              .arg(static_cast<double>(clock_.elapsed()) / 1000.0, 0, 'f', 1));
        else
            finish(kFailed, QStringLiteral("o firmware não foi enviado"));
    });
}

void UpgradeCommand::start()
{
    QFile f(path_);
    // Failures are reported through a zero-delay timer, so done() is emitted only after start()
    // has returned and the caller is waiting in the event loop.
    if (!f.open(QIODevice::ReadOnly)) {
        // Said once the event loop runs, so that the caller's exit follows.
        QTimer::singleShot(
            0, this, [this, why = f.errorString()] { finish(kBadFile, QStringLiteral("%1: %2").arg(path_, why)); });
        return;
    }
    file_ = f.readAll();
    const BootScanResult scan = readTaggedBootFile(file_, transfer_.bootKey());
    // A bracket file is also refused when its header reads as kind 0.
    if (scan.kind == BootScan::Unusable || (scan.kind == BootScan::Bracket && readBracketHeader(file_).kind == 0)) {
        const QString why =
            scan.fault >= BootScanResult::Fault::Length ? QStringLiteral(" ") + bootScanFaultText(scan) : QString();
        QTimer::singleShot(
            0, this, [this, why] { finish(kBadFile, path_ + QStringLiteral(": ") + boot_text::incompatible() + why); });
        return;
    }
    err_ << "qlnconsole: arquivo de boot " << QFileInfo(path_).fileName() << " (" << file_.size()
         << " bytes); aguardando o concentrador" << Qt::endl;
    deadline_.start();
}

void UpgradeCommand::identified()
{
    // An identification that comes after the load, after the end, or before start() has read a
    // file is ignored, so a reconnection never loads the image twice.
    if (loaded_ || over_ || file_.isEmpty())
        return;
    const Identification& id = core_.models().device.identification();
    if (!core_.session().appBootloaderAllowed()) {
        finish(kBadFile, QString(boot_text::gate()).simplified());
        return;
    }
    const BootLoad l = transfer_.load(file_, QFileInfo(path_).fileName(), id.bootVersion, id.firmwareText);
    if (!l.ok) {
        finish(kBadFile, QString(l.message).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return;
    }
    loaded_ = true;
    if (l.tagged)
        err_ << "qlnconsole: " << l.info.targetText() << ", versão " << l.info.firmwareText() << ", "
             << l.info.fileLength << " bytes" << Qt::endl;
    else
        err_ << "qlnconsole: firmware " << l.bracket.firmwareVersion << " sobre " << id.firmwareText
             << (l.downgrade ? " (downgrade)" : "") << ", " << l.shownLength << " bytes" << Qt::endl;
    // A tagged file waits up to kServerWaitMs while the version reads 0; without a serverVersion_
    // callback it starts at once.
    if (l.tagged && serverVersion_ && serverVersion_() == 0) {
        serverWait_.start();
        return;
    }
    tryStart();
}

void UpgradeCommand::tryStart()
{
    // Only the first call does anything. Stopping deadline_ here keeps a long transfer from being
    // cut off by the start timeout, and clock_ starts so that the time and the estimates count
    // only the transfer.
    if (started_ || over_)
        return;
    started_ = true;
    serverWait_.stop();
    deadline_.stop();
    clock_.start();
    transfer_.requestStart();
}

void UpgradeCommand::progress(qint64 done, qint64 total, int percent)
{
    if (percent == lastPercent_)
        return;
    // A line is printed when the tens digit changes, when kLineEveryMs has passed since the last
    // line, or at 100%. For example, after 37, 40 prints at once, while 38 within a second is
    // skipped. On the first call lastPercent_ is -1 and lastLine_ is invalid, so that call always
    // prints.
    const bool tenth = percent / 10 != lastPercent_ / 10;
    if (!tenth && lastLine_.isValid() && lastLine_.elapsed() < kLineEveryMs && percent != 100)
        return;
    lastPercent_ = percent;
    lastLine_.start();
    QString left;
    const qint64 ms = clock_.isValid() ? clock_.elapsed() : 0;
    if (done > 0 && done < total && ms > 0)
        left = QStringLiteral(", faltam %1 s").arg((total - done) * ms / done / 1000);
    err_ << "qlnconsole: " << done << "/" << total << " bytes (" << percent << "%" << left << ")" << Qt::endl;
}

void UpgradeCommand::finish(int code, const QString& text)
{
    // The over_ guard makes sure done() is emitted exactly once, whichever timer or signal reaches
    // this point first.
    if (over_)
        return;
    over_ = true;
    deadline_.stop();
    serverWait_.stop();
    if (!text.isEmpty())
        err_ << "qlnconsole: " << text << Qt::endl;
    Q_EMIT done(code);
}

} // namespace qln
