/*
 * Serves files, each put in by path, over HTTP/1.1 on a loopback address, one answer per
 * connection. accept gives each new socket a Client owned by clients_. readRequest gathers the
 * request head until the blank line and parses the request line, then answer builds the status
 * line, headers and body. The answer is written in one go, or, when a rate is set, a timer hands
 * it to pump in slices. The socket deletes itself once disconnected, and its destruction erases
 * its Client. putDemoUpdates fills a server with a demo update list and the three files it names.
 */
#include "sim/http_files.h"

#include "platform/text_codec.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace qln::sim {

namespace {

// A client that sends more than 16 KiB without the blank line that ends the head is aborted.
constexpr qsizetype kMaxRequestHead = 16 * 1024;
// Tick of the paced writer; each tick writes rate × 50 / 1000 bytes.
constexpr int kPaceMs = 50;

} // namespace

// Per-connection state. It is reached through raw pointers captured in the socket's lambdas, which
// stay valid until the socket's destruction erases the entry in clients_.
struct HttpFiles::Client {
    // A QPointer turns null once the socket is deleted, which readRequest and pump test before
    // using it.
    QPointer<QTcpSocket> socket;
    QByteArray head;
    QByteArray pending; // what is still to be written
    // Set once the first request's head is complete; any later bytes on the connection are
    // ignored.
    bool answered = false;
    // Parented to the socket, so the timer dies with it and cannot call pump for a deleted
    // connection.
    QTimer* pacer = nullptr; // a child of the socket
};

HttpFiles::HttpFiles(QObject* parent) : QObject(parent)
{ }

HttpFiles::~HttpFiles() = default;

quint16 HttpFiles::listen(const QHostAddress& address, quint16 port)
{
    // A non-loopback address returns 0 before any server is created or changed.
    if (!address.isLoopback())
        return 0;
    if (!server_) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, &HttpFiles::accept);
    }
    // Calling listen again closes the earlier listening socket and binds anew.
    if (server_->isListening())
        server_->close();
    if (!server_->listen(address, port))
        return 0;
    // Stored only after a successful listen; url builds its host from it.
    address_ = address;
    return server_->serverPort();
}

quint16 HttpFiles::port() const
{
    // Gives 0 when not listening, so url then carries port 0.
    return server_ && server_->isListening() ? server_->serverPort() : 0;
}

QUrl HttpFiles::url(const QString& path) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(address_.toString());
    u.setPort(port());
    u.setPath(path);
    return u;
}

void HttpFiles::put(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    HttpFile f;
    f.body = body;
    f.contentType = contentType;
    put(path, f);
}

void HttpFiles::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto owned = std::make_unique<Client>();
        Client* client = owned.get();
        client->socket = socket;
        clients_[socket] = std::move(owned);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
        // On disconnect the socket deletes itself later; its destroyed signal then erases the
        // Client, which in turn frees the Client.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { clients_.erase(socket); });
    }
}

void HttpFiles::readRequest(Client* client)
{
    QTcpSocket* socket = client->socket;
    if (!socket || client->answered)
        return;
    // The head can arrive over several readyRead calls, so it is accumulated.
    client->head += socket->readAll();
    const qsizetype end = client->head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (client->head.size() > kMaxRequestHead)
            socket->abort();
        return;
    }
    // Set before answering, so readyRead calls that come in while a paced answer is still being
    // written return at once.
    client->answered = true;
    // The request line ends at the first CR LF and is split on spaces; a missing method or target
    // becomes empty and is answered 405 or 404.
    const QByteArray line = client->head.left(client->head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    const QByteArray method = parts.value(0);
    QByteArray target = parts.value(1);
    // The query is dropped, so "/a?x=1" looks up "/a".
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target.truncate(q);
    // The lookup uses the percent-decoded path, while requests_ records the raw target.
    const QString path = QUrl::fromPercentEncoding(target);
    requests_.append(method + ' ' + target);
    Q_EMIT requestSeen(line);
    answer(client, method, path);
}

