/*
 * Runs ConsoleCore against sim::Simulator over loopback TCP or a pseudo-terminal on the steady
 * clock, and records what both ends saw. start() builds the simulator and hooks its requestSeen
 * signal into seen. It then builds the core and attaches the fuelling sink, the status-message
 * listener and RecordingUi to the session. It connects last, so no early signal is missed. The
 * helpers poll those recorders through waitUntil, while submit and ask feed requests into the
 * session as the console does.
 */
#pragma once
// The console's core connected to the project's simulated concentrator over
// real loopback TCP or a pseudo-terminal, on the real clock and timers.

#include "records/live_fuellings.h"
#include "session/console_core.h"
#include "session/procedures/certificate_login.h"
#include "session/procedures/pointers.h"
#include "session/procedures/position_write.h"
#include "session_harness.h"
#include "sim/simulator.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace qln::test {

// What the session's signals told.
struct RecordingUi {
    QStringList configLog;
    QString readPointer, writePointer;
    // linkUps counts only signals reporting the link up; drops add nothing.
    int linkUps = 0, logins = 0, logoffs = 0, serialFailures = 0;
    void attach(Session& s)
    {
        QObject::connect(&s, &Session::connectedChanged, [this](bool up) { linkUps += up ? 1 : 0; });
        QObject::connect(&s.positionWrite(), &PositionWrite::configurationLog,
                         [this](const QString& t) { configLog << t; });
        QObject::connect(&s.pointers(), &PointerProcedure::pointersRead, [this](const QString& r, const QString& w) {
            readPointer = r;
            writePointer = w;
        });
        QObject::connect(&s.certificateLogin(), &CertificateLogin::loginAccepted, [this] { ++logins; });
        QObject::connect(&s.certificateLogin(), &CertificateLogin::logoffAccepted, [this] { ++logoffs; });
        QObject::connect(&s, &Session::serialPortFailed, [this] { ++serialFailures; });
    }
};

using StatusMessages = Messages;

class E2E : public ::testing::Test {
protected:
    SteadyClock clock;
    LiveFuellings fuellings; // outlives the session that fills it
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<ConsoleCore> core;
    StatusMessages messages;
    RecordingUi ui;
    QList<QByteArray> seen; // every request the simulator read

    // A failed ASSERT here leaves only start(), so callers check HasFatalFailure before using sim
    // or core. listenTcp(0) lets the system choose the port, and a returned 0 fails the test.
    void start(const sim::Options& options = {}, bool serial = false)
    {
        sim = std::make_unique<sim::Simulator>(options);
        QObject::connect(sim.get(), &sim::Simulator::requestSeen, [this](const QByteArray& p) { seen << p; });
        core = std::make_unique<ConsoleCore>(clock);
        core->setLoopbackOnly(true);
        Session& s = core->session();
        s.setFuellingSink(&fuellings);
        messages.listen(s);
        messages.listen(core->link());
        ui.attach(s);
        if (serial) {
            const QString path = sim->openPty();
            ASSERT_FALSE(path.isEmpty());
            core->connectSerial(path, false);
        } else {
            const quint16 port = sim->listenTcp(0);
            ASSERT_NE(port, 0);
            core->connectTcp(QStringLiteral("127.0.0.1"), port);
        }
        s.setWaitInterval(10);
    }
    bool polling(int timeoutMs = 15000)
    {
        // True once the first nozzle cell holds a nonzero status character.
        return waitUntil([this] { return core->models().nozzles.cell(1).statusChar != 0; }, timeoutMs);
    }
    int count(const QByteArray& payloadPrefix) const
    {
        // Counts every request recorded since start() whose payload begins with the prefix.
        int n = 0;
        for (const QByteArray& p : seen)
            n += p.startsWith(payloadPrefix) ? 1 : 0;
        return n;
    }
    // Waits until `n` more requests starting with `prefix` reached the device.
    bool waitRequests(const QByteArray& prefix, int n, int timeoutMs = 15000)
    {
        // The target is fixed from the current count, so requests already seen do not count toward
        // n.
        const int target = count(prefix) + n;
        return waitUntil([&] { return count(prefix) >= target; }, timeoutMs);
    }
    bool waitMessage(const QString& text, int timeoutMs = 10000)
    {
        return waitUntil([&] { return messages.has(text); }, timeoutMs);
    }
    void submit(std::uint8_t code, const QByteArray& args, const QString& label)
    {
        UserRequest u;
        u.code = code;
        u.args = args;
        u.argLength = static_cast<int>(args.size());
        u.label = label;
        core->session().submit(u, QStringLiteral("teste"));
    }
    // Any other kind of request, as a window or job submits it; its end
    // lands in `ends` when given.
    Submitted ask(IntentKind kind, IntentArgs args = {}, std::vector<IntentResult>* ends = nullptr)
    {
        // The completion captures the pointer, so a given vector must outlive the intent.
        return core->session().submit(makeIntent(kind, std::move(args), QStringLiteral("teste"),
                                                 QStringLiteral("teste"), [ends](const IntentResult& r) {
                                                     if (ends)
                                                         ends->push_back(r);
                                                 }));
    }
};

} // namespace qln::test
