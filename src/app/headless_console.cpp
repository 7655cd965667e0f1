/*
 * Mirrors a console core on text streams: the constructor connects the session, link, login,
 * certificate, nozzle-table and wireless signals to say() for "#" lines and showStatusMessage()
 * for "-" lines, each led by the local date and time. Failures that end the run (a failed or stuck
 * serial port, a connection given up, an unstored fuelling while endOnNotStored_) go through
 * finish(), and stop signals through stop() and stopNow(). Both of those set finished_, so
 * finished() is emitted at most once, from a zero-delay timer. logoffThenQuit() instead ends the
 * application itself from the login's answer.
 */
#include "app/headless_console.h"

#include "platform/stop_signals.h"
#include "session/nozzle_commands.h"
#include "session/procedures/certificate_login.h"
#include "session/procedures/user_request.h"
#include "wireless/wireless_network.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <csignal>

namespace qln {

HeadlessConsole::HeadlessConsole(ConsoleCore& core, QTextStream& out, QTextStream* err, QObject* parent)
    : QObject(parent), core_(core), out_(out), err_(err)
{
    Session& session = core_.session();
    Link& link = core_.link();
    connect(&session, &Session::statusMessage, this,
            [this](const QString& t) { showStatusMessage(nozzle::namingNozzle(core_.session().userInFlight(), t)); });
    connect(&link, &Link::statusMessage, this, [this](const QString& t) { showStatusMessage(t); });
    connect(&link, &Link::portLabelChanged, this, &HeadlessConsole::say);
    connect(&link, &Link::serialPortStuck, this, &HeadlessConsole::serialPortStuck);
    connect(&session, &Session::connectedChanged, this,
            [this](bool connected) { say(connected ? QStringLiteral("conectado") : QStringLiteral("desconectado")); });
    // The text goes to standard output through say and then to the error stream through finish,
    // with kExitConnectionFailed.
    connect(&session, &Session::serialPortFailed, this, [this] {
        const QString text = QStringLiteral("Problema ao se conectar a Porta Serial! Verifique se a porta é correta!");
        say(text);
        finish(kExitConnectionFailed, text);
    });
    connect(&link, &Link::connectionGivenUp, this, [this] {
        // The link's last failure is the reason when it has one; otherwise a generic message is
        // used.
        const QString why = core_.link().lastFailure();
        finish(kExitConnectionFailed, why.isEmpty() ? QStringLiteral("Falha de Conexão...") : why);
    });
    connect(&session, &Session::identified, this, &HeadlessConsole::identified);
    // The record stays on the device: a supervisor sees the run end and why.
    connect(&session, &Session::fuellingNotStored, this, [this](const QString& why) {
        // endOnNotStored_ starts true, so unless setEndOnNotStored(false) was called, the first
        // fuelling that is not stored ends the run.
        if (endOnNotStored_)
            finish(kExitFuellingNotStored, why);
    });

    CertificateLogin& login = session.certificateLogin();
    connect(&login, &CertificateLogin::loginAccepted, this, [this] { say(QStringLiteral("login aceito")); });
    connect(&login, &CertificateLogin::loginRefused, this, [this] { say(QStringLiteral("login recusado")); });
    connect(&login, &CertificateLogin::logoffAccepted, this, [this] { say(QStringLiteral("logoff executado")); });
    connect(&login, &CertificateLogin::logoffRefused, this, [this] { say(QStringLiteral("logoff recusado")); });
    connect(&login, &CertificateLogin::uploadRefused, this,
            [this] { say(QStringLiteral("certificado recusado pelo equipamento")); });
    connect(&session.userRequest(), &UserRequestProcedure::refusedReadOnly, this,
            [this](const QString& label) { say(QStringLiteral("recusado no modo consulta: ") + label); });
    // The identifier window's log lines and the cards the card loop reads.
    connect(&session.userRequest(), &UserRequestProcedure::identifierLog, this,
            [this](const QString& text, std::uint32_t) { say(QStringLiteral("identificadores: ") + text); });
    connect(&session, &Session::cardRead, this, [this](const QString& line) { say(line); });
    CertificateManager& certificates = core_.certificates();
    connect(&certificates, &CertificateManager::promptChanged, this, &HeadlessConsole::certificatePrompt);
    connect(&certificates, &CertificateManager::storedCopyWritten, this,
            [this](const QString& path) { say(QStringLiteral("certificado guardado em ") + path); });
    // The first cell change schedules nozzlesChanged on a zero-delay timer; further changes before
    // it runs are dropped, since it reads the whole table anyway.
    connect(&core_.models().nozzles, &NozzleTable::cellChanged, this, [this] {
        // One line per burst of changes (a status reply changes many cells).
        if (nozzleLinePending_)
            return;
        nozzleLinePending_ = true;
        QTimer::singleShot(0, this, &HeadlessConsole::nozzlesChanged);
    });
    // Parented to this console, so it is deleted with it; install() runs before its engine's
    // signals are connected.
    wireless_ = new WirelessNetwork(session, core_.models(), this);
    wireless_->install();
    connect(&wireless_->engine(), &MxrEngine::serverStatusChanged, this, &HeadlessConsole::wirelessChanged);
    connect(wireless_, &WirelessNetwork::refreshed, this, &HeadlessConsole::wirelessChanged);
    // When install() gives no object, stop() is never reached from a signal.
    if (StopSignals* stops = StopSignals::install())
        connect(stops, &StopSignals::stopRequested, this, &HeadlessConsole::stop);
}

void HeadlessConsole::stop(int signalNumber)
{
    // stopping_ makes a second signal during the logoff wait do nothing; finished_ makes a signal
    // after a failure do nothing.
    if (finished_ || stopping_)
        return;
    stopping_ = true;
    // Any signal number other than SIGINT is printed as SIGTERM.
    say(QStringLiteral("parada pedida (%1): encerrando")
            .arg(signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
    Session& session = core_.session();
    // The wait happens only when logoffThenQuit was called and the logoff can still be answered
    // (connected, certificate valid); an answer within kStopLogoffMs (5000 ms) calls
    // QCoreApplication::exit before stopNow runs.
    if (logoffWanted_ && session.connected() && session.certificateValid()) {
        // The logoff asked for is under way: its answer ends the run (see
        // logoffThenQuit), or the wait does.
        QTimer::singleShot(kStopLogoffMs, this, &HeadlessConsole::stopNow);
        return;
    }
    stopNow();
}

void HeadlessConsole::stopNow()
{
    if (finished_)
        return;
    // Set before the link is closed, so any finish() reached from here on returns early and the
    // exit code stays kExitStopped.
    finished_ = true;
    // The request under way is abandoned; the link closes in order.
    core_.disconnectLink();
    if (err_)
        *err_ << "qlnconsole: parado a pedido; nada ficou pela metade" << Qt::endl;
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(kExitStopped); });
}

QString HeadlessConsole::wirelessLine() const
{
    // Empty parts are skipped: with only a window state "X" and 3 devices listed the line is "rede
    // wireless: X, 3 dispositivos".
    const ServerStatus& s = wireless_->engine().server();
    QStringList parts;
    for (const QString& p : {s.windowStateText, s.networkIdText, s.frequencyText}) {
        if (!p.isEmpty())
            parts << p;
    }
    return QStringLiteral("rede wireless: %1, %2 dispositivos")
        .arg(parts.join(QLatin1Char(' ')))
        .arg(wireless_->deviceList().rowCount());
}

void HeadlessConsole::wirelessChanged()
{
    const QString line = wirelessLine();
    // Nothing is said before the server reports a window state, nor when the line equals the last
    // one said.
    if (line == lastWirelessLine_ || wireless_->engine().server().windowStateText.isEmpty())
        return;
    lastWirelessLine_ = line;
    say(line);
}

QString HeadlessConsole::nozzleLine(const NozzleTable& table)
{
    // `last` is the highest nozzle whose status is neither 0 nor 'N'. Nozzles after it are left
    // out, and within the range a 0 status shows as '-': statuses L, 0, N, A, N for nozzles 1 to 5
    // give "L-NA".
    int last = 0;
    for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
        const char c = table.cell(n).statusChar;
        if (c != 0 && c != 'N')
            last = n;
    }
    QString line;
    for (int n = 1; n <= last; ++n) {
        const char c = table.cell(n).statusChar;
        line += c == 0 ? QLatin1Char('-') : QLatin1Char(c);
    }
    return line;
}

