// The session against the simulated concentrator: a real link, real timers.
#include "e2e_fixture.h"

using namespace qln;
using namespace qln::test;

// The simulated station reports firmware 808, and the link comes up once. A second identification
// request ("12") shows the cycle has gone round and restarted.
TEST_F(E2E, PollsOverTcpAndFollowsTheStation)
{
    start();
    ASSERT_TRUE(polling());
    EXPECT_EQ(core->session().firmwareNumber(), 808);
    EXPECT_EQ(ui.linkUps, 1);
    ASSERT_TRUE(waitRequests("12", 2)) << "the cycle goes round";
    EXPECT_GT(count("01"), 1);
    EXPECT_GT(count("28"), 1);
    // The station's state shows in the next status poll.
    sim->station().nozzle(3).status = 'B';
    ASSERT_TRUE(waitUntil([&] { return core->models().nozzles.cell(3).displayState == kBlocked; }));
    // Any message containing "Erro" fails the test, and the failure output lists every message
    // joined by '|'.
    EXPECT_TRUE(messages.texts.filter(QStringLiteral("Erro")).isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(E2E, PollsOverAPseudoTerminal)
{
    // This case checks that the serial port is open after polling starts.
    start({}, true);
    ASSERT_TRUE(polling());
    ASSERT_TRUE(waitRequests("12", 2));
    EXPECT_TRUE(core->hw().serialOpen);
    EXPECT_TRUE(messages.texts.filter(QStringLiteral("Erro")).isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(E2E, RecoversFromEveryInjectedFault)
{
    struct Case {
        const char* what;
        sim::Faults faults;
    };
    const Case cases[] = {
        {"dropped requests", {.dropEvery = 4}},
        {"corrupted checksums", {.corruptEvery = 3}},
        {"split replies", {.split = true}},
        {"closed connections", {.closeAfter = 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The seen commands and the messages are cleared for each case, so counts and texts left
        // over from the previous fault cannot satisfy this one.
        seen.clear();
        messages.texts.clear();
        sim::Options o;
        o.faults = c.faults;
        start(o);
        // Faults slow the start down, so the bounds here are longer than the defaults.
        ASSERT_TRUE(polling(20000));
        // Several full cycles get through whatever the fault.
        ASSERT_TRUE(waitRequests("12", 3, 30000));
        ASSERT_TRUE(waitRequests("25", 2, 30000));
        // Only the closing fault forces a new connection, so only that case checks that the
        // simulator counted at least two.
        if (c.faults.closeAfter) {
            EXPECT_GE(sim->counters().connections, 2) << "the session reconnected";
        }
        // Resetting both the core and the simulator makes the next case start from a fresh
        // connection.
        core.reset();
        sim.reset();
    }
}

TEST_F(E2E, SilentDeviceOverTcpIsReconnected)
{
    start();
    ASSERT_TRUE(polling());
    sim::Faults f;
    f.silent = true;
    sim->setFaults(f);
    // The session must notice the silence and report the device as not responding before the fault
    // is lifted.
    ASSERT_TRUE(waitUntil([&] { return messages.texts.filter(QStringLiteral("não respondeu")).size() > 0; }, 10000));
    // The connection count is taken before the fault is cleared, so a later increase proves a new
    // connection was made.
    const int connections = sim->counters().connections;
    sim->setFaults({});
    ASSERT_TRUE(waitUntil([&] { return sim->counters().connections > connections; }, 20000));
    ASSERT_TRUE(waitRequests("01", 2, 20000)) << "polling again after the reconnect";
}
