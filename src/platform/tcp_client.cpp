/*
 * Turns Qt socket errors into Windows Sockets numbers and wraps one QTcpSocket, owned by the
 * client, as the link's channel. The socket's stateChanged, connected, disconnected, readyRead and
 * errorOccurred signals become the client's own signals. Each error passes through wsaCodeFor,
 * which also reads Qt's error text, in English and in Qt's translation, to split one Qt error into
 * several codes. isMalformedIpv4 lets the strict dotted parser of the text rules decide. activate
 * aborts whatever the socket was doing before it connects, so a single call restarts the link.
 */
#include "platform/tcp_client.h"

#include "platform/text_rules.h"

#include <QCoreApplication>
#include <QTcpSocket>

namespace qln {

namespace {

// Whether Qt's socket error text is the one it writes for `source`, in
// English or translated.
bool says(const QString& errorString, const char* source)
{
    // Looked up under the context Qt's native socket engine uses for its texts; when no
    // translation is loaded the result is the English source itself, and both tests then match the
    // same words.
    const QString translated = QCoreApplication::translate("QNativeSocketEngine", source);
    return errorString.contains(QLatin1String(source), Qt::CaseInsensitive)
           || (!translated.isEmpty() && errorString.contains(translated, Qt::CaseInsensitive));
}

} // namespace

bool isMalformedIpv4(QStringView host)
{
    // An empty host is not an IPv4 text at all, so it is not malformed.
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        // Any letter or other sign makes the host a name, which is left to name lookup.
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    // Only digits and dots remain, so the strict parser decides: "10.1" has one dot, gives no
    // value, and counts as malformed.
    return !parseDottedIpv4(host).has_value();
}

int wsaCodeFor(QAbstractSocket::SocketError error, const QString& errorString)
{
    const QString& s = errorString;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061; // WSAECONNREFUSED
    case QAbstractSocket::RemoteHostClosedError:
        // Qt reports both a reset and an orderly close as RemoteHostClosedError; only the word
        // "reset" in the text separates them (10054 against 10053).
        return s.contains(QLatin1String("reset"), Qt::CaseInsensitive) ? 10054 : 10053; // WSAECONNRESET / ABORTED
    case QAbstractSocket::HostNotFoundError: return 11001;                              // WSAHOST_NOT_FOUND
    case QAbstractSocket::SocketAccessError: return 10013;                              // WSAEACCES
    case QAbstractSocket::SocketResourceError: return 10055;                            // WSAENOBUFS
    case QAbstractSocket::SocketTimeoutError: return 10060;                             // WSAETIMEDOUT
    case QAbstractSocket::DatagramTooLargeError: return 10040;                          // WSAEMSGSIZE
    case QAbstractSocket::NetworkError:
        // NetworkError stands for several system errors. Its text picks the code, tested in this
        // order, and falls back to the network-down code when nothing matches.
        if (says(s, "Connection timed out") || says(s, "Network operation timed out"))
            return 10060; // WSAETIMEDOUT
        if (says(s, "Host unreachable"))
            return 10065; // WSAEHOSTUNREACH
        if (says(s, "Network unreachable"))
            return 10051; // WSAENETUNREACH
        if (s.contains(QLatin1String("reset"), Qt::CaseInsensitive))
            return 10054;
        return 10050;                                                    // WSAENETDOWN
    case QAbstractSocket::AddressInUseError: return 10048;               // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;  // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045; // WSAEOPNOTSUPP
    case QAbstractSocket::UnfinishedSocketOperationError: return 10036;  // WSAEINPROGRESS
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    // Every proxy failure is reported as a refused connection.
    case QAbstractSocket::ProxyProtocolError: return 10061;
    case QAbstractSocket::OperationError: return 10022; // WSAEINVAL
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    // TLS failures are reported as an aborted connection.
    case QAbstractSocket::SslInvalidUserDataError: return 10053;
    case QAbstractSocket::TemporaryError: return 10035; // WSAEWOULDBLOCK
    case QAbstractSocket::UnknownSocketError: break;
    }
    // UnknownSocketError, and any value the switch does not list, ends here.
    return 10004; // WSAEINTR
}

TcpClient::TcpClient(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState st) {
        // Only entry into ConnectingState gets its own signal; the connected and disconnected
        // signals cover the other changes.
        if (st == QAbstractSocket::ConnectingState)
            Q_EMIT connecting();
    });
    connect(socket_, &QTcpSocket::connected, this, &TcpClient::connected);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpClient::disconnected);
    connect(socket_, &QTcpSocket::readyRead, this, &TcpClient::readyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A peer that closes in good order is a disconnection, not an error.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        // The error text is read inside the handler, while it still describes this error.
        Q_EMIT failed(wsaCodeFor(e, socket_->errorString()));
    });
}

TcpClient::~TcpClient() = default;

void TcpClient::activate(const QString& host, quint16 port)
{
    port_ = port;
    // Aborting first drops any connection or attempt still in progress, so activate can be called
    // again to reconnect without calling deactivate.
    socket_->abort();
    socket_->connectToHost(host, port);
}

void TcpClient::deactivate()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
}

void TcpClient::closeGracefully()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->disconnectFromHost();
}

bool TcpClient::isActive() const
{
    return socket_->state() != QAbstractSocket::UnconnectedState;
}
bool TcpClient::isConnected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}
std::int64_t TcpClient::bytesAvailable() const
{
    return socket_->bytesAvailable();
}
std::int64_t TcpClient::read(char* data, std::int64_t max)
{
    return socket_->read(data, max);
}

std::int64_t TcpClient::write(const char* data, std::int64_t count)
{
    const qint64 n = socket_->write(data, count);
    // The flush hands the bytes to the socket now instead of at the next event-loop pass; n is
    // what write accepted, or -1.
    socket_->flush();
    return n;
}

} // namespace qln
