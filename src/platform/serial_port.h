#pragma once
// The console's serial driver: a small table of open ports with open, read,
// write, drain and close, over QSerialPort.
//
// A port is opened by its name as the user knows it ("ttyUSB0", opened as
// /dev/ttyUSB0) or by a full device path ("/dev/pts/3"), always 8 data bits,
// no parity, 1 stop bit, DTR on, RTS off, no flow control, and exclusively:
// QSerialPort takes the port's lock file and TIOCEXCL, and the driver adds an
// flock() so that tools which lock that way see the port as taken too.
//
// Nothing here blocks: reads return what has arrived, and readyRead(port)
// says when something has.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QSerialPort;

namespace qln {

class SerialDriver : public QObject {
    Q_OBJECT
public:
    // Results of openPort().
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kInUse = 5;

    static constexpr int kMaxPorts = 16;
    static constexpr int kMaxRead = 4096;
    static constexpr int kDrainChunk = 50;
    // Bytes the driver holds for a port that is not being read; beyond it the
    // device's own buffer fills up.
    static constexpr int kReadBufferSize = 64 * 1024;

    static constexpr std::array<int, 13> kBaudRates = {110,   300,   600,   1200,   2400,   4800,  9600,
                                                       19200, 38400, 57600, 115200, 128000, 256000};
    static bool isSupportedBaud(int baud);

    // Why the last openPort() failed.
    enum class Failure { None, BadBaud, NoHandle, NotFound, NoPermission, InUse, NotATerminal, Settings, Other };

    explicit SerialDriver(QObject* parent = nullptr);
    ~SerialDriver() override;

    // Opens `name` at `baud`. Returns kOk and the port's handle number in
    // `port`, kInUse when another program holds the port, kFailed otherwise.
    int openPort(const QString& name, int baud, int& port);
    // Reads what is waiting, at most min(length, kMaxRead) bytes; 0 when
    // nothing is waiting or the handle is not open.
    int readPort(int port, std::uint8_t* buffer, int length);
    // Writes all bytes in order; the count written, or -1.
    std::int64_t writePort(int port, const std::uint8_t* bytes, int count);
    // Closes the port and frees its handle. False only when the port could
    // not be released.
    bool closePort(int port);
    bool isPortOpen(int port) const;
    // Throws away what the port holds, kDrainChunk bytes per read, and what
    // the device has received but not yet handed over. Returns the number of
    // reads (the last one finds nothing); 0 when the handle is not open.
    int drainPort(int port);

    // Bytes received and not yet read.
    std::int64_t bytesWaiting(int port) const;
    // The device path of an open port ("/dev/ttyUSB0").
    QString devicePath(int port) const;
    // The file descriptor of an open port, for diagnostics; -1 otherwise.
    int nativeHandle(int port) const;

    Failure lastFailure() const { return lastFailure_; }
    // The system's error number behind the last failure (ENOENT, EACCES,
    // EBUSY...), 0 when there was none.
    int lastErrno() const { return lastErrno_; }
    // The operator's words for a failure to open the port at `path`, with
    // the error number once at the end ("Serial /dev/ttyUSB0: porta não
    // encontrada (erro 2).").
    static QString failureText(Failure why, const QString& path, int errnum);

Q_SIGNALS:
    // Bytes arrived on `port`.
    void readyRead(int port);
    // The device of `port` went away (an adapter was unplugged, the other
    // end of a pseudo-terminal closed). The port has been closed already.
    void portLost(int port);

private:
    QSerialPort* at(int port) const;
    int fail(Failure why, const char* message, int errnum);
    void onError(int port, int error);

    std::array<QSerialPort*, kMaxPorts> ports_{};
    std::array<QString, kMaxPorts> paths_;
    Failure lastFailure_ = Failure::None;
    int lastErrno_ = 0;
};

} // namespace qln
