#include "records/stored_fuellings.h"

#include "link/link.h"
#include "session/session.h"

namespace qln {

namespace {

int recordNumberOf(const QByteArray& record, FuellingLayout layout)
{
    bool ok = false;
    const int n = record.mid(layout == FuellingLayout::Basic ? 0 : 1, 6).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

StoredFuellings::StoredFuellings(FuellingDb& db, FuellingSink* next, QObject* parent)
    : QObject(parent), db_(db), next_(next)
{ }

void StoredFuellings::follow(Session& session, Link& link)
{
    connect(&session, &Session::identified, this,
            [this](const Identification& id, bool) { setSerial(id.serialNumber.trimmed()); });
    // Another device may answer the next connection: nothing is stored
    // before it has said who it is.
    connect(&session, &Session::connectedChanged, this, [this](bool up) {
        if (!up)
            serial_.clear();
    });
    connect(&link, &Link::portLabelChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            link_ = text;
    });
}

void StoredFuellings::setSerial(const QString& serial)
{
    if (serial == serial_)
        return;
    serial_ = serial;
    // The pointer check after the first increment compares with the record
    // this device stored last.
    if (!serial_.isEmpty())
        last_ = db_.lastRecord(serial_);
}

bool StoredFuellings::take(const QByteArray& record, FuellingLayout layout, QString* why)
{
    QString reason;
    if (serial_.isEmpty()) {
        reason = QStringLiteral("Abastecimento não armazenado: número de série do equipamento desconhecido.");
    } else {
        StoredFuelling s;
        s.serial = serial_;
        s.raw = record;
        s.layout = layout;
        s.readAt = QDateTime::currentDateTimeUtc();
        s.link = link_;
        QString dbWhy;
        switch (db_.put(s, &dbWhy)) {
        case FuellingDb::Put::Failed: reason = QStringLiteral("Abastecimento não armazenado: ") + dbWhy; break;
        case FuellingDb::Put::AlreadyStored:
            ++already_;
            last_ = recordNumberOf(record, layout);
            return true;
        case FuellingDb::Put::Stored: {
            ++stored_;
            QString nextWhy;
            if (next_ && !next_->take(record, layout, &nextWhy)) {
                // The database holds it: the device may move on. What the
                // list could not keep is only said.
                Q_EMIT storeFailed(nextWhy);
            }
            last_ = recordNumberOf(record, layout);
            Q_EMIT fuellingStored(serial_, last_);
            return true;
        }
        }
    }
    if (why)
        *why = reason;
    Q_EMIT storeFailed(reason);
    return false;
}

} // namespace qln
