#include "platform/serial_port.h"

#include "platform/port_list.h"

#include <QSerialPort>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qln {

bool SerialDriver::isSupportedBaud(int baud)
{
    return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

SerialDriver::SerialDriver(QObject* parent) : QObject(parent)
{ }

SerialDriver::~SerialDriver()
{
    for (int p = 0; p < kMaxPorts; ++p)
        closePort(p);
}

QSerialPort* SerialDriver::at(int port) const
{
    if (port < 0 || port >= kMaxPorts)
        return nullptr;
    QSerialPort* sp = ports_[static_cast<std::size_t>(port)];
    return sp && sp->isOpen() ? sp : nullptr;
}

int SerialDriver::fail(Failure why, const char* message, int errnum)
{
    lastFailure_ = why;
    lastErrno_ = errnum;
    if (message)
        qWarning("%s", message);
    return why == Failure::InUse ? kInUse : kFailed;
}

QString SerialDriver::failureText(Failure why, const QString& path, int errnum)
{
    const QString port = QStringLiteral("Serial ") + path + QStringLiteral(": ");
    const QString number = errnum > 0 ? QStringLiteral(" (erro %1).").arg(errnum) : QStringLiteral(".");
    switch (why) {
    case Failure::None: return {};
    case Failure::BadBaud: return port + QStringLiteral("velocidade não suportada") + number;
    case Failure::NoHandle:
        return port + QStringLiteral("portas seriais abertas demais (no máximo %1)").arg(kMaxPorts) + number;
    case Failure::NotFound: return port + QStringLiteral("porta não encontrada") + number;
    case Failure::NoPermission:
        return port
               + QStringLiteral("sem permissão para abrir a porta; o usuário precisa pertencer ao grupo 'dialout' "
                                "(sudo adduser $USER dialout e depois entrar novamente na sessão)")
               + number;
    case Failure::InUse: return port + QStringLiteral("porta ocupada por outro programa") + number;
    case Failure::NotATerminal: return port + QStringLiteral("não é uma porta serial") + number;
    case Failure::Settings:
        return port + QStringLiteral("a porta não aceitou a configuração 9600 8N1, DTR ligado") + number;
    case Failure::Other: break;
    }
    return port + QStringLiteral("não foi possível abrir a porta") + number;
}

int SerialDriver::openPort(const QString& name, int baud, int& port)
{
    port = -1;
    lastFailure_ = Failure::None;
    lastErrno_ = 0;
    if (!isSupportedBaud(baud))
        return fail(Failure::BadBaud, "invalid baudrate", EINVAL);
    auto freeSlot = std::find(ports_.begin(), ports_.end(), nullptr);
    if (freeSlot == ports_.end())
        return fail(Failure::NoHandle, "no free comport handle", EMFILE);

    const QString path = serialDevicePath(name);
    const QByteArray native = path.toLocal8Bit();
    struct stat st { };
    if (name.isEmpty())
        return fail(Failure::NotFound, "unable to open comport", ENOENT);
    if (::stat(native.constData(), &st) != 0) {
        const int why = errno;
        return fail(why == EACCES ? Failure::NoPermission : Failure::NotFound, "unable to open comport", why);
    }
    // Reading and writing a serial port takes membership of its group
    // (dialout on Debian); say so plainly, it is the usual first hurdle.
    if (::access(native.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        fail(Failure::NoPermission, "unable to open comport", errno);
        qWarning("sem permissão para abrir %s: o usuário precisa pertencer ao grupo 'dialout' "
                 "(sudo adduser $USER dialout e depois entrar novamente na sessão)",
                 native.constData());
        return kFailed;
    }

    auto* sp = new QSerialPort(this);
    sp->setPortName(path);
    sp->setBaudRate(baud);
    sp->setDataBits(QSerialPort::Data8);
    sp->setParity(QSerialPort::NoParity);
    sp->setStopBits(QSerialPort::OneStop);
    sp->setFlowControl(QSerialPort::NoFlowControl);
    sp->setReadBufferSize(kReadBufferSize);
    if (!sp->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError e = sp->error();
        delete sp;
        switch (e) {
        // The lock file is held, or the device was opened exclusively
        // (EBUSY): another program uses the port. Missing rights were ruled
        // out above.
        case QSerialPort::PermissionError: return fail(Failure::InUse, nullptr, EBUSY);
        case QSerialPort::DeviceNotFoundError: return fail(Failure::NotFound, "unable to open comport", ENOENT);
        // Opened, but it takes no line settings: not a terminal.
        case QSerialPort::UnsupportedOperationError:
            return fail(Failure::NotATerminal, "unable to set comport dcb settings", ENOTTY);
        default: return fail(Failure::Other, "unable to open comport", EIO);
        }
    }
    if (::flock(static_cast<int>(sp->handle()), LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        sp->close();
        delete sp;
        return why == EWOULDBLOCK ? fail(Failure::InUse, nullptr, EBUSY)
                                  : fail(Failure::Other, "unable to open comport", why);
    }
    // A device without modem lines (a pseudo-terminal) refuses DTR and RTS as
    // unsupported; that is fine. Any other refusal is a broken port.
    bool linesOk = true;
    if (!sp->setDataTerminalReady(true) && sp->error() != QSerialPort::UnsupportedOperationError)
        linesOk = false;
    sp->clearError();
    if (linesOk && !sp->setRequestToSend(false) && sp->error() != QSerialPort::UnsupportedOperationError)
        linesOk = false;
    sp->clearError();
    if (!linesOk) {
        sp->close();
        delete sp;
        return fail(Failure::Settings, "unable to set comport cfg settings", EIO);
    }

    port = static_cast<int>(freeSlot - ports_.begin());
    *freeSlot = sp;
    paths_[static_cast<std::size_t>(port)] = path;
    connect(sp, &QSerialPort::readyRead, this, [this, port] { Q_EMIT readyRead(port); });
    connect(sp, &QSerialPort::errorOccurred, this,
            [this, port](QSerialPort::SerialPortError e) { onError(port, static_cast<int>(e)); });
    return kOk;
}

void SerialDriver::onError(int port, int error)
{
    // A tty whose device is gone reads as end-of-file or fails with EIO;
    // QSerialPort reports either as a read or resource error, and would keep
    // reporting it for as long as the descriptor stays open. Release the port
    // at once and tell the owner.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    QSerialPort* sp = at(port);
    if (!sp)
        return;
    qWarning("porta serial %s perdida: o dispositivo foi desconectado", qPrintable(devicePath(port)));
    closePort(port);
    Q_EMIT portLost(port);
}

int SerialDriver::readPort(int port, std::uint8_t* buffer, int length)
{
    QSerialPort* sp = at(port);
    if (!sp || !buffer || length <= 0)
        return 0;
    const qint64 n = sp->read(reinterpret_cast<char*>(buffer), std::min(length, kMaxRead));
    return n > 0 ? static_cast<int>(n) : 0;
}

std::int64_t SerialDriver::writePort(int port, const std::uint8_t* bytes, int count)
{
    QSerialPort* sp = at(port);
    if (!sp || !bytes || count < 0)
        return -1;
    if (count == 0)
        return 0;
    const qint64 n = sp->write(reinterpret_cast<const char*>(bytes), count);
    if (n != count)
        return -1;
    // Hand the frame to the device now rather than at the next turn of the
    // event loop; flush() does not wait for the line.
    sp->flush();
    return n;
}

bool SerialDriver::closePort(int port)
{
    if (port < 0 || port >= kMaxPorts)
        return true;
    QSerialPort*& slot = ports_[static_cast<std::size_t>(port)];
    QSerialPort* sp = slot;
    if (!sp)
        return true;
    sp->disconnect(this);
    sp->close();
    const bool released = !sp->isOpen();
    slot = nullptr;
    paths_[static_cast<std::size_t>(port)].clear();
    // The port may be closed from inside one of its own signals: delete it
    // once that has returned.
    sp->deleteLater();
    return released;
}

bool SerialDriver::isPortOpen(int port) const
{
    return at(port) != nullptr;
}

int SerialDriver::drainPort(int port)
{
    QSerialPort* sp = at(port);
    if (!sp)
        return 0;
    char sink[kDrainChunk];
    int reads = 0;
    for (;;) {
        ++reads;
        if (sp->read(sink, kDrainChunk) <= 0)
            break;
    }
    // What the device has received but the driver has not fetched yet.
    sp->clear(QSerialPort::Input);
    return reads;
}

std::int64_t SerialDriver::bytesWaiting(int port) const
{
    QSerialPort* sp = at(port);
    return sp ? sp->bytesAvailable() : 0;
}

QString SerialDriver::devicePath(int port) const
{
    return at(port) ? paths_[static_cast<std::size_t>(port)] : QString();
}

int SerialDriver::nativeHandle(int port) const
{
    QSerialPort* sp = at(port);
    return sp ? static_cast<int>(sp->handle()) : -1;
}

} // namespace qln
