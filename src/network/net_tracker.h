#pragma once
// Discovery of the concentrators and controllers on the local network. The
// tracker announces itself over UDP (port 2362) to the multicast group
// 224.0.5.128 and to the broadcast address of each interface it may use,
// alternately; devices answer with a description text, which fills a table of
// at most 100 devices that expire 5 s after their last full description. The
// tracker also sends the two network commands (new network settings, restore
// configuration) and reports the devices' answers.
//
// Nothing here waits: tick() is called by the main window's 50 ms timer and
// only polls the socket. Nothing leaves through an interface that was not
// allowed with setInterfaces(); with none allowed (the default) the tracker
// opens no socket and sends nothing.

#include "network/net_datagrams.h"
#include "platform/clock.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QUdpSocket;
class QTime;

namespace qln {

class NetTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int kTableSize = 100;
    static constexpr Ms kDeviceLifeMs = 5000;
    static constexpr Ms kReopenMs = 250;
    static constexpr Ms kFirstAnnounceGapMs = 500;
    static constexpr Ms kAnnounceEveryMs = 1000;
    static constexpr int kProgressStep = 5;
    // Datagrams read in one tick at most: enough for a full table answering
    // every announce, bounded so that a flood cannot hold the UI thread.
    static constexpr int kMaxReadsPerTick = 256;

    enum Step : std::uint8_t { Idle = 0, Opening = 1, FirstAnnounce = 2, Searching = 3 };
    // The items of the "Ordenar por:" list.
    enum class Order { SerialNumber = 0, Mac = 1, Ip = 2, Version = 3, Date = 4, HostName = 5 };

    // One interface the tracker may use, as resolved when the socket opens.
    struct Route {
        QNetworkInterface interface;
        QNetworkAddressEntry entry; // its first IPv4 address
        QHostAddress broadcast;     // where announces to this network go
    };

    explicit NetTracker(const Clock& clock, QObject* parent = nullptr);
    ~NetTracker() override;

    // --- settings (take effect when the socket next opens) ---
    // Names of the network interfaces discovery may use ("lo", "eth0", ...).
    void setInterfaces(const QStringList& names);
    QStringList interfaces() const { return interfaceNames_; }
    // Local port of the discovery socket (0 = any free port) and the port
    // devices listen on. Both are 2362 on a real network.
    void setBindPort(std::uint16_t port) { bindPort_ = port; }
    void setDevicePort(std::uint16_t port) { devicePort_ = port; }
    std::uint16_t devicePort() const { return devicePort_; }
    // Local port in use while the socket is open, else 0.
    std::uint16_t boundPort() const;
    void setOrder(Order order);
    Order order() const { return order_; }

    // --- the discovery machine ---
    // Back to the start: idle, empty table, nothing awaited, socket closed.
    void reset();
    void start();
    void stop();
    void tick();
    bool isRunning() const { return running_; }
    Step step() const { return step_; }
    int progress() const { return progress_; }

    // The live devices in list order, as drawn by the last refresh.
    const QList<NetTrackerDevice>& devices() const { return list_; }
    int listed() const { return static_cast<int>(list_.size()); }
    // Position in devices() of the device with this address, or -1.
    int indexOfAddress(const QString& ipText) const;

    // --- re-selecting the device used last time ---
    void awaitDevice(const QString& ipText, const QString& macText);
    bool awaitedDeviceSelected() const { return !awaitPending_ && awaitDone_; }
    bool awaitPending() const { return awaitPending_; }

    // --- addresses ---
    // This computer's IPv4 address on the allowed interfaces (a non-loopback
    // one when there is any); unchanged when none is up.
    QString localAddress();
    // The allowed interface address on the network of `ipText`, else
    // localAddress().
    QString localAddressFor(const QString& ipText);
    // Whether a unicast to `target` stays on one of `routes`: the target lies
    // on the network of one of their addresses.
    static bool targetAllowed(const QHostAddress& target, const QList<Route>& routes);
    // The allowed interfaces as they are now (up, with an IPv4 address).
    QList<Route> resolveRoutes() const;

    // --- network commands ---
    // Sends one datagram to ipText at the device port. Returns the bytes sent,
    // or -1 when the address is not dotted, lies outside the allowed
    // networks, or the socket is closed or refuses.
    std::int64_t sendDatagram(const QByteArray& bytes, const QString& ipText);
    // The two commands; a failed send is reported in the status (red) and
    // gives false. The device's answer arrives as commandResult().
    bool sendNetworkSettings(const QString& ipText, const discovery::NetworkSettings& settings, std::uint64_t mac);
    bool sendRestoreConfig(const QString& ipText, std::uint64_t mac);

    // The status label's text: time of day, " - ", message.
    static QString statusLabelText(const QString& message, const QTime& time);

Q_SIGNALS:
    // The list changed: a device came, went, moved or changed its data.
    void devicesChanged();
    void progressChanged(int value);
    // A message for the status label (0xRRGGBB colour); the label shows it
    // through statusLabelText().
    void status(const QString& message, std::uint32_t rgb);
    // The awaited device stayed on the same row long enough: select `index`.
    void awaitedDeviceFound(int index);
    // A device answered a network command.
    void commandResult(int kind, std::uint64_t mac);
    // Every datagram that left, with the interface it left through.
    void datagramSent(const QHostAddress& to, std::uint16_t port, const QString& interfaceName);

private:
    void refreshList();
    void stepMachine();
    bool socketCheck();
    bool openSocket();
    void closeSocket();
    bool announce();
    void receive();
    void handleDatagram(const QByteArray& data, const Ipv4Octets& sender);
    void handleDescription(const QByteArray& data, const Ipv4Octets& sender);
    void handleResult(const QByteArray& data);
    std::uint64_t sortKey(const NetTrackerDevice& d) const;
    void setProgress(int value);
    void showStatus(const QString& text, std::uint32_t rgb);
    bool sendCommand(const QByteArray& bytes, const QString& ipText, std::uint64_t mac, const QString& failText);

    const Clock& clock_;
    QStringList interfaceNames_;
    std::uint16_t bindPort_ = discovery::kPort;
    std::uint16_t devicePort_ = discovery::kPort;
    Order order_ = Order::SerialNumber;

    // Discovery machine.
    Step step_ = Idle;
    bool running_ = false;
    bool stopRequested_ = false;
    bool nextToBroadcast_ = false;
    Ms wakeAt_ = 0;
    Ms nextAnnounceAt_ = 0;
    int progress_ = 0;
    QUdpSocket* socket_ = nullptr;
    QList<Route> routes_;
    QString localAddress_;

    // Device table and the list drawn from it.
    struct Entry {
        bool used = false;
        NetTrackerDevice device;
    };
    std::array<Entry, kTableSize> table_{};
    QList<NetTrackerDevice> list_;

    // The device awaited for re-selection.
    int awaitRow_ = 0;
    std::uint64_t awaitMac_ = 0;
    bool awaitPending_ = false;
    bool awaitDone_ = false;
    int awaitStable_ = 0;
};

} // namespace qln
