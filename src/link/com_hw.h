#pragma once
// The link object: transport and device mode, connection settings, log
// switches, the serial, TCP and tunnel buffers, and the frame builder with
// which every request to a device is assembled and sent.
//
// A request is BeginFrame(), any number of Append...() calls, CloseFrame().
// The framing follows the device mode: angle frames (">?" length payload
// checksum) for a concentrator, parenthesis frames for one-off commands, STX
// frames for a wireless server.

#include "link/link_buffer.h"
#include "platform/stream_channel.h"
#include "platform/text_rules.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace qln {

// The traffic log's view of the link: every frame that leaves the console,
// and the received replies that the parser decides to show.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    virtual void frameSent(const class ComHw& hw, const LinkBuffer& buffer) = 0;
    // A good reply, from its '>' up to, not including, the carriage return.
    virtual void replyReceived(QByteArrayView frame) = 0;
    // The separator written after a tunnel reply that closes a wireless listing.
    virtual void tunnelSeparator() = 0;
};

class ComHw {
public:
    // logFlags bits
    static constexpr std::uint8_t kManualPort = 0x01;
    static constexpr std::uint8_t kLogEnabled = 0x02;
    static constexpr std::uint8_t kAdvancedMode = 0x04;
    static constexpr std::uint8_t kQuietPhase = 0x08;
    static constexpr std::uint8_t kSkipNextReply = 0x10;
    static constexpr std::uint8_t kRetryTcp = 0x20;

    std::uint8_t logFlags = 0;
    std::uint8_t savedLogFlags = 0;
    std::int32_t portIndex = 0;
    std::int32_t portCount = 0;
    QStringList portNames;
    QStringList portKinds;
    Transport transport = Transport::None;
    DeviceMode deviceMode = DeviceMode::None;
    std::int32_t tcpPort = 1771;
    std::int32_t attempts = 0;
    QString hostAddress;
    // Connection texts kept for the connection dialog.
    QString hostAddress2;
    QString deviceName;
    QString deviceMac;
    QString deviceDescription;
    QString serialName;
    std::int32_t serialPortNumber = 0;
    std::int32_t serialBaud = 0;
    bool serialOpen = false;
    // Frames written to the link so far (a resend is told from a wait that
    // was only armed again).
    std::uint32_t framesSent = 0;

    LinkBuffer serial;
    LinkBuffer tcp;
    LinkBuffer tunnel;

    bool hasLogFlag(std::uint8_t f) const { return (logFlags & f) != 0; }
    void setLogFlag(std::uint8_t f, bool on) { logFlags = on ? (logFlags | f) : (logFlags & ~f); }

    // Where frames go. The serial writer returns the bytes written or -1.
    void setSerialWriter(std::function<std::int64_t(const std::uint8_t*, int)> w) { serialWrite_ = std::move(w); }
    void setActiveSocket(StreamChannel* socket) { socket_ = socket; }
    StreamChannel* activeSocket() const { return socket_; }
    void setTrafficSink(TrafficSink* sink) { traffic_ = sink; }
    TrafficSink* trafficSink() const { return traffic_; }

    // --- frame builder ---
    LinkBuffer* activeLinkBuffer();
    const LinkBuffer* activeLinkBuffer() const;
    bool isLinkUp() const;
    std::int32_t txFreeSpace() const;
    void resetTx();
    void resetRx();
    void beginFrame();
    void appendByte(std::uint8_t b);
    void appendBytes(const std::uint8_t* p, int n);
    void appendText(QByteArrayView text);
    void appendHexByte(std::uint8_t b);
    void appendHexBytes(const std::uint8_t* p, int n);
    void appendDecimal(std::uint16_t value, int width);
    // Finishes the frame in the framing of the device mode and sends it.
    // Returns false when nothing was sent because the frame did not fit.
    bool closeFrame();
    // Writes the TX area to the link and hands it to the traffic log.
    void sendFrame();

    // Bytes that were waiting on the socket when a frame went out: they are
    // never thrown away, but read before the frame leaves and parsed ahead
    // of anything that arrives after it (a notification among them is
    // acknowledged; a reply among them came before the request and answers
    // nothing). `hook` is told when some are waiting.
    void setEarlyBytesHook(std::function<void()> hook) { earlyHook_ = std::move(hook); }
    // Takes the bytes read before a send; `stale` tells whether they came
    // before a request (not before an acknowledgement, which awaits nothing).
    QByteArray takeEarlyBytes(bool* stale);
    // Set while the frame being sent acknowledges a notification.
    bool acknowledging = false;

private:
    void resetRx(LinkBuffer& b);
    void noteOverflow();

    std::function<std::int64_t(const std::uint8_t*, int)> serialWrite_;
    StreamChannel* socket_ = nullptr;
    TrafficSink* traffic_ = nullptr;
    QByteArray early_;
    bool earlyStale_ = false;
    std::function<void()> earlyHook_;
};

} // namespace qln
