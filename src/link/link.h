#pragma once
// The link to the device: the connect and close procedures over the serial
// port or TCP, the socket's events, and the receive path into the reply
// parser. Nothing here waits: every pause is a deadline checked by the next
// call.

#include "link/colours.h"
#include "link/com_hw.h"
#include "link/reply_parser.h"
#include "platform/clock.h"
#include "platform/tcp_client.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTime;

#include <array>

namespace qln {

// What the link needs from the session that owns it.
class LinkSessionHooks {
public:
    virtual ~LinkSessionHooks() = default;
    // The link was closed: the session goes back to idle.
    virtual void linkClosed() = 0;
    // The connection attempts were given up: withdraw the session request.
    virtual void connectionAbandoned() = 0;
};

// The serial side of the link, provided by the serial transport.
class SerialBranch {
public:
    virtual ~SerialBranch() = default;
    virtual bool connectStep() = 0;
    virtual void close() = 0;
    // Starts the connect procedure from its first step.
    virtual void resetConnect() = 0;
    // How long the connect procedure may sleep before its next step.
    virtual Ms connectWakeIn(Ms now) const = 0;
    // The device answered: the next loss starts counting its attempts again.
    virtual void deviceAnswered() { }
    // The number of the attempt under way since the last loss (1: the first).
    virtual int attempt() const { return 1; }
};

// What the session drives: the connect and close procedures and the parser.
class LinkControl {
public:
    virtual ~LinkControl() = default;
    virtual bool connectStep() = 0;
    // Starts the connect procedure of the current transport from its first step.
    virtual void resetConnect() = 0;
    // How long the connect procedure may sleep before its next step (0: at
    // once); socket and port events wake it earlier through activity().
    virtual Ms connectWakeIn(Ms /*now*/) const { return 0; }
    virtual void closeLink() = 0;
    virtual ReplyParser& parser() = 0;
    virtual void setSessionHooks(LinkSessionHooks* hooks) = 0;
    // Whether the console may connect to `host` (see Link::setLoopbackOnly).
    virtual bool hostAllowed(const QString& /*host*/) const { return true; }
    // The device answered a request: the connection is a working one.
    virtual void deviceAnswered() { }
    // Whether a failed connection is tried again without end (see Link).
    virtual bool keepsTrying() const { return false; }
    // Connected, and not found dead since (see Link::isUp).
    virtual bool linkUp() const { return true; }
};

// The link reports through signals: the connect procedure's texts and pages
// for the connection dialog, the port label, the terminal's status text and
// the status-line messages of socket and port errors.
//
// The link is up from the step in which the connect procedure reports it
// connected until it is closed or lost: the peer closes or fails, the port
// goes away, or the session finds the device silent and enters the connect
// procedure again. linkUpChanged() says so at once, so that nothing shows
// live states over a dead link; a lost link also says so in the port label.
class Link : public QObject, public LinkControl {
    Q_OBJECT
public:
    // The TCP connect procedure's steps.
    enum class TcpStep { Start = 0, Connecting = 1, GivingUp = 4, RetryPause = 5 };

    static constexpr Ms kAttemptMs = 6000;
    static constexpr Ms kRecreatePauseMs = 50;
    static constexpr Ms kGiveUpPauseMs = 2000;
    static constexpr Ms kClosingMs = 1000;
    static constexpr int kMaxAttempts = 3;
    // Pauses before the attempts that follow the procedure's own.
    static constexpr std::array<Ms, 4> kRetryPausesMs{1000, 2000, 5000, 10000};

    Link(ComHw& hw, const Clock& clock, QObject* parent = nullptr);
    ~Link() override;

    ComHw& hw() { return hw_; }
    ReplyParser& parser() override { return parser_; }
    const Clock& clock() const { return clock_; }
    TcpClient* socket() const { return socket_; }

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
    void resetConnect() override;
    Ms connectWakeIn(Ms now) const override;
    TcpStep tcpStep() const { return tcpStep_; }
    // Closes the link of the current transport; the session goes idle.
    void closeLink() override;
    // Finishes a closing connection once its data left or its time is up;
    // a timer of the link calls it every 50 ms while a connection closes.
    void tick();
    bool closing() const { return closing_; }

    // Up: connected, and the session has not found it dead since.
    bool isUp() const { return up_; }
    bool linkUp() const override { return up_; }
    // Lost: it went down by itself (not closed by the console) and no
    // connection has been made since.
    bool isLost() const { return lost_; }
    // The serial side lost its port (the device went away); `text` says so.
    void portLost(const QString& text);
    // Gives the connection up at once, for a reason that another attempt
    // cannot mend (a port that does not exist, no permission): the reason
    // goes to the dialog and the status line, the link is closed and the
    // session request withdrawn.
    void abandon(const QString& reason);
    // Why the last connection was given up (for the headless console's exit
    // message); empty while none was.
    const QString& lastFailure() const { return lastFailure_; }