void HeadlessConsole::nozzlesChanged()
{
    // Cleared before the table is read, so a change made while this line is said schedules a new
    // one.
    nozzleLinePending_ = false;
    const QString line = nozzleLine(core_.models().nozzles);
    if (line == lastNozzleLine_)
        return;
    lastNozzleLine_ = line;
    say(QStringLiteral("bicos: ") + line);
}

void HeadlessConsole::say(const QString& text)
{
    // say and showStatusMessage differ only in the separator ("#" or "-"); the time is local, in
    // ISO form without a zone.
    out_ << QDateTime::currentDateTime().toString(Qt::ISODate) << " # " << text << Qt::endl;
}

void HeadlessConsole::showStatusMessage(const QString& text)
{
    out_ << QDateTime::currentDateTime().toString(Qt::ISODate) << " - " << text << Qt::endl;
}

void HeadlessConsole::certificatePrompt()
{
    const CertificateManager::Prompt& p = core_.certificates().prompt();
    // Nothing is said while the prompt is hidden; a locked device is named with its certificate
    // code.
    if (!p.shown)
        return;
    if (p.lockedShown)
        say(QStringLiteral("equipamento travado para o certificado digital de código ") + p.lockedCode);
    else
        say(QStringLiteral("equipamento sem certificado digital"));
}

