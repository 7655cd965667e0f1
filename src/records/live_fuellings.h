#pragma once
// The fuellings read by the session while it polls, in arrival order, for the
// live fuelling list.

#include "records/fuelling_record.h"

#include <QObject>
#include <QVector>

namespace qln {

class LiveFuellings : public QObject {
    Q_OBJECT
public:
    explicit LiveFuellings(QObject* parent = nullptr) : QObject(parent) { }

    // "Ler Abastecimentos": the session reads fuellings only while on.
    bool readingEnabled() const { return reading_; }
    void setReadingEnabled(bool on) { reading_ = on; }

    void add(const LiveFuelling& f)
    {
        rows_.push_back(f);
        lastRecordNumber_ = f.recordNumber;
        Q_EMIT added(static_cast<int>(rows_.size()) - 1);
    }
    void clear()
    {
        rows_.clear();
        Q_EMIT cleared();
    }
    const QVector<LiveFuelling>& rows() const { return rows_; }
    int lastRecordNumber() const { return lastRecordNumber_; }

Q_SIGNALS:
    void added(int index);
    void cleared();

private:
    QVector<LiveFuelling> rows_;
    int lastRecordNumber_ = -1;
    bool reading_ = false;
};

} // namespace qln
