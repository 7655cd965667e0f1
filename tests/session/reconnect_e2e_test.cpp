// A blip is not the end of the session: the simulated concentrator restarts
// over TCP, or its serial device path disappears and comes back, while the
// console reads fuellings. The console reconnects by itself, says so, and
// every fuelling reaches the list exactly once.
#include "e2e_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using namespace qln;
using namespace qln::test;

namespace {

class ReconnectE2E : public E2E {
protected:
    int first = 0;
    int added = 0;

    void holdStill(int ms)
    {
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    bool prepareStation()
    {
        sim::Station& st = sim->station();
        if (!st.loadJson(R"({"records": {"clear": true}})").isEmpty())
            return false;
        return true;
    }

    void addFuellings(int n)
    {
        const int f = sim->station().addFuellings(n);
        if (added == 0)
            first = f;
        added += n;
    }

    ::testing::AssertionResult everyRecordOnce() const
    {
        std::map<int, int> times;
        for (const LiveFuelling& f : fuellings.rows())
            ++times[f.recordNumber];
        QStringList wrong;
        for (int i = 0; i < added; ++i) {
            const int number = (first + i) % sim::Station::kRecordNumbers;
            const int t = times.count(number) ? times.at(number) : 0;
            if (t != 1)
                wrong << QStringLiteral("%1 read %2 times").arg(number).arg(t);
            times.erase(number);
        }
        for (const auto& [number, t] : times)
            wrong << QStringLiteral("%1 is no waiting record (read %2 times)").arg(number).arg(t);
        if (wrong.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong.join(QStringLiteral(", ")).toStdString();
    }

    bool saidReconnecting() const
    {
        return std::any_of(messages.texts.cbegin(), messages.texts.cend(),
                           [](const QString& t) { return t.startsWith(QStringLiteral("reconectando em ")); });
    }
};

} // namespace

TEST_F(ReconnectE2E, ADeviceRestartingOverTcpIsReconnectedAndNoFuellingIsLostOrDoubled)
{
    sim::Options o;
    o.living = false;
    start(o);
    ASSERT_TRUE(prepareStation());
    sim::Station& st = sim->station();
    addFuellings(12);
    fuellings.setReadingEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return st.unreadFuellings("05") == 0; }, 60000));

    // The device restarts: gone for 3 s, with fuellings made meanwhile.
    const quint16 port = sim->tcpPort();
    int liveChanges = 0;
    QObject::connect(&core->session(), &Session::liveChanged, [&](bool live) { liveChanges += live ? 0 : 1; });
    sim->stopTcp();
    addFuellings(12);
    holdStill(3000);
    EXPECT_FALSE(core->session().connected()) << "no window may take the device for live";
    EXPECT_EQ(liveChanges, 1) << "the link state changed once";
    ASSERT_EQ(sim->listenTcp(port), port);

    ASSERT_TRUE(waitUntil([&] { return st.unreadFuellings("05") == 0; }, 60000));
    ASSERT_TRUE(waitRequests("02", 2, 20000));
    EXPECT_TRUE(everyRecordOnce());
    EXPECT_TRUE(saidReconnecting()) << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(core->session().connected());
    EXPECT_GE(sim->counters().connections, 2);
}

TEST_F(ReconnectE2E, ASerialDevicePathThatVanishesAndComesBackIsFoundAgain)
{
    // The console opens the device by a path of its own (as a udev link of a
    // USB adapter), which goes away with the adapter and comes back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyQLN"));
    sim::Options o;
    o.living = false;
    sim = std::make_unique<sim::Simulator>(o);
    QObject::connect(sim.get(), &sim::Simulator::requestSeen, [this](const QByteArray& p) { seen << p; });
    QString pty = sim->openPty();
    ASSERT_FALSE(pty.isEmpty());
    ASSERT_TRUE(QFile::link(pty, link));
    core = std::make_unique<ConsoleCore>(clock);
    core->setLoopbackOnly(true);
    Session& s = core->session();
    s.setFuellingSink(&fuellings);
    messages.listen(s);
    messages.listen(core->link());
    core->hw().setLogFlag(ComHw::kManualPort, true);
    core->connectSerial(link, true);
    s.setWaitInterval(10);
    ASSERT_TRUE(prepareStation());
    sim::Station& st = sim->station();
    addFuellings(3);
    fuellings.setReadingEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return st.unreadFuellings("01") == 0; }, 60000));

    // Unplugged: the terminal closes and the path goes; 3 s later a new
    // terminal answers under the same path.
    sim->closePty();
    QFile::remove(link);
    addFuellings(3);
    holdStill(3000);
    EXPECT_FALSE(s.connected());
    EXPECT_TRUE(saidReconnecting()) << messages.texts.join(QLatin1Char('|')).toStdString();
    pty = sim->openPty();
    ASSERT_FALSE(pty.isEmpty());
    ASSERT_TRUE(QFile::link(pty, link));

    ASSERT_TRUE(waitUntil([&] { return st.unreadFuellings("01") == 0; }, 60000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitRequests("02", 2, 20000));
    EXPECT_TRUE(everyRecordOnce());
    EXPECT_TRUE(s.connected());
}

TEST_F(ReconnectE2E, NotificationsAfterAReplyAreAcknowledged)
{
    // A wireless notification that follows a reply in the same write is
    // parsed before the next request empties the receive area.
    sim::Options o;
    o.living = false;
    o.faults.notifyEvery = 3;
    o.faults.notifyAfter = true;
    start(o);
    ASSERT_TRUE(prepareStation());
    addFuellings(30);
    fuellings.setReadingEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return sim->station().unreadFuellings("05") == 0; }, 60000));
    const sim::Counters& c = sim->counters();
    EXPECT_GT(c.notificationsSent, 10);
    EXPECT_TRUE(waitUntil([&] { return c.acknowledgementsSeen == c.notificationsSent; }, 5000))
        << c.acknowledgementsSeen << " of " << c.notificationsSent;
    EXPECT_TRUE(everyRecordOnce());
}