void HeadlessConsole::logoffThenQuit()
{
    // logoffWanted_ tells stop() to wait for the answer. These handlers exit the event loop with 0
    // or 1 directly, apart from finished() and its exit codes.
    logoffWanted_ = true;
    CertificateLogin& login = core_.session().certificateLogin();
    connect(&login, &CertificateLogin::logoffAccepted, this, [] { QCoreApplication::exit(0); });
    connect(&login, &CertificateLogin::logoffRefused, this, [] { QCoreApplication::exit(1); });
    connect(&core_.link(), &Link::connectionGivenUp, this, [] { QCoreApplication::exit(1); });
    connect(&core_.session(), &Session::serialPortFailed, this, [] { QCoreApplication::exit(1); });
    core_.certificates().logoff(true);
}

void HeadlessConsole::finish(int exitCode, const QString& reason)
{
    if (finished_)
        return;
    finished_ = true;
    // A fuelling not stored prints its reason alone; every other reason gets "conexão abandonada:
    // ". simplified() keeps the reason on one line.
    if (err_)
        *err_ << "qlnconsole: " << (exitCode == kExitFuellingNotStored ? "" : "conexão abandonada: ")
              << reason.simplified() << Qt::endl;
    // After the signal that told it has run its course.
    QTimer::singleShot(0, this, [this, exitCode] { Q_EMIT finished(exitCode); });
}

void HeadlessConsole::serialPortStuck(const QString& text)
{
    // The text is printed on standard output too, then the run ends with kExitPortStuck.
    say(text.simplified());
    finish(kExitPortStuck, text);
}

void HeadlessConsole::identified(const Identification& id, bool newDevice)
{
    // Only a device seen for the first time is announced.
    if (newDevice)
        say(QStringLiteral("equipamento %1, firmware %2").arg(id.serialNumber, id.firmwareText));
}

} // namespace qln
