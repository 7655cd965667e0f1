#pragma once
// The link to the device: the connect and close procedures over the serial
// port or TCP, the socket's events, and the receive path into the reply
// parser. Nothing here waits: every pause is a deadline checked by the next
// call.

#include "link/com_hw.h"
#include "link/link_ui.h"
#include "link/reply_parser.h"
#include "platform/clock.h"
#include "platform/tcp_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace qln {

// The serial side of the link, provided by the serial transport.
class SerialBranch {
public:
    virtual ~SerialBranch() = default;
    virtual bool connectStep() = 0;
    virtual void close() = 0;
};

// What the session drives: the connect and close procedures and the parser.
class LinkControl {
public:
    virtual ~LinkControl() = default;
    virtual bool connectStep() = 0;
    virtual void closeLink() = 0;
    virtual ReplyParser& parser() = 0;
    virtual void setSessionHooks(LinkSessionHooks* hooks) = 0;
    // Whether the console may connect to `host` (see Link::setLoopbackOnly).
    virtual bool hostAllowed(const QString& /*host*/) const { return true; }
};

class Link : public QObject, public LinkControl {
    Q_OBJECT
public:
    static constexpr Ms kAttemptMs = 6000;
    static constexpr Ms kRecreatePauseMs = 50;
    static constexpr Ms kGiveUpPauseMs = 2000;
    static constexpr Ms kClosingMs = 1000;
    static constexpr int kMaxAttempts = 3;

    Link(ComHw& hw, const Clock& clock, QObject* parent = nullptr);
    ~Link() override;

    ComHw& hw() { return hw_; }
    ReplyParser& parser() override { return parser_; }
    const Clock& clock() const { return clock_; }
    LinkUi& ui() const { return *ui_; }
    TcpClient* socket() const { return socket_; }

    void setUi(LinkUi* ui) { ui_ = ui ? ui : &quietUi_; }
    void setStatusLine(StatusLine* s) { status_ = s; }
    void setSessionHooks(LinkSessionHooks* h) override { hooks_ = h; }
    void setSerialBranch(SerialBranch* s) { serial_ = s; }

    // Keeps every connection on this computer: the demo mode and the tests
    // must never reach a real network, whatever address a device reports.
    void setLoopbackOnly(bool on) { loopbackOnly_ = on; }
    bool hostAllowed(const QString& host) const override;

    // Start of the program: the TCP buffer is emptied and a first socket attached.
    void attachInitialSocket();
    // Replaces the client socket by a new one (after a socket error).
    void recreateSocket();

    // One step of the connect procedure; true once connected.
    bool connectStep() override;
    // Closes the link of the current transport; the session goes idle.
    void closeLink() override;
    // Housekeeping: finishes a closing connection.
    void tick();
    bool closing() const { return closing_; }

    // Texts
    static QString socketErrorText(int wsaCode);
    static QString portLabelFor(int port);

    // Receive path, called when the socket has data.
    void readSocket();

private:
    void attach(TcpClient* socket);
    bool tcpConnectStep();
    void showAttemptText();
    void onConnecting();
    void onConnect();
    void onDisconnect();
    void onError(int wsaCode);
    void finishClosing();

    ComHw& hw_;
    const Clock& clock_;
    ReplyParser parser_;
    LinkUi quietUi_;
    LinkUi* ui_ = &quietUi_;
    StatusLine* status_ = nullptr;
    LinkSessionHooks* hooks_ = nullptr;
    SerialBranch* serial_ = nullptr;

    QPointer<TcpClient> socket_;
    bool loopbackOnly_ = false;
    Ms attemptDeadline_ = 0;
    QString dots_ = QStringLiteral(".");
    bool holding_ = false;     // step 0 waits after a new socket
    Ms holdUntil_ = 0;
    bool givingUp_ = false;    // step 4 waits before closing
    Ms giveUpAt_ = 0;
    bool closing_ = false;
    Ms closingUntil_ = 0;
    QString closingText_;
};

} // namespace qln
