// The wireless engine end to end against the simulated concentrator's
// wireless server, over loopback TCP and over a pseudo-terminal: the network
// is listed with the port byte of the line, and a lock reaches the server.
#include "session/e2e_fixture.h"
#include "wireless/wireless_network.h"

namespace qln::test {
namespace {

class WirelessE2E : public E2E {
protected:
    std::unique_ptr<WirelessNetwork> net;
    void connect(bool serial)
    {
        net.reset();
        core.reset();
        start({}, serial);
        net = std::make_unique<WirelessNetwork>(core->session(), core->models());
        net->install();
    }
};

TEST_F(WirelessE2E, NetworkListedAndLockedOverEitherLine)
{
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "tcp");
        connect(serial);
        ASSERT_TRUE(waitUntil([&] { return net->deviceList().rowCount() == 5; }, 30000));
        const QByteArray port = serial ? "03" : "02";
        EXPECT_GE(count("235C100001" + port), 1) << "identify names the line";
        EXPECT_GE(count("235C10030301" + port + "FF"), 1);
        EXPECT_TRUE(net->engine().requirementsText().isEmpty()) << "8.08, server 2.5, edit mode";
        EXPECT_EQ(net->engine().server().networkIdText, QStringLiteral("DAC0"));

        net->lockFrom(0x0100, 1);
        sim::WirelessServer& server = sim->responder().wireless();
        // One a second, the repeater itself last.
        ASSERT_TRUE(waitUntil([&] { return server.deviceAt(0x0100)->lock == 1; }, 30000));
        EXPECT_EQ(server.deviceAt(0x0101)->lock, 1);
        EXPECT_EQ(server.deviceAt(0x0102)->lock, 1);
        EXPECT_EQ(server.deviceAt(0x0001)->lock, 0);
        const int row = net->deviceList().rowOfMac(QStringLiteral("02:5A:3C:11:E0:05:00:01"));
        ASSERT_GE(row, 0);
        ASSERT_TRUE(waitUntil([&] { return net->deviceList().deviceAt(row).lock == 1; }, 30000))
            << "the next listing brings the lock back";
        core->disconnectLink();
    }
}

} // namespace
} // namespace qln::test
