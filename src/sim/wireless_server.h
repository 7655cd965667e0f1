#pragma once
// The wireless network's server behind the simulated concentrator's tunnel:
// a network of pump boards, repeaters and a terminal with their addresses,
// MACs, versions, pumps and locks, whose signals drift as time goes by. It
// answers the server commands the console sends inside 0x23 0x5C (identify,
// frequency settings, list header in its one- and three-byte forms, socket
// records pushed or read by index, board configuration, move and lock, white
// list, soft reset, re-parenting and moving to another network) and changes
// its network accordingly. The signals drift a step at every listing. Plain
// logic; the Responder wraps what it says in reply frames.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace qln::sim {

class Station;

struct WirelessDevice {
    int socket = 0;           // the socket index the server lists it under
    std::uint8_t kind = 0x01; // 0x04 repeater, 0x10 terminal, 0x01 pump board
    std::uint16_t address = 0;
    std::uint16_t parent = 0;
    std::array<std::uint8_t, 8> mac{};
    std::uint8_t version = 0x17;
    std::uint8_t pump = 0;
    std::array<std::uint8_t, 4> nozzleFlags{};
    std::array<std::uint8_t, 4> nozzleVersions{};
    std::uint8_t detector = 0;
    std::uint8_t lock = 0;
    int force = 12;   // 0..15
    int quality = 12; // 0..15
};

// The server's firmware receiver: a boot image arrives record by record
// (command 0xB1: 0x02 start, 0x01 block, 0x04 end, each with the target type)
// and is kept as it came, so that tests can compare it with the file.
struct FirmwareReceiver {
    bool started = false;
    bool ended = false;
    int targetType = -1;
    QByteArray records; // the 36-byte records (tag and data) in the order accepted
    int blocks = 0;     // blocks seen, resends included
    int badChecks = 0;  // blocks whose check byte did not fit
    int withCheckByte = 0;
    // Faults: the Nth block (counting from 1) is refused, or left without an
    // answer, once.
    int refuseBlock = 0;
    int silentBlock = 0;
    // Fault: from the refuseBlock-th block on, every block is refused.
    bool refuseAlways = false;
    // Fault: every answer to a boot step leaves this many milliseconds late.
    int lateMs = 0;
    bool refusedOnce = false;
    bool silentOnce = false;
    // Called when the end was accepted.
    std::function<void()> onEnded;
};

class WirelessServer {
public:
    // What the server says to one command: tunnel payloads ("1B5F" + the
    // server's message in hexadecimal) or the concentrator's own result
    // payload, in the order they leave. Empty: no answer.
    using Payloads = std::vector<QByteArray>;

    explicit WirelessServer(Station& station, std::uint32_t seed = 7);

    // The built-in network: the station's wireless positions on one board,
    // two repeaters, a board and a terminal under the first repeater. Made
    // from the station as it is at the first command, unless set before.
    void loadDefault();

    // `bytes`: server address, command, length, data (what follows 0x23 0x5C).
    Payloads answer(QByteArrayView bytes);
    // How late the last answer leaves (the boot steps' lateness fault).
    int lastAnswerLateMs() const { return lastLateMs_; }
    // The concentrator's own list request (0x1B 0x5F): the header and every
    // record pushed after it.
    Payloads plainList();

    // One server message as a tunnel payload.
    static QByteArray tunnelPayload(int kind, int command, QByteArrayView data);

    // --- the network ---
    std::vector<WirelessDevice>& network();
    std::uint8_t version = 0x25; // two decimal digits as nibbles
    int networkState = 1;        // 1 started
    int channel = 15;
    int channelOption = 0xFF; // automatic
    int autoMode = 1;
    int attempts = 3;
    bool whiteListCleared = false;
    int softResets = 0;
    int commands = 0; // server commands answered
    FirmwareReceiver firmware;

    WirelessDevice* deviceAt(std::uint16_t address);
    WirelessDevice* deviceInSocket(int socket);
    QByteArray headerData() const;
    QByteArray recordData(const WirelessDevice& d) const;

private:
    int lastLateMs_ = 0;
    Payloads list(QByteArrayView data);
    Payloads configureBoard(QByteArrayView data);
    Payloads moveOrLock(QByteArrayView data);
    Payloads frequencySettings(QByteArrayView data);
    Payloads forward(QByteArrayView data);
    Payloads bootTransfer(QByteArrayView data);
    std::uint16_t freeAddressUnder(std::uint16_t parent) const;
    void drift();

    Station& st_;
    std::mt19937 rng_;
    std::vector<WirelessDevice> devices_;
    bool loaded_ = false;
};

} // namespace qln::sim
