#pragma once
// The fuellings read by the session while it polls, in arrival order, for the
// live fuelling list. The list keeps the newest kMaxRows; beyond that the
// oldest leave, and it says how many have left.

#include "records/fuelling_record.h"
#include "session/session_ports.h"

#include <QObject>

#include <deque>

namespace qln {

class LiveFuellings : public QObject, public FuellingSink {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100000;
    // A run without windows writes every row to its file as it comes and
    // keeps only this many in memory.
    static constexpr int kHeadlessRows = 200;

    explicit LiveFuellings(QObject* parent = nullptr) : QObject(parent) { }

    // "Ler Abastecimentos": the session reads fuellings only while on, and
    // never while the store behind the list is unavailable.
    bool readingEnabled() const override { return reading_ && unavailable_.isEmpty(); }
    bool readingWanted() const { return reading_; }
    // Why no fuelling can be read live (the store behind the list could not
    // be opened); empty when they can.
    const QString& unavailable() const { return unavailable_; }
    void setUnavailable(const QString& why)
    {
        if (why == unavailable_)
            return;
        unavailable_ = why;
        Q_EMIT unavailableChanged(why);
    }
    void setReadingEnabled(bool on)
    {
        if (on == reading_)
            return;
        reading_ = on;
        Q_EMIT readingChanged(on);
    }

    void add(const LiveFuelling& f)
    {
        if (static_cast<int>(rows_.size()) >= maxRows_) {
            Q_EMIT aboutToDropOldest();
            rows_.pop_front();
            ++dropped_;
            Q_EMIT oldestDropped();
        }
        rows_.push_back(f);
        ++shown_;
        lastRecordNumber_ = f.recordNumber;
        Q_EMIT added(static_cast<int>(rows_.size()) - 1);
    }
    // "Limpar Tela": the list starts again (the pointer check keeps the last
    // record number).
    void clear()
    {
        Q_EMIT aboutToClear();
        rows_.clear();
        shown_ = 0;
        dropped_ = 0;
        Q_EMIT cleared();
    }
    // The session's record, decoded and listed.
    bool take(const QByteArray& record, FuellingLayout layout, QString* /*why*/) override
    {
        add(decodeLiveFuelling(record, layout));
        return true;
    }
    const std::deque<LiveFuelling>& rows() const { return rows_; }
    int lastRecordNumber() const override { return lastRecordNumber_; }
    // Fuellings shown since the list was last cleared (kept or dropped).
    int shown() const { return shown_; }
    // Oldest rows that left the list to make room.
    int dropped() const { return dropped_; }
    // Tests use a smaller list.
    void setMaxRows(int n) { maxRows_ = n < 1 ? 1 : n; }
    int maxRows() const { return maxRows_; }

Q_SIGNALS:
    void added(int index);
    void aboutToDropOldest();
    void oldestDropped();
    void aboutToClear();
    void cleared();
    void readingChanged(bool on);
    void unavailableChanged(const QString& why);

private:
    std::deque<LiveFuelling> rows_;
    int lastRecordNumber_ = -1;
    int shown_ = 0;
    int dropped_ = 0;
    int maxRows_ = kMaxRows;
    bool reading_ = false;
    QString unavailable_;
};

} // namespace qln