void HttpFiles::answer(Client* client, const QByteArray& method, const QString& path)
{
    HttpFile file;
    if (method != "GET" && method != "HEAD") {
        file.status = 405;
        file.reason = "Method Not Allowed";
        file.contentType = "text/plain";
    } else if (auto it = files_.constFind(path); it != files_.cend()) {
        file = *it;
    } else {
        file.status = 404;
        file.reason = "Not Found";
        file.body = notFoundPage();
        file.contentType = "text/html";
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(file.status) + ' ' + file.reason + "\r\n";
    out += "Content-Type: " + file.contentType + "\r\n";
    if (!file.contentEncoding.isEmpty())
        out += "Content-Encoding: " + file.contentEncoding + "\r\n";
    if (!file.location.isEmpty())
        out += "Location: " + file.location + "\r\n";
    // Counts the whole body even when HEAD or cutAfter sends less, so a cut body arrives shorter
    // than announced. Without this header, the closing of the connection ends the body.
    if (file.contentLength)
        out += "Content-Length: " + QByteArray::number(file.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    QByteArray body = method == "HEAD" ? QByteArray() : file.body;
    // Only the body is cut; the headers always go out in full. A 1000-byte body with cutAfter 100
    // sends the headers plus 100 bytes.
    if (file.cutAfter >= 0)
        body.truncate(file.cutAfter);
    client->pending = out + body;
    if (rate_ <= 0) {
        // disconnectFromHost waits until the written data has left before closing.
        client->socket->write(std::exchange(client->pending, QByteArray()));
        client->socket->disconnectFromHost();
        return;
    }
    client->pacer = new QTimer(client->socket);
    client->pacer->setInterval(kPaceMs);
    connect(client->pacer, &QTimer::timeout, this, [this, client] { pump(client); });
    client->pacer->start();
    // Sends the first slice at once instead of waiting for the first tick.
    pump(client);
}

void HttpFiles::pump(Client* client)
{
    QTcpSocket* socket = client->socket;
    if (!socket)
        return;
    // At 10240 bytes/s each tick carries 10240 × 50 / 1000 = 512 bytes; any rate below 20 still
    // sends 1 byte per tick.
    const qsizetype step = std::max<qsizetype>(1, static_cast<qsizetype>(rate_ * kPaceMs / 1000));
    const qsizetype n = std::min(step, client->pending.size());
    socket->write(client->pending.left(n));
    client->pending.remove(0, n);
    if (client->pending.isEmpty()) {
        // The timer is stopped so pump is not called on an empty buffer; the socket closes after
        // the last slice drains.
        client->pacer->stop();
        socket->disconnectFromHost();
    }
}

QByteArray HttpFiles::notFoundPage()
{
    // The title is the fifth line and the heading the 24th: the lines by
    // which the console tells this page from a file.
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
           "<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"/>\r\n"
           "<title>404 - File or directory not found.</title>\r\n"
           "<style type=\"text/css\">\r\n"
           "body { margin: 0; font-family: sans-serif; background: #f0f0f0; }\r\n"
           "h1 { margin: 0; color: #ffffff; }\r\n"
           "h2 { margin: 0; color: #b00000; }\r\n"
           "h3 { margin: 8px 0 0 0; }\r\n"
           "#top { padding: 6px 2%; background: #404040; }\r\n"
           "#page { margin: 0 2%; }\r\n"
           ".box { background: #ffffff; margin-top: 8px; padding: 10px; }\r\n"
           "</style>\r\n"
           "</head>\r\n"
           "<body>\r\n"
           "<div id=\"top\">\r\n"
           "<h1>Server Error</h1>\r\n"
           "</div>\r\n"
           "<div id=\"page\">\r\n"
           "<div class=\"box\">\r\n"
           "<fieldset>\r\n"
           "\r\n"
           "  <h2>404 - File or directory not found.</h2>\r\n"
           "  <h3>The file you asked for is not on this server.</h3>\r\n"
           "</fieldset>\r\n"
           "</div>\r\n"
           "</div>\r\n"
           "</body>\r\n"
           "</html>\r\n";
}

QUrl putDemoUpdates(HttpFiles& server, const QString& consoleVersion)
{
    // One minor version above the running console.
    const QStringList parts = consoleVersion.split(QLatin1Char('.'));
    // Missing parts read as 0, so "3" becomes major 3, minor 0 and offers "3.1.00".
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const QString newer = QStringLiteral("%1.%2.00").arg(major).arg(minor + 1);

    // Bytes that look like a package and are the same every run.
    QByteArray package(3 * 1024 * 1024, '\0');
    // An xorshift32 generator with shifts 13, 17 and 5 from a fixed start value; only the low byte
    // of each step is kept.
    std::uint32_t x = 0x2545F491u;
    for (char& c : package) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    // Intel HEX data records of 16 bytes and the end record.
    QByteArray hex;
    // Covers the first 0x8000 bytes of the package: 2048 data records.
    for (int address = 0; address < 0x8000; address += 16) {
        // Byte count 16, the address high and low bytes, then record type 0 for data, then the 16
        // data bytes.
        QByteArray record(1, 16);
        record += static_cast<char>((address >> 8) & 0xFF);
        record += static_cast<char>(address & 0xFF);
        record += '\0';
        for (int i = 0; i < 16; ++i)
            record += package.at(address + i);
        // The checksum is the two's complement of the byte sum, so the record bytes plus the
        // checksum add up to 0 modulo 256.
        std::uint8_t sum = 0;
        for (char c : record)
            sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
        record += static_cast<char>((0x100 - sum) & 0xFF);
        // Each record is written as ':' followed by uppercase hex and CR LF.
        hex += ':' + record.toHex().toUpper() + "\r\n";
    }
    hex += ":00000001FF\r\n";
    const QByteArray manual =
        toWire(QStringLiteral("Manual do concentrador (demonstração)\r\n\r\n"
                              "Este arquivo foi baixado do servidor de atualizações do concentrador simulado.\r\n"));

    const QString base = QStringLiteral("/atualizacoes/");
    const QString console = QStringLiteral("QLNConsole-%1.tar.gz").arg(newer);
    const QString firmware = QStringLiteral("Firmware-Quillonex-08.10.hex");
    const QString guide = QStringLiteral("Manual-Concentrador.txt");
    server.put(base + console, package, "application/gzip");
    server.put(base + firmware, hex, "text/plain");
    server.put(base + guide, manual, "text/plain; charset=windows-1252");

    QString list = QStringLiteral("# Lista de atualizações do concentrador simulado\r\n"
                                  "# Nome;Versão;Pasta de Destino;URL\r\n");
    // Each list line is name;version;folder;full URL. The URL comes from server.url, so the server
    // must already be listening, or the port in it is 0.
    auto line = [&](const QString& name, const QString& version, const QString& folder, const QString& file) {
        list += name + QLatin1Char(';') + version + QLatin1Char(';') + folder + QLatin1Char(';')
                + server.url(base + file).toString() + QStringLiteral("\r\n");
    };
    line(QStringLiteral("QLN Console"), newer, QStringLiteral("Console"), console);
    line(QStringLiteral("Quillonex Firmware"), QStringLiteral("08.10"), QStringLiteral("Firmware"), firmware);
    line(QStringLiteral("Manual do Concentrador"), QStringLiteral("1.0"), QStringLiteral("Manuais"), guide);
    // The list is a Windows-1252 text, as the console's files are.
    server.put(base + QStringLiteral("lista.txt"), toWire(list), "text/plain; charset=windows-1252");
    // The list's own URL is the one a caller hands to the console.
    return server.url(base + QStringLiteral("lista.txt"));
}

} // namespace qln::sim
