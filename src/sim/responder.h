#pragma once
// What the simulated concentrator answers to each request: the reply frames
// in the fixed-position layouts the console reads, the record files it
// streams, and the minimal wireless-network server behind the tunnel
// commands. Plain logic over a Station; no sockets, no timers.

#include "sim/boot_monitor.h"
#include "sim/request_reader.h"
#include "sim/station.h"
#include "sim/wireless_server.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <vector>

namespace qln::sim {

// Who sent the request: the read-pointer channel of the connection and
// whether it is a serial line.
struct Peer {
    QByteArray channel = "05"; // "05" Ethernet 1771, "04" 2001, "06" 857, "01" COM PC
    bool serial = false;
};

struct Answer {
    enum class Kind { None, Reply, Stream };
    Kind kind = Kind::None;
    // A reply frame (angle or parenthesis), or a whole record file.
    QByteArray bytes;
    // Reply frames that leave right after it (records the server pushes).
    QList<QByteArray> followUps{};
    // Leaves this many milliseconds late (a fault).
    int lateMs = 0;
    bool isAngle() const { return kind == Kind::Reply && bytes.startsWith('>'); }
};

// Record files made large on request, in place of the station's memory.
struct GeneratedFiles {
    int fuellings = 0;
    int events = 0;
    int identifiers = 0;
};

class Responder {
public:
    explicit Responder(Station& station) : st_(station), wireless_(station) { }

    Answer answer(const Request& request, const Peer& peer);

    // Requests answered and not answered (unknown to this device), by code.
    std::map<int, int> handled;
    int unknown = 0;
    // The address the last "Ci" frame asked for (reported from then on).
    bool ipChanged = false;

    // Builders used by the handlers, public for tests and the discovery side.
    QByteArray identificationPayload() const;
    QByteArray clockPayload() const;
    QByteArray statusPayload() const;
    QByteArray fuellingPayload(const FuellingRecord& r, int layout) const; // 0 basic, 1 "A1", 2 "A2"
    QByteArray positionPayload(int p) const;
    QByteArray recordFile(int kind, int count) const;
    // From now on the fuelling, event and identifier files carry this many
    // generated records (0 keeps the station's own); built once, here.
    void setGeneratedFiles(const GeneratedFiles& counts, std::uint32_t seed = 1);
    const GeneratedFiles& generatedFiles() const { return generated_; }
    QByteArray fuellingLine(const FuellingRecord& r) const;
    static QByteArray tunnelPayload(int kind, int command, QByteArrayView data);
    // The wireless network's server behind the tunnel.
    WirelessServer& wireless() { return wireless_; }
    // The boot monitor that takes a firmware image (erased by 0x1C 0xBE).
    BootMonitor& bootMonitor() { return boot_; }

private:
    Answer reply(const QByteArray& payload) const;
    Answer result(int code, char r) const;
    Answer handleAngle(const QByteArray& p, const Peer& peer);
    Answer handleParen(const Request& r);
    Answer handle0x05(const QByteArray& args, const Peer& peer);
    Answer handleSetClock(const QByteArray& args);
    Answer handle0x1B(int sub);
    Answer handle0x1C(const QByteArray& args);
    Answer handle0x23(const QByteArray& args);
    Answer handleWireless(const QByteArray& bytes);
    Answer fromWirelessServer(const WirelessServer::Payloads& payloads) const;
    Answer handleIdentifierWrite(const QByteArray& text);
    Answer handlePositionWrite(const QByteArray& args);
    Answer handleSensor(const QByteArray& args, bool add);
    QByteArray orvanelPayload() const;
    QByteArray viewPayload() const;
    QByteArray diagnosticsPayload() const;
    QByteArray sensorPayload() const;
    QByteArray nozzleMapPayload(int part) const;
    QByteArray wirelessPayload() const;
    QByteArray cpiPayload(bool nozzleMap) const;
    QByteArray cloudStatePayload() const;
    QByteArray generatedEvents(int count) const;

    Station& st_;
    GeneratedFiles generated_;
    QByteArray generatedFuellings_, generatedEvents_, generatedIdentifiers_;
    std::vector<int> generatedEventStarts_;
    WirelessServer wireless_;
    BootMonitor boot_;
};

// Addresses of the identification reply and the record files: groups padded
// to three digits ("192.168.001.100").
QByteArray paddedIp(const std::array<int, 4>& ip);

} // namespace qln::sim
