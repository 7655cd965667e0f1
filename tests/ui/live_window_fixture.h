#pragma once
// The window fixture connected to the simulated concentrator over loopback
// TCP, on the real clock and timers.

#include "sim/simulator.h"
#include "support/test_util.h"
#include "window_fixture.h"

#include <QList>

namespace qln::test {

struct LiveWindowFixture : WindowFixture {
    std::unique_ptr<SteadyClock> steady;
    std::unique_ptr<sim::Simulator> sim;
    QList<QByteArray> seen; // every request the station read

    // Connects to a new simulated station; true once polling with a
    // certificate (the menus in their connected-with-certificate state).
    bool openLive(const sim::Options& options = {}, int waitIntervalMs = 10)
    {
        sim = std::make_unique<sim::Simulator>(options);
        seen.clear();
        QObject::connect(sim.get(), &sim::Simulator::requestSeen, [this](const QByteArray& p) { seen << p; });
        const quint16 port = sim->listenTcp(0);
        steady = std::make_unique<SteadyClock>();
        if (port == 0 || !openOn(*steady))
            return false;
        core->setLoopbackOnly(true);
        core->connectTcp(QStringLiteral("127.0.0.1"), static_cast<int>(port));
        core->session().setWaitInterval(waitIntervalMs);
        return waitUntil([&] { return win->menuState() == MainWindow::MenuState::ConnectedCertificate; }, 30000);
    }

    int requestsSeen(const QByteArray& payload) const
    {
        int n = 0;
        for (const QByteArray& p : seen)
            n += p == payload ? 1 : 0;
        return n;
    }

    void close() override
    {
        if (core)
            core->disconnectLink();
        WindowFixture::close();
        steady.reset();
        sim.reset();
    }
};

} // namespace qln::test
