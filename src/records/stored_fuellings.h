#pragma once
// The session's fuellings into the fuelling database: each record is
// committed, in a transaction of its own, before take() lets the session
// send its increment. A record the database already holds (read again after
// the console was stopped between storing it and the device's answer to
// the increment) is taken without a second row. What was newly stored goes
// on to `next` (the live fuelling list), which also says whether the live
// read is on.

#include "records/fuelling_db.h"
#include "session/session_ports.h"

#include <QObject>
#include <QString>

namespace qln {

class Session;
class Link;

class StoredFuellings : public QObject, public FuellingSink {
    Q_OBJECT
public:
    StoredFuellings(FuellingDb& db, FuellingSink* next = nullptr, QObject* parent = nullptr);

    // Learns the device's serial number from the session's identification
    // and the link's name from `link`.
    void follow(Session& session, Link& link);
    void setSerial(const QString& serial);
    const QString& serial() const { return serial_; }
    void setLinkText(const QString& text) { link_ = text; }

    bool readingEnabled() const override { return next_ ? next_->readingEnabled() : reading_; }
    void setReadingEnabled(bool on) { reading_ = on; }
    bool take(const QByteArray& record, FuellingLayout layout, QString* why) override;
    int lastRecordNumber() const override { return last_; }

    // Records stored, and records found already stored.
    int stored() const { return stored_; }
    int alreadyStored() const { return already_; }

Q_SIGNALS:
    void fuellingStored(const QString& serial, int record);
    void storeFailed(const QString& why);

private:
    FuellingDb& db_;
    FuellingSink* next_ = nullptr;
    QString serial_;
    QString link_;
    int last_ = -1;
    int stored_ = 0;
    int already_ = 0;
    bool reading_ = false;
};

} // namespace qln
