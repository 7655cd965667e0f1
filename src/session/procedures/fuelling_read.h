#pragma once
// The fuelling read of the poll cycle (states 38-43): "Obter Abastecimento"
// (0x02) asks for the oldest unread fuelling, the record is offered to the
// fuelling sink, and only once the sink says it is stored does "Incremento"
// (0x06) move the device's read pointer past it.
//
// The store may answer later (a database written on a thread of its own):
// the procedure waits for it a short while, then hands the link back to the
// cycle; the record stays on the device and, read again at the next visit,
// is incremented at once when its store was confirmed meanwhile (the same
// bytes are never offered twice).
//
// The increment has a bounded life: silence and a reply with another code
// both count as failed attempts, each followed by a read of the record to
// learn whether the pointer moved anyway; the fourth failed attempt ends the
// read for this cycle with the command's message, without closing the
// connection. A visit reads for a time budget (over TCP) rather than a
// fixed number of records, so that a backlog drains at the link's pace
// while the nozzle status is still read between two visits; over a serial
// line one record is read per visit.

#include "session/fuelling_layout.h"
#include "session/procedure.h"
#include "session/session_ports.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qln {

class FuellingRead : public Procedure {
    Q_OBJECT
public:
    // How long a visit over TCP may go on starting new reads.
    static constexpr Ms kTcpBudgetMs = 400;
    // Records read at most in one visit over TCP, whatever the clock says.
    static constexpr int kTcpMaxReads = 400;
    // How long a visit waits for the sink's answer before the cycle goes on.
    static constexpr Ms kStoreWaitMs = 250;
    // Failed increments (silence or another code) that end a visit.
    static constexpr int kIncrementAttempts = 4;

    explicit FuellingRead(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kFuelling,        sm::kFuellingBasicReply, sm::kFuellingA1Reply,
                                                sm::kFuellingA2Reply, sm::kIncrement,          sm::kIncrementReply};
        return list;
    }
    void step(std::uint8_t state) override;
    void abort() override;
    int wakeIn() const override;

    // The cycle enters the read: its first state.
    std::uint8_t start();

    // Whether a store offered earlier has not answered yet.
    bool storeWaiting() const { return pending_.has_value(); }

Q_SIGNALS:
    // The device's read pointer (or the record read next) shows that
    // records were read past by someone else: `first`..`last` (wrapping at
    // 9999) were never read here.
    void recordsSkipped(int first, int last, const QString& text);

private:
    struct Pending {
        QByteArray record;
        std::uint64_t connection = 0;
        std::uint64_t token = 0;
    };

    void evaluateFuelling(const ReplyView& r, FuellingLayout layout);
    void evaluateIncrement(const ReplyView& r);
    void offer(const QByteArray& record, FuellingLayout layout);
    void stored(const Pending& p, const StoreResult& result);
    void notStored(const QString& why);
    bool budgetSpent() const;
    void end(bool backlog);
    // Says which records were skipped when `got` is not the number
    // `expected` (both -1 when unknown).
    void checkGap(int expected, int got);

    // The visit
    Ms visitEnd_ = 0;
    int reads_ = 0;
    int incrementFailures_ = 0;
    bool verifying_ = false;
    Ms storeWaitUntil_ = 0;
    QByteArray current_; // the record this visit works on
    int currentNumber_ = -1;

    // Across visits: the store offered and not answered yet, and the record
    // stored whose increment the device has not confirmed.
    std::optional<Pending> pending_;
    std::uint64_t tokens_ = 0;
    QByteArray storedRecord_;
    // The number the next new record should carry on this connection, -1
    // when unknown.
    int expectNext_ = -1;
    std::uint64_t connection_ = 0;
};

// The record number of a record in its layout, -1 when it is no number.
int fuellingRecordNumber(const QByteArray& record, FuellingLayout layout);

} // namespace qln
