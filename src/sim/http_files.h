#pragma once
// A small web server on loopback for the console's downloads: the files it
// serves are put in by path, each with the answer it gets (a status, a body,
// with or without Content-Length, or a body the line cuts short). A path
// nobody put answers 404 with a web server's HTML "File or directory not
// found" page. Every answer closes its connection; `bytesPerSecond` paces the
// bodies so that a download takes a while (the demo's progress bar).
//
// Loopback only: listen() refuses any other address. Runs on the event loop
// of the thread that owns it.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <unordered_map>

class QTcpServer;
class QTcpSocket;

namespace qln::sim {

struct HttpFile {
    QByteArray body;
    int status = 200;
    QByteArray reason = "OK";
    bool contentLength = true; // false: no length; the close ends the body
    qint64 cutAfter = -1;      // >= 0: the connection drops after this many body bytes
    QByteArray contentType = "application/octet-stream";
    QByteArray location; // a redirection's target
    // Sent as Content-Encoding whatever the request asked (a server that
    // forces its compression); the body is sent as given.
    QByteArray contentEncoding;
};

class HttpFiles : public QObject {
    Q_OBJECT
public:
    explicit HttpFiles(QObject* parent = nullptr);
    ~HttpFiles() override;

    // Listens on a loopback address; the port (a free one for 0), or 0.
    quint16 listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const { return address_; }
    // "http://ADDRESS:PORT" + path.
    QUrl url(const QString& path) const;

    void put(const QString& path, const HttpFile& file) { files_.insert(path, file); }
    void put(const QString& path, const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
    void remove(const QString& path) { files_.remove(path); }
    // Bodies leave at this pace (0: as fast as the line takes them).
    void setBytesPerSecond(qint64 rate) { rate_ = rate; }

    // "GET /path" of every request read, in order.
    const QList<QByteArray>& requests() const { return requests_; }

    // The HTML page some web servers send for a missing file.
    static QByteArray notFoundPage();

Q_SIGNALS:
    void requestSeen(const QByteArray& requestLine);

private:
    struct Client;
    void accept();
    void readRequest(Client* client);
    void answer(Client* client, const QByteArray& method, const QString& path);
    void pump(Client* client);

    QTcpServer* server_ = nullptr;
    QHostAddress address_;
    QHash<QString, HttpFile> files_;
    qint64 rate_ = 0;
    QList<QByteArray> requests_;
    std::unordered_map<QTcpSocket*, std::unique_ptr<Client>> clients_;
};

// The demo's update list and the files it names, under "/atualizacoes/": a
// console one minor version above `consoleVersion` ("1.8.00" offers
// "1.9.00"), concentrator firmware 08.10 and a manual. Returns the list's
// address.
QUrl putDemoUpdates(HttpFiles& server, const QString& consoleVersion);

} // namespace qln::sim
