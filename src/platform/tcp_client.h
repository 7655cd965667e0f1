#pragma once
// The console's one TCP client socket, a thin layer over QTcpSocket that
// speaks in the terms the link needs: activate (connect), deactivate,
// connected or not, the five events, and errors as Windows Sockets numbers so
// that operators see the codes they know from the field.

#include "platform/stream_channel.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace qln {

// Windows Sockets number that best names a Qt socket error. The error text
// is read in English and in whatever language Qt's own texts are shown.
int wsaCodeFor(QAbstractSocket::SocketError error, const QString& errorString);

// True for a host written as an IPv4 address (only digits and dots) that is
// not a valid dotted address ("999.1.1.1", "10.0.0", "1.2.3.4."). Such a
// text must never go to name lookup, which would take it for a name or read
// it in an old shorthand ("10.1" as 10.0.0.1).
bool isMalformedIpv4(QStringView host);

class TcpClient : public QObject, public StreamChannel {
    Q_OBJECT
public:
    explicit TcpClient(QObject* parent = nullptr);
    ~TcpClient() override;

    // Starts connecting to host:port (the "activate" of the link).
    void activate(const QString& host, quint16 port);
    // Drops the connection at once; pending output is discarded.
    void deactivate();
    // Asks the peer to close after pending output has been written.
    void closeGracefully();

    bool isActive() const; // connecting, connected or closing
    bool isConnected() const override;
    quint16 port() const { return port_; }

    std::int64_t bytesAvailable() const override;
    std::int64_t read(char* data, std::int64_t max) override;
    std::int64_t write(const char* data, std::int64_t count) override;

    QTcpSocket* socket() const { return socket_; }

Q_SIGNALS:
    void connecting();
    void connected();
    void disconnected();
    void failed(int wsaCode);
    void readyRead();

private:
    QTcpSocket* socket_;
    quint16 port_ = 0;
};

} // namespace qln
