#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qln {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stops = 0;

extern "C" void onStopSignal(int signalNumber)
{
    // The second request ends the program here, in the handler: the event
    // loop that should read the pipe may be the very thing that is stuck.
    if (g_stops > 0)
        ::_exit(128 + signalNumber);
    g_stops = 1;
    const int saved = errno;
    const char c = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

} // namespace

StopSignals* StopSignals::install()
{
    static StopSignals* instance = nullptr;
    if (instance)
        return instance;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    instance = new StopSignals;
    struct sigaction sa { };
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    return instance;
}

StopSignals::StopSignals() : QObject(QCoreApplication::instance())
{
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readPipe);
}

void StopSignals::readPipe()
{
    char c = 0;
    while (::read(g_pipe[0], &c, 1) == 1) {
        ++requests_;
        Q_EMIT stopRequested(c);
    }
}

} // namespace qln
