/*
 * Stores each offered fuelling record through the FuellingWriter and reports the database's answer
 * through the record's StoreDone callback. follow() keeps serial_ and link_ up to date from the
 * session and the link, and setSerial() fetches the last record stored for that device in the
 * background. answered() counts each outcome, hands newly stored records to next_ and moves last_
 * for the device now followed.
 */
#include "records/stored_fuellings.h"

#include "link/link.h"
#include "session/procedures/fuelling_read.h"
#include "session/session.h"

#include <QPointer>

namespace qln {

StoredFuellings::StoredFuellings(FuellingWriter& writer, FuellingSink* next, QObject* parent)
    : QObject(parent), writer_(writer), next_(next)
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
        // An empty port label keeps the last name.
        if (!text.isEmpty())
            link_ = text;
    });
}

void StoredFuellings::setSerial(const QString& serial)
{
    if (serial == serial_)
        return;
    serial_ = serial;
    // last_ stays -1 until the writer answers, and lastRecordNumber() gives -1 meanwhile.
    last_ = -1;
    if (serial_.isEmpty())
        return;
    // The gap check of the first record compares with the record this
    // device stored last.
    const QPointer<StoredFuellings> self(this);
    // The reply is used only if this object still exists, the serial has not changed since, and no
    // answered record has already set last_.
    writer_.lastRecord(serial_, [self, serial](int last) {
        if (self && self->serial_ == serial && self->last_ < 0)
            self->last_ = last;
    });
}

void StoredFuellings::offer(const QByteArray& record, FuellingLayout layout, StoreDone done)
{
    // Without a serial no write is tried: the failure is signalled and done gets it at once.
    if (serial_.isEmpty()) {
        const QString reason =
            QStringLiteral("Abastecimento não armazenado: número de série do equipamento desconhecido.");
        Q_EMIT storeFailed(reason);
        done({false, reason});
        return;
    }
    StoredFuelling s(serial_, record, layout, QDateTime::currentDateTimeUtc(), link_);
    const QPointer<StoredFuellings> self(this);
    // The serial is copied because another device may be identified before the database answers.
    const QString serial = serial_;
    writer_.put(s, [self, serial, record, layout, done](FuellingDb::Put put, const QString& why) {
        // If this object was destroyed while the write was pending, done is still called, with a
        // failure.
        if (!self) {
            done({false, QStringLiteral("Abastecimento não armazenado: a gravação foi encerrada.")});
            return;
        }
        self->answered(serial, record, layout, put, why, done);
    });
}

void StoredFuellings::answered(const QString& serial, const QByteArray& record, FuellingLayout layout,
                               FuellingDb::Put put, const QString& dbWhy, const StoreDone& done)
{
    const int number = fuellingRecordNumber(record, layout);
    switch (put) {
    case FuellingDb::Put::Failed: {
        const QString reason = QStringLiteral("Abastecimento não armazenado: ") + dbWhy;
        Q_EMIT storeFailed(reason);
        done({false, reason});
        return;
    }
    // A record found already stored is counted and acknowledged but not added to stored_, not
    // handed to next_ and not signalled as stored.
    case FuellingDb::Put::AlreadyStored:
        ++already_;
        // last_ moves only when the answer belongs to the device now followed.
        if (serial == serial_)
            last_ = number;
        done({true, {}});
        return;
    case FuellingDb::Put::StoredDistinct:
        ++distinct_;
        Q_EMIT noted(QStringLiteral("Aviso: o abastecimento %1 de %2 tem número, data e hora de outro já gravado, com "
                                    "conteúdo diferente: gravado como outro abastecimento.")
                         .arg(number)
                         .arg(serial));
        break;
    case FuellingDb::Put::StoredMarked:
        ++marked_;
        Q_EMIT noted(QStringLiteral("Aviso: abastecimento de %1 com número ou data ilegível: gravado com os bytes "
                                    "recebidos e marcado.")
                         .arg(serial));
        break;
    case FuellingDb::Put::Stored: break;
    }
    // Distinct, marked and plain stores all reach here: each counts in stored_ and goes on to
    // next_.
    ++stored_;
    QString nextWhy;
    if (next_ && !next_->take(record, layout, &nextWhy)) {
        // The database holds it: the device may move on. What the list
        // could not keep is only said.
        Q_EMIT storeFailed(nextWhy);
    }
    if (serial == serial_)
        last_ = number;
    Q_EMIT fuellingStored(serial, number);
    // done is called with success after next_ even when next_ refused the record, since the
    // database already holds it.
    done({true, {}});
}

} // namespace qln
