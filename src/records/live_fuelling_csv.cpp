#include "records/live_fuelling_csv.h"

#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/live_columns.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qln {

namespace {

QByteArray csvLine(const std::array<QByteArray, kLiveColumns>& texts)
{
    std::array<QByteArrayView, kLiveColumns> cells;
    for (std::size_t c = 0; c < texts.size(); ++c)
        cells[c] = texts[c];
    QByteArray line;
    appendCsvLine(line, cells, kLiveColumns);
    return line;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Where the last complete line of an open file ends (0 when it has none).
qint64 lastLineEnd(QFile& file)
{
    qint64 end = file.size();
    constexpr qint64 kChunk = 4096;
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - kChunk);
        if (!file.seek(from))
            return 0;
        const QByteArray chunk = file.read(end - from);
        if (chunk.size() != end - from)
            return 0;
        const qsizetype lf = chunk.lastIndexOf('\n');
        if (lf >= 0)
            return from + lf + 1;
        end = from;
    }
    return 0;
}

} // namespace

bool LiveFuellingCsv::open(const QString& path, QString* error)
{
    // A file size limit makes the write fail (and the fuelling stay on the
    // device) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool existed = QFileInfo::exists(path);
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    if (!existed) {
        // The new name itself must survive a power cut.
        const int dir =
            ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    // Half a line left by a crash while writing: its fuelling was never
    // taken from the device, so it goes.
    const qint64 size = file_.size();
    const qint64 whole = lastLineEnd(file_);
    if (whole != size && (!file_.resize(whole) || ::fdatasync(file_.handle()) != 0)) {
        if (error)
            *error = file_.errorString();
        file_.close();
        return false;
    }
    rememberTail();
    if (whole == 0) {
        std::array<QByteArray, kLiveColumns> h;
        for (int c = 0; c < kLiveColumns; ++c)
            h[static_cast<std::size_t>(c)] = toWire(liveHeadings()[c]);
        if (!appendBytes(csvLine(h), error)) {
            file_.close();
            return false;
        }
    }
    return true;
}

void LiveFuellingCsv::rememberTail()
{
    // The last lines of the file: a fuelling whose line is already there
    // (written just before a crash, before the device's increment answered)
    // is taken without a second line.
    recent_.clear();
    recentOrder_.clear();
    const qint64 size = file_.size();
    const qint64 from = std::max<qint64>(0, size - kTailBytes);
    if (!file_.seek(from))
        return;
    QByteArray tail = file_.read(size - from);
    file_.seek(size);
    if (from > 0) {
        const qsizetype lf = tail.indexOf('\n');
        tail = lf < 0 ? QByteArray() : tail.mid(lf + 1); // the first line may be cut
    }
    qsizetype start = 0;
    while (start < tail.size()) {
        const qsizetype lf = tail.indexOf('\n', start);
        if (lf < 0)
            break;
        remember(tail.mid(start, lf + 1 - start));
        start = lf + 1;
    }
}

void LiveFuellingCsv::remember(const QByteArray& line)
{
    if (recent_.contains(line))
        return;
    recent_.insert(line);
    recentOrder_.push_back(line);
    while (static_cast<int>(recentOrder_.size()) > kRememberedLines) {
        recent_.remove(recentOrder_.front());
        recentOrder_.pop_front();
    }
}

QByteArray LiveFuellingCsv::line(const LiveFuelling& f)
{
    std::array<QByteArray, kLiveColumns> texts;
    for (int c = 0; c < kLiveColumns; ++c)
        texts[static_cast<std::size_t>(c)] = toWire(liveCell(f, c));
    return csvLine(texts);
}

bool LiveFuellingCsv::appendBytes(const QByteArray& bytes, QString* error)
{
    if (!file_.isOpen()) {
        if (error)
            *error = QStringLiteral("arquivo fechado");
        return false;
    }
    const qint64 before = file_.size();
    QString failure;
    if (file_.write(bytes) != bytes.size())
        failure = file_.errorString();
    else if (::fdatasync(file_.handle()) != 0)
        failure = systemError();
    if (failure.isEmpty())
        return true;
    // Never half a line: back to the last complete one.
    file_.resize(before);
    ::fdatasync(file_.handle());
    file_.unsetError();
    if (error)
        *error = failure;
    return false;
}

bool LiveFuellingCsv::append(const LiveFuelling& f, QString* error)
{
    const QByteArray l = line(f);
    if (recent_.contains(l)) {
        ++alreadyThere_;
        return true;
    }
    if (!appendBytes(l, error))
        return false;
    remember(l);
    return true;
}

bool LiveFuellingCsv::take(const QByteArray& record, FuellingLayout layout, QString* why)
{
    QString error;
    if (append(decodeLiveFuelling(record, layout), &error))
        return true;
    if (why) {
        *why = QStringLiteral("Abastecimento não gravado em %1: %2. A leitura de abastecimentos parou.")
                   .arg(QDir::toNativeSeparators(file_.fileName()), error);
    }
    return false;
}

} // namespace qln
