#pragma once
// The TCU link: a TCU tag reader on a serial port of its own. It tries the
// computer's serial ports one after the other (never the one the
// concentrator's link holds), confirms the reader with the identify request
// "F" and then hands out every tag number the reader sends ("(#R" + 16
// characters). With automatic recording on, each tag read becomes the
// operator request that writes it into the concentrator's identifier table
// (write identifier, the tag, the permission and type characters).
//
// Nothing waits: step() runs the connect and session steps until one of
// them waits for a deadline or for bytes, and a single-shot timer is armed to
// the next deadline. Bytes are read as the port reports them.
//
// A port that stops working (a write or a close fails, the device goes away)
// ends the attempt with a message; the link then looks for the reader again
// or, after a failed write or close, stops.

#include "platform/clock.h"
#include "session/requests.h"
#include "tools/tcu_frames.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <cstdint>
#include <deque>

namespace qln {

class ComHw;
class PortSource;
class SerialDriver;
class Session;
class TrafficLog;

class TcuLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kBaud = 9600;
    // How long the reader has to answer the identify request.
    static constexpr Ms kReplyMs = 500;
    // A tag number's length in a read.
    static constexpr int kTagLength = 16;
    // How long to wait before listing the ports again when none could be
    // opened, and between two failed opens.
    static constexpr Ms kRescanMs = 1000;
    static constexpr Ms kNextPortMs = 50;
    // Tag recordings waiting for the session while another request runs.
    static constexpr int kMaxQueued = 64;

    // Session steps
    enum Step { kStart = 0, kConnecting = 1, kIdentify = 2, kIdentifyReply = 3, kReading = 4 };

    // `concentrator` is the link object of the concentrator's session: its
    // serial port is skipped and its log switches are followed.
    TcuLink(const Clock& clock, SerialDriver& driver, const PortSource& ports, const ComHw& concentrator,
            QObject* parent = nullptr);
    ~TcuLink() override;

    void setTrafficLog(TrafficLog* log) { log_ = log; }
    // The session that takes the automatic recordings.
    void setSession(Session* session);

    // "Habilitar" / "Desabilitar" of the identifier window's TCU panel.
    void start();
    void stop();
    bool enabled() const { return enabled_; }

    // "TCU Auto Gravar": on or off, and the function byte's two characters
    // (the first characters of the chosen permission and type).
    void setAutoRecord(bool on) { autoRecord_ = on; }
    bool autoRecord() const { return autoRecord_; }
    void setFunction(QChar permission, QChar type);

    bool isOpen() const { return port_ >= 0; }
    const QString& portName() const { return portName_; }
    int step() const { return step_; }
    bool found() const { return step_ == kReading; }
    int queuedRecordings() const { return static_cast<int>(queue_.size()); }

    // One pass of the session steps (and those that follow at once); true
    // when the pass handled the reply it was given.
    bool runStep();
    // One connect step; true once a port is open.
    bool connectStep();
    // Reads what the port holds and handles the replies in it.
    void receive();
    // Milliseconds until the link wants its next step (-1: only on bytes).
    int wakeIn() const;

    // A tag number as a card: 16 characters of the card alphabet (the
    // letters A-Z, a-z and the digits). Anything else never reaches the
    // concentrator's frame (a CR or '>' would cut it or start another).
    static bool isTagNumber(QStringView tag);
    // The write-identifier request for a tag, as automatic recording sends it
    // (the caller has checked the tag with isTagNumber).
    static UserRequest recordingRequest(const QString& tag, QChar permission, QChar type);

Q_SIGNALS:
    // A line for the identifier window's log ("Tentando na ...", "TCU
    // encontrado!!!", failures), with its colour as 0xRRGGBB.
    void message(const QString& text, quint32 rgb);
    // The reader answered: its panel and automatic button may be used.
    void readerFound();
    // The reader is no longer confirmed (the automatic button is disabled).
    void readerLost();
    // A tag number read by the reader (one that passed isTagNumber; any
    // other read is refused with a message).
    void tagRead(const QString& tag);
    // A tag read was handed to the session as an operator request.
    void recordingSubmitted(const QString& tag);
    // A tag read could not be handed to the concentrator (no connection,
    // too many waiting).
    void recordingDropped(const QString& tag);
    // A recording handed over ended: `written` only when the concentrator
    // accepted that very write; `text` is its answer or why it failed.
    void recordingEnded(const QString& tag, bool written, const QString& text);
    // The link stopped because its port failed; `text` says why.
    void failed(const QString& text);
    // Enabled or stopped.
    void enabledChanged(bool on);

private:
    bool stepOnce(const QByteArray* reply);
    void arm();
    bool send(QByteArrayView payload);
    void closePort();
    void fail(const QString& text);
    void logLine(const QString& text, std::uint32_t rgb, bool header);
    void record(const QString& tag);
    void submitQueued();
    void onPortLost(int port);

    const Clock& clock_;
    SerialDriver& driver_;
    const PortSource& ports_;
    const ComHw& hw_;
    TrafficLog* log_ = nullptr;
    Session* session_ = nullptr;

    bool enabled_ = false;
    bool autoRecord_ = false;
    QChar permission_ = QLatin1Char('2');
    QChar type_ = QLatin1Char('7');

    QStringList portList_;
    int portIndex_ = 0;
    int port_ = -1;
    QString portName_;
    int connectStep_ = 0;
    int step_ = kStart;
    Ms deadline_ = 0;
    Ms retryAt_ = 0;
    bool retryWait_ = false;
    // A round of every port found no reader, and the log said so.
    bool notFoundSaid_ = false;
    TcuParser parser_;
    std::deque<UserRequest> queue_;
    bool recordingInFlight_ = false; // one of ours is in the session's queue
    QTimer timer_;
    bool inStep_ = false;
};

} // namespace qln
