#pragma once
// The live fuelling file (--live-fuellings): every fuelling the session reads
// becomes one line of a CSV file with the live list's 19 columns, and is
// taken only once that line is on the disk. The line is written whole and
// flushed to the disk (fdatasync) before take() says yes; when the write or
// the flush fails the file is cut back to its last complete line and take()
// says no with the reason, so the record stays on the device. A new or
// empty file gets the heading line first; a file that ends in half a line
// (a crash while writing) is cut back to its last complete line when opened.
// A back office may read the file while it grows.
//
// Exactly once: on open the sink reads the file's last lines; a fuelling
// whose line is already there (written just before a crash, while the
// device's answer to the increment was still awaited) is taken without a
// second line.

#include "records/fuelling_record.h"
#include "session/session_ports.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <deque>

namespace qln {

class LiveFuellingCsv : public FuellingSink {
public:
    // How much of the end of the file is read on open, and how many lines
    // are remembered.
    static constexpr qint64 kTailBytes = 1 << 20;
    static constexpr int kRememberedLines = 4000;

    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    // One fuelling as a line; false (the file as it was) with the reason. A
    // line already among the last ones of the file is not written again.
    bool append(const LiveFuelling& f, QString* error = nullptr);
    // The line of a fuelling, CR LF included.
    static QByteArray line(const LiveFuelling& f);

    // FuellingSink: the record decoded as the live list decodes it, then
    // appended. `why` is the operator's sentence.
    bool take(const QByteArray& record, FuellingLayout layout, QString* why) override;

    // Fuellings found already written.
    int alreadyThere() const { return alreadyThere_; }

private:
    bool appendBytes(const QByteArray& bytes, QString* error);
    void rememberTail();
    void remember(const QByteArray& line);

    QFile file_;
    QSet<QByteArray> recent_;
    std::deque<QByteArray> recentOrder_;
    int alreadyThere_ = 0;
};

} // namespace qln
