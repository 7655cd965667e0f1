// A second SIGINT or SIGTERM ends the program from the signal handler
// itself, with 128 + the signal's number, even when the event loop that
// should read the stop request never comes back (a child stuck in a loop of
// its own); the first one is only handed to the event loop.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Child {
    pid_t pid = -1;
    int ready = -1; // read end: one byte once the handlers are installed
};

// A child that installs the stop handlers and then never returns to an
// event loop: only the handler can end it.
Child stuckChild()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int argc = 1;
        char name[] = "stuck";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        if (!qln::StopSignals::install())
            ::_exit(99);
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &c, 1);
        for (;;)
            ::pause(); // the first signal wakes it; it goes back to sleep
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// The child's exit code, or -1 while it still runs after `ms`.
int exitCodeWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

class SecondStop : public ::testing::TestWithParam<int> { };

TEST_P(SecondStop, EndsAStuckProgramAtOnceWithTheShellsCode)
{
    const int sig = GetParam();
    Child c = stuckChild();
    ASSERT_GT(c.pid, 0);
    char b = 0;
    ASSERT_EQ(::read(c.ready, &b, 1), 1);
    ::close(c.ready);

    ::kill(c.pid, sig);
    EXPECT_EQ(exitCodeWithin(c.pid, 300), -1) << "the first request waits for the event loop";
    ::kill(c.pid, sig);
    const int code = exitCodeWithin(c.pid, 5000);
    if (code == -1) {
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, nullptr, 0);
    }
    EXPECT_EQ(code, 128 + sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondStop, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGINT ? "SIGINT_130" : "SIGTERM_143");
                         });

} // namespace
