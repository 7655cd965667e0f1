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

#include "records/fuelling_record.h"
#include "session/session_ports.h"

#include <QFile>
#include <QString>

namespace qln {

class LiveFuellingCsv : public FuellingSink {
public:
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    // One fuelling as a line; false (the file as it was) with the reason.
    bool append(const LiveFuelling& f, QString* error = nullptr);
    // The line of a fuelling, CR LF included.
    static QByteArray line(const LiveFuelling& f);

    // FuellingSink: the record decoded as the live list decodes it, then
    // appended. `why` is the operator's sentence.
    bool take(const QByteArray& record, FuellingLayout layout, QString* why) override;

private:
    bool appendBytes(const QByteArray& bytes, QString* error);

    QFile file_;
};

} // namespace qln
