#include "session/console_core.h"

namespace qln {

ConsoleCore::ConsoleCore(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), link_(hw_, clock), session_(hw_, link_, clock, models_), certificates_(session_),
      log_(hw_), serialLink_(link_, serialDriver_, ports_)
{
    serialLink_.reset();
    // A console without its connection dialog (the command line) keeps
    // trying until its job's own time limit or for ever; the dialog lets
    // the operator's first connection end after its attempts.
    link_.setKeepTrying(true);
    hw_.setTrafficSink(&log_);
    session_.setTrafficLog(&log_);
    link_.attachInitialSocket();

    // One single-shot timer, armed to the session's next deadline; replies
    // and socket events step the session directly.
    sessionTimer_.setTimerType(Qt::PreciseTimer);
    sessionTimer_.setSingleShot(true);
    connect(&sessionTimer_, &QTimer::timeout, this, [this] {
        ++wakeUps_;
        sessionTick();
    });
    connect(&session_, &Session::wakeWanted, this, &ConsoleCore::arm);
    connect(&link_, &Link::activity, this, [this] { arm(0); });
}

void ConsoleCore::arm(int ms)
{
    if (!timersEnabled_)
        return;
    if (ms < 0) {
        sessionTimer_.stop();
        return;
    }
    // Every request names the session's next deadline as it is now: the
    // timer is simply armed again.
    sessionTimer_.start(ms);
}

ConsoleCore::~ConsoleCore()
{
    hw_.setTrafficSink(nullptr);
}

void ConsoleCore::setTimersEnabled(bool on)
{
    timersEnabled_ = on;
    if (on)
        arm(0);
    else
        sessionTimer_.stop();
}

void ConsoleCore::sessionTick()
{
    if (hw_.deviceMode == DeviceMode::Concentrator)
        session_.step();
    else
        arm(100); // nothing to drive in another device mode; look again later
}

void ConsoleCore::prepareConnection(Transport transport)
{
    if (hw_.isLinkUp() || session_.state() != sm::kIdle)
        session_.disconnect();
    hw_.transport = transport;
    hw_.deviceMode = DeviceMode::Concentrator;
}

void ConsoleCore::connectTcp(const QString& host, int port)
{
    prepareConnection(Transport::Tcp);
    hw_.deviceMode = DeviceMode::Concentrator;
    hw_.hostAddress = host;
    hw_.tcpPort = port;
    session_.setManualSerial(false);
    session_.startConnection();
}

void ConsoleCore::connectSerial(const QString& port, bool byHand)
{
    prepareConnection(Transport::Serial);
    ports_.setExtraPorts(port.startsWith(QLatin1Char('/')) ? QStringList{port} : QStringList{});
    serialLink_.listPorts();
    if (!port.isEmpty() && !hw_.portNames.contains(port)) {
        // A name the system list does not show is still tried, by its path.
        ports_.setExtraPorts({serialDevicePath(port)});
        serialLink_.listPorts();
    }
    hw_.portIndex = std::max(
        0, static_cast<int>(hw_.portNames.indexOf(
               port.startsWith(QLatin1Char('/')) || hw_.portNames.contains(port) ? port : serialDevicePath(port))));
    session_.setManualSerial(byHand);
    session_.setWaitInterval(50);
    session_.startConnection();
}

void ConsoleCore::disconnectLink()
{
    session_.disconnect();
}

} // namespace qln