    // --- reconnection ---
    // Keeps trying from the first connection on (command-line runs); without
    // it, only a connection that has worked is tried again without end.
    void setKeepTrying(bool on) { keepTrying_ = on; }
    bool keepsTrying() const override { return keepTrying_ || hasWorked_; }
    // Starts a pause before attempt `attempt` because of `reason`, announces
    // it and returns its length. The pauses grow with every call until the
    // device answers again.
    Ms scheduleRetry(int attempt, const QString& reason);
    // The pause is over: the next attempt starts.
    void endRetry();
    // A pause before another attempt is running.
    bool retrying() const { return retrying_; }
    Ms retryAt() const { return retryAt_; }
    int retryAttempt() const { return retryAttempt_; }
    // The last reason a connection failed or was lost.
    const QString& lastError() const { return lastError_; }
    void setLastError(const QString& text) { lastError_ = text; }
    // "reconectado às HH:MM:SS após N tentativas": the device answers
    // again after a loss (`attempts` made since it).
    static QString reconnectedText(const QTime& at, int attempts);
    // "tentativa K de N falhou – reason": one of the connect procedure's own
    // attempts failed.
    static QString attemptFailedText(int attempt, const QString& reason);
    // "reconectando em N s (tentativa K) – reason".
    static QString retryText(Ms pauseMs, int attempt, const QString& reason);
    void deviceAnswered() override;

    // Texts
    // The text of a socket error. The six codes the operators know from the
    // field keep their own texts (the code follows them on the error line);
    // every other code names the peer and carries its number once.
    static QString socketErrorText(int wsaCode, const QString& host = QString(), int port = 0);
    static bool codeHasOwnText(int wsaCode);
    static QString portLabelFor(int port);
    // "Porta: 1771 – sem comunicação": the port label of a lost link.
    static QString lostLabel(const QString& portLabel);

    // Receive path, called when the socket has data.
    void readSocket();
    // Parses the bytes that were read off the socket when a frame went out;
    // false when there were none.
    bool takeEarlyBytes(LinkBuffer& b);

Q_SIGNALS:
    // The connection dialog: shown, its connecting text, its pages, its error
    // line, and closed once the connection is made or closed.
    void connectionDialogRequested();
    void connectionTextChanged(const QString& text);
    void connectingPageRequested();
    void firstPageRequested();
    void errorCodeLineChanged(const QString& text);
    void closingPageRequested(const QString& text);
    void connectionDialogDone();
    // "Porta: ..." in the main window's status bar.
    void portLabelChanged(const QString& text);
    // The terminal window's connection status ("Conectando...", "Status.").
    void terminalStatusChanged(const QString& text);
    // The connection was given up: the menus go to the disconnected state.
    void connectionGivenUp();
    // The serial port could not be released: the program must end.
    void serialPortStuck(const QString& text);
    // A message for the status line (text, 0xRRGGBB, duration, font size or 0).
    void statusMessage(const QString& text, quint32 rgb, int durationMs, int fontSize);
    // A socket or port event the session should look at now.
    void activity();
    // The link came up or went down (closed or lost).
    void linkUpChanged(bool up);
    // A pause before another attempt started (`text` as retryText) or ended.
    void retryChanged(const QString& text);

private:
    void attach(TcpClient* socket);
    bool tcpConnectStep();
    void showAttemptText();
    void onConnecting();
    void onConnect();
    void onDisconnect();
    void onError(int wsaCode);
    void finishClosing();
    void setUp(bool up, bool lost);
    QString currentPortLabel() const;
    void refuseHost(const QString& text, Ms now);

    ComHw& hw_;
    const Clock& clock_;
    ReplyParser parser_;
    LinkSessionHooks* hooks_ = nullptr;
    SerialBranch* serial_ = nullptr;

    QPointer<TcpClient> socket_;
    TcpStep tcpStep_ = TcpStep::Start;
    bool loopbackOnly_ = false;
    Ms attemptDeadline_ = 0;
    QString dots_ = QStringLiteral(".");
    bool holding_ = false; // step 0 waits after a new socket
    Ms holdUntil_ = 0;
    bool givingUp_ = false; // step 4 waits before closing
    Ms giveUpAt_ = 0;
    bool closing_ = false;
    QTimer closingTimer_;
    Ms closingUntil_ = 0;
    QString closingText_;
    bool up_ = false;
    bool lost_ = false;
    bool inConnectStep_ = false;
    QString lastError_;
    QString lastFailure_;
    bool keepTrying_ = false;
    bool hasWorked_ = false;
    bool retrying_ = false;
    Ms retryAt_ = 0;
    int retryAttempt_ = 0;
    std::size_t retryStage_ = 0;
    // A working connection was lost and the device has not answered since.
    bool reconnecting_ = false;
    // TCP attempts started since that loss.
    int tcpAttempts_ = 0;
};

} // namespace qln
