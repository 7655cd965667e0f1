// Start-up beside an empty Qt window: qlnconsole and a main window with
// only a menu bar and a status bar (empty_main_window) are started in turn,
// N times each, alternating which goes first, under the same X display. Each
// start is timed from the exec to the moment its first window is mapped (the
// X server's MapNotify on the root window), and the medians and their ratio
// are printed.
//
//   bench_startup [--pairs N] [--display :D] [--console PATH] [-- console arguments]
//
// Without --display (and without DISPLAY) a private Xvfb is started. The
// console's arguments default to --demo; its data folder is a scratch one.
// --console times another build of qlnconsole (another commit's) instead.

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A private X server: Xvfb picks a free display and writes its number.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return false;
        }
        char buf[32] = {};
        std::size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0 || std::memchr(buf, '\n', got + static_cast<std::size_t>(n)))
                break;
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        const int number = std::atoi(buf);
        if (buf[0] < '0' || buf[0] > '9')
            return false;
        display = ":" + std::to_string(number);
        return true;
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Watches the root window for top-level windows being mapped.
class MapWatch {
public:
    explicit MapWatch(const std::string& display)
    {
        conn_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t c = xcb_change_window_attributes_checked(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(conn_, c)) {
            std::free(e);
            return;
        }
        ok_ = true;
    }
    ~MapWatch()
    {
        if (conn_)
            xcb_disconnect(conn_);
    }
    bool ok() const { return ok_; }
    // Events that arrived before a start belong to the one before.
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_))
            std::free(e);
    }
    // Waits for a top-level window (not a menu or a tooltip) to be mapped.
    bool waitForMap(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY
                                    && !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                std::free(e);
                if (mapped)
                    return true;
            }
            if (xcb_connection_has_error(conn_))
                return false;
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::max<qint64>(1, timeoutMs - t.elapsed())));
        }
        return false;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// Seconds from the exec of `argv` to its first window mapped; -1 on failure.
double timeStart(MapWatch& watch, const std::vector<std::string>& command)
{
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    watch.drain();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    const bool mapped = watch.waitForMap(30000);
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return mapped ? seconds : -1;
}

double loadAverage()
{
    double l = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1)
            l = -1;
        std::fclose(f);
    }
    return l;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int pairs = 15;
    std::string display;
    std::string consolePath = QLNCONSOLE_PATH;
    std::vector<std::string> consoleArgs;
    bool ownArgs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pairs" && i + 1 < argc) {
            pairs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--display" && i + 1 < argc) {
            display = argv[++i];
        } else if (a == "--console" && i + 1 < argc) {
            consolePath = argv[++i];
        } else if (a.rfind("--benchmark", 0) == 0) {
            // scripts/bench.sh hands every benchmark the same arguments.
        } else if (a == "--") {
            ownArgs = true;
            consoleArgs.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "uso: bench_startup [--pairs N] [--display :D] [--console PATH] [-- argumentos]\n");
            return 2;
        }
    }
    if (!ownArgs)
        consoleArgs = {"--demo"};

    Xvfb xvfb;
    if (display.empty() && std::getenv("DISPLAY"))
        display = std::getenv("DISPLAY");
    if (display.empty()) {
        if (!xvfb.start()) {
            std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
            return 1;
        }
        display = xvfb.display;
    }
    // Both programs see the same display, platform and scratch home.
    QTemporaryDir home;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
    MapWatch watch(display);
    if (!watch.ok()) {
        std::fprintf(stderr, "bench_startup: no X display at %s\n", display.c_str());
        return 1;
    }

    std::vector<std::string> console = {consolePath};
    console.insert(console.end(), consoleArgs.begin(), consoleArgs.end());
    const std::vector<std::string> empty = {EMPTY_WINDOW_PATH};

    // One start of each first, unmeasured: the caches of the disk and of the
    // fonts are warm for both alike.
    timeStart(watch, empty);
    timeStart(watch, console);

    std::vector<double> c, e, ratios;
    const double loadBefore = loadAverage();
    for (int i = 0; i < pairs; ++i) {
        double tc = 0, te = 0;
        if (i % 2 == 0) {
            te = timeStart(watch, empty);
            tc = timeStart(watch, console);
        } else {
            tc = timeStart(watch, console);
            te = timeStart(watch, empty);
        }
        if (tc < 0 || te < 0) {
            std::fprintf(stderr, "bench_startup: a window was never mapped (pair %d)\n", i + 1);
            return 1;
        }
        c.push_back(tc);
        e.push_back(te);
        ratios.push_back(tc / te);
        std::printf("pair %2d: qlnconsole %.3f s, empty window %.3f s, ratio %.2f\n", i + 1, tc, te, tc / te);
        std::fflush(stdout);
    }
    const double loadAfter = loadAverage();
    std::printf("\n%s", consolePath.c_str());
    for (const std::string& a : consoleArgs)
        std::printf(" %s", a.c_str());
    std::printf("\nmedian of %d alternating pairs on %s: qlnconsole %.3f s, empty window %.3f s\n", pairs,
                display.c_str(), median(c), median(e));
    std::printf("ratio of medians %.2f, median of ratios %.2f\n", median(c) / median(e), median(ratios));
    std::printf("load average %.2f before, %.2f after\n", loadBefore, loadAfter);
    return 0;
}
