#pragma once
// A simulated device on the discovery port: it answers the console's
// announce with its description text and carries out the two network
// commands (new network settings, restore configuration), answering each with
// a result datagram. It lives on loopback only: it listens on the group
// address and the loopback broadcast address of the lo interface, answers
// from its own loopback address (127.0.0.2 unless set), and never answers a
// sender outside 127.0.0.0/8.
//
// Several responders can share a port, each with its own loopback address:
// announces reach all of them, commands sent to an address reach that one.

#include "network/net_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QUdpSocket;

namespace qln::sim {

class DiscoveryResponder : public QObject {
    Q_OBJECT
public:
    // A network command as the device received it.
    struct Command {
        enum class Kind { SetNetwork, Restore };
        Kind kind = Kind::SetNetwork;
        bool dhcp = false;
        char hostLetter = 0;
        Ipv4Octets ip{};
        Ipv4Octets mask{};
        Ipv4Octets gateway{};
        std::uint64_t mac = 0; // first octet in the lowest byte
        QHostAddress from;
        std::uint16_t fromPort = 0;
    };

    // What the device tells about itself (lines of its description).
    struct Identity {
        QString hostName = QStringLiteral("QUILLON:A");
        std::uint64_t mac = 0x0100004C5102ull; // 02:51:4C:00:00:01, locally administered
        QString description = QStringLiteral("Concentrador Quillon");
        QString serial = QStringLiteral("Q00000001");
        QString version = QStringLiteral("1.8.00");
        QString date = QStringLiteral("01/01/2024");
        QString mask = QStringLiteral("255.0.0.0");
        QString gateway = QStringLiteral("127.0.0.1");
        bool dhcp = false;
        QString address1; // lines 9 and 10; empty: the responder's address
        QString address2;
    };

    explicit DiscoveryResponder(QObject* parent = nullptr);
    ~DiscoveryResponder() override;

    // Where the device lives. The address must be a loopback address;
    // port 0 picks a free port when listening starts.
    void setAddress(const QHostAddress& address);
    QHostAddress address() const { return address_; }
    void setPort(std::uint16_t port) { port_ = port; }
    std::uint16_t port() const { return port_; }

    bool start();
    void stop();
    bool isListening() const { return unicast_ != nullptr; }
    QString errorString() const { return error_; }

    // The device's identity; setting it also makes it the factory settings
    // that a restore command brings back.
    void setIdentity(const Identity& identity);
    const Identity& identity() const { return identity_; }
    void setHostName(const QString& name);
    void setMac(std::uint64_t mac);
    void setSerial(const QString& serial);
    void setVersion(const QString& version);
    void setDescription(const QString& description); // line 2

    // Behaviour.
    void setSilent(bool silent) { silent_ = silent; }               // ignores announces
    void setRejectSettings(bool reject) { reject_ = reject; }       // answers settings with 255
    void setReportRestart(bool report) { reportRestart_ = report; } // adds a restart report

    // The description text (11 lines, CR LF after each).
    QByteArray descriptionDatagram() const;
    // A result datagram of the given kind for the given MAC.
    static QByteArray resultDatagram(std::uint8_t kind, std::uint64_t mac,
                                     QByteArrayView text = "Operation Successful");

    int announcesAnswered() const { return announcesAnswered_; }
    // Index of the network interface the last announce came in through.
    int lastAnnounceInterface() const { return lastAnnounceInterface_; }
    int commandCount() const { return commandCount_; }
    std::optional<Command> lastCommand() const { return lastCommand_; }

Q_SIGNALS:
    void announceAnswered();
    void commandReceived(const qln::sim::DiscoveryResponder::Command& command);

private:
    void readPending(QUdpSocket* socket);
    void handle(const QByteArray& data, const QHostAddress& from, std::uint16_t port, int interfaceIndex);
    void handleCommand(const QByteArray& data, const QHostAddress& from, std::uint16_t port);
    void reply(const QByteArray& data, const QHostAddress& to, std::uint16_t port);
    void applySettings(const Command& c);

    QHostAddress address_{QStringLiteral("127.0.0.2")};
    std::uint16_t port_ = 2362;
    QUdpSocket* unicast_ = nullptr;   // own address: commands in, every answer out
    QUdpSocket* group_ = nullptr;     // the multicast group on lo
    QUdpSocket* broadcast_ = nullptr; // 127.255.255.255
    QString error_;

    Identity identity_;
    Identity factory_;
    bool silent_ = false;
    bool reject_ = false;
    bool reportRestart_ = false;

    int announcesAnswered_ = 0;
    int lastAnnounceInterface_ = 0;
    int commandCount_ = 0;
    std::optional<Command> lastCommand_;
};

} // namespace qln::sim
