#pragma once
// The serial side of the link: the list of serial ports in the link object,
// the connect procedure that tries them one after the other, the close
// procedure, the writer that sends frames, and the receive path from the
// open port into the serial buffer and the reply parser.
//
// Receiving is driven by the port: bytes reach the parser in the event in
// which they arrive, and an idle link costs nothing (no polling timer).
//
// A port chosen by hand (ComHw::kManualPort) is the only port tried: when it
// cannot be opened for good (no permission, not a serial port) the
// connection is given up with the reason, and a port in use is tried again
// after the pause. A port that does not exist (a USB adapter unplugged) is
// given up too, unless the link keeps trying (Link::keepsTrying): then it is
// looked for again after the link's growing pauses, until it comes back. Every failure to open a port is told in
// words with the device path and the error number.
//
// Install one SerialLink per Link; it hooks itself in as the link's serial
// branch and as the link object's serial writer, and must not outlive the
// link object (ComHw) it was given through the Link.

#include "link/link.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace qln {

class SerialLink : public QObject, public SerialBranch {
    Q_OBJECT
public:
    static constexpr int kBaud = 9600;
    // Pause before the list is tried again when a port is in use.
    static constexpr Ms kInUsePauseMs = 10000;
    // Pause after a port that failed to open, before the next one.
    static constexpr Ms kRetryPauseMs = 1000;
    // Chunk in which input is thrown away when it is not for the parser.
    static constexpr int kDiscardChunk = 500;

    SerialLink(Link& link, SerialDriver& driver, const PortSource& ports, QObject* parent = nullptr);
    ~SerialLink() override;

    // Start of the program: the serial buffer is emptied; a port left open is
    // closed and the port label reset.
    void reset();

    // --- port list, kept in ComHw::portNames / portKinds / portCount ---
    // Reads the list; when it cannot be read the names stay as they were.
    // portIndex is wrapped to 0 when it lies beyond the list.
    void listPorts();
    // A listed port name, or a full path to a terminal device.
    bool portExists(const QString& name) const;
    // The next port of the list; after the last, the first and connect step 0.
    void nextPort();

    // The connect procedure's steps.
    // GivenUp: a port chosen by hand could not be used; nothing more is
    // tried until the next connection starts the procedure again.
    enum class Step {
        Start = 0,
        ListPorts = 1,
        ChoosePort = 2,
        Open = 3,
        Opened = 5,
        InUsePause = 6,
        RetryPause = 7,
        GivenUp = 8
    };

    // --- SerialBranch ---
    bool connectStep() override;
    void close() override;
    void resetConnect() override;
    Ms connectWakeIn(Ms now) const override;
    void deviceAnswered() override { attempt_ = 1; }
    int attempt() const override { return attempt_; }
    Step step() const { return step_; }

    // Reads what the open port holds into the serial buffer and runs the
    // reply parser (Concentrator mode); in other modes the input is dropped.
    void receive();

    // Handle of the open port in the driver, or -1 (mirrored in
    // ComHw::serialPortNumber).
    int port() const { return port_; }

    // The message for a port that cannot be released.
    static QString stuckText(const QString& portName);
    // The hint for a port this user may not open.
    static QString permissionText(const QString& portName);
    // The port chosen by hand that the procedure keeps to, or empty.
    const QString& manualPort() const { return manualName_; }

private:
    void onReadyRead(int port);
    void onPortLost(int port);
    std::int64_t write(const std::uint8_t* bytes, int count);
    void releasePort();
    void discardInput();
    bool manual() const { return hw_.hasLogFlag(ComHw::kManualPort); }
    void reportFailure(const QString& text);
    // A port chosen by hand failed for a reason time may mend: a pause of
    // the link's policy, or the end of the connection without one.
    void retryOrAbandon(const QString& text, Ms now);
    void rememberAdapter(const QString& name);
    // The name the adapter of the chosen port came back under, if it did.
    QString adapterMovedTo() const;

    QPointer<Link> link_;
    ComHw& hw_;
    QPointer<SerialDriver> driver_;
    const PortSource& ports_;
    Step step_ = Step::Start;
    int port_ = -1;
    Ms pauseUntil_ = 0;
    QString manualName_;
    // The port last opened and its adapter's serial number: an adapter
    // unplugged and plugged in again is found under its new name.
    QString openedName_;
    QString openedSerial_;
    QString openedChoice_; // the operator's port when it was opened
    QString lastReported_;
    int attempt_ = 1;
    // Reads again once the RX area has room for bytes that had to wait.
    QTimer backlog_;
};

} // namespace qln
