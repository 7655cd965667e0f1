#pragma once
// The wireless engine on a scripted concentrator and the test clock: the
// engine's tunnel commands are captured, and the test answers them with
// tunnel replies of its own, delivered through the reply parser as a
// concentrator delivers them.

#include "session/session_harness.h"
#include "wireless/mxr_engine.h"
#include "wireless/wireless_network.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <memory>

namespace qln::test {

// A server message as the concentrator wraps it: "1B5F", source 0x11, kind,
// command, length, data, checksum, in hexadecimal.
inline QByteArray tunnelReply(int kind, int command, const QByteArray& data)
{
    QByteArray msg;
    msg += static_cast<char>(0x11);
    msg += static_cast<char>(kind);
    msg += static_cast<char>(command);
    msg += static_cast<char>(data.size());
    msg += data;
    std::uint8_t sum = 0;
    for (char c : msg)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    msg += static_cast<char>(sum);
    return "1B5F" + msg.toHex().toUpper();
}

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b += static_cast<char>(v);
    return b;
}

// A socket record: index, kind, signal, address, parent, MAC tail, version,
// pump, wireless slots, lock (32 bytes, four nozzle versions, a detector).
inline QByteArray socketRecord(int index, int kind, int signal, int address, int parent, int macTail,
                               int version = 0x17, int pump = 0, int wirelessSlots = 0, int lock = 0,
                               int detector = 0x12)
{
    QByteArray r = bytes({index, kind, signal, address >> 8, address & 0xFF, parent >> 8, parent & 0xFF, 0x02, 0x5A,
                          0x3C, 0x11, 0xE0, 0x00, 0x00, macTail, version, pump});
    for (int n = 0; n < 4; ++n)
        r += static_cast<char>((wirelessSlots >> n) & 1);
    r += bytes({4, 0x21, 0x22, 0, 0, 3, detector, 0, 0, 0, lock});
    return r;
}

class EngineFixture : public ::testing::Test {
protected:
    SessionHarness h;
    std::unique_ptr<WirelessNetwork> net;
    MxrEngine* engine = nullptr;

    void SetUp() override
    {
        net = std::make_unique<WirelessNetwork>(h.session, h.models);
        net->install();
        engine = &net->engine();
        // The test answers every wireless command itself.
        h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
            if (r.startsWith("235C") || r == "1B5F")
                return QByteArray();
            return std::nullopt;
        };
        engine->requestRun();
    }

    int step() { return engine->step(); }
    void answer(int kind, int command, const QByteArray& data)
    {
        h.deliver(replyFrame(tunnelReply(kind, command, data)));
    }
    QByteArray last() const { return h.requests.empty() ? QByteArray() : h.requests.back(); }
    int sent(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& r : h.requests)
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Runs the engine until it waits in `target`, answering the server's
    // identification as `version` ("1.7") and its frequency settings on the
    // way.
    void runTo(std::uint8_t target, const QByteArray& version)
    {
        for (int guard = 0; guard < 60 && engine->currentStep() != target; ++guard) {
            if (engine->currentStep() == MxrEngine::kIdentifyReply)
                answer(0x21, 0x00, "MXR_V" + version);
            else if (engine->currentStep() == MxrEngine::kFrequencyReply)
                answer(0x21, 0x15, bytes({0xFE, 1, 0, 3}));
            step();
        }
        ASSERT_EQ(engine->currentStep(), target);
    }
    // From the idle step until the list header has left.
    void identifyAs(const QByteArray& version) { runTo(MxrEngine::kListHeaderReply, version); }
    // Read-socket commands sent (not the header's).
    int socketReads() const
    {
        int n = 0;
        for (const QByteArray& r : h.requests)
            n += r.startsWith("235C1003030102") && r != "235C1003030102FF" ? 1 : 0;
        return n;
    }
    // A header announcing `count` devices; the server's version byte is the
    // one it identified with.
    void header(int count, int channel = 15, int option = 0xFF, int idLow = 0xC0)
    {
        answer(0x21, 0x03, bytes({count, 1, channel, 0xDA, idLow, option, engine->serverVersion(), 0}));
    }
};

} // namespace qln::test
