#pragma once
// The session's fuellings into the fuelling database: each record offered
// is committed, in a transaction of its own on the writer's thread, and only
// the database's answer lets the session send its increment; meanwhile the
// session goes on polling. A record the database already holds with the
// same bytes (read again after the console was stopped between storing it
// and the device's answer to the increment, or stored by another reader) is
// taken without a second row. What was newly stored goes on to `next` (the
// live fuelling list), which also says whether the live read is on.

#include "records/fuelling_writer.h"
#include "session/session_ports.h"

#include <QObject>
#include <QString>

namespace qln {

class Session;
class Link;

class StoredFuellings : public QObject, public FuellingSink {
    Q_OBJECT
public:
    StoredFuellings(FuellingWriter& writer, FuellingSink* next = nullptr, QObject* parent = nullptr);

    // Learns the device's serial number from the session's identification
    // and the link's name from `link`.
    void follow(Session& session, Link& link);
    void setSerial(const QString& serial);
    const QString& serial() const { return serial_; }
    void setLinkText(const QString& text) { link_ = text; }

    bool readingEnabled() const override { return next_ ? next_->readingEnabled() : reading_; }
    void setReadingEnabled(bool on) { reading_ = on; }
    // The database answers later: offer() is the way in.
    void offer(const QByteArray& record, FuellingLayout layout, StoreDone done) override;
    int lastRecordNumber() const override { return last_; }

    // Records stored, and records found already stored.
    int stored() const { return stored_; }
    int alreadyStored() const { return already_; }
    // Records stored beside another with the same key, and records stored
    // with an unreadable number or date.
    int distinct() const { return distinct_; }
    int marked() const { return marked_; }

Q_SIGNALS:
    void fuellingStored(const QString& serial, int record);
    void storeFailed(const QString& why);
    // Something worth telling about a stored record (a second fuelling
    // under a stored key, an unreadable number or date).
    void noted(const QString& text);

private:
    void answered(const QString& serial, const QByteArray& record, FuellingLayout layout, FuellingDb::Put put,
                  const QString& dbWhy, const StoreDone& done);

    FuellingWriter& writer_;
    FuellingSink* next_ = nullptr;
    QString serial_;
    QString link_;
    int last_ = -1;
    int stored_ = 0;
    int already_ = 0;
    int distinct_ = 0;
    int marked_ = 0;
    bool reading_ = false;
};

} // namespace qln
