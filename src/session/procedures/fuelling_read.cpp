#include "session/procedures/fuelling_read.h"

#include "link/colours.h"
#include "session/session.h"

#include <QPointer>

namespace qln {

using namespace sm;

namespace {

constexpr int kRecordNumbers = 10000; // record numbers run 0..9999 and wrap
// A jump larger than this is a device whose memory was cleared or whose
// numbers started again, not records someone else read.
constexpr int kLargestGap = 2000;

QString skippedText(int first, int last)
{
    if (first == last)
        return QStringLiteral("Aviso: o abastecimento %1 foi lido por outro leitor deste canal e não passou por este "
                              "console.")
            .arg(first);
    return QStringLiteral("Aviso: os abastecimentos %1 a %2 foram lidos por outro leitor deste canal e não passaram "
                          "por este console.")
        .arg(first)
        .arg(last);
}

} // namespace

int fuellingRecordNumber(const QByteArray& record, FuellingLayout layout)
{
    const QByteArray field = record.mid(layout == FuellingLayout::Basic ? 0 : 1, 6);
    if (field.size() != 6)
        return -1;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
    }
    return field.toInt();
}

std::uint8_t FuellingRead::start()
{
    visitEnd_ = s_.now() + kTcpBudgetMs;
    reads_ = 0;
    incrementFailures_ = 0;
    verifying_ = false;
    current_.clear();
    currentNumber_ = -1;
    if (connection_ != s_.connectionId()) {
        // Another connection may reach another device.
        connection_ = s_.connectionId();
        storedRecord_.clear();
        expectNext_ = -1;
    }
    return sm::kFuelling;
}

bool FuellingRead::budgetSpent() const
{
    if (s_.hw().transport == Transport::Serial)
        return reads_ >= 1; // one record per visit on a serial line
    return reads_ >= kTcpMaxReads || (reads_ > 0 && msReached(s_.now(), visitEnd_));
}

int FuellingRead::wakeIn() const
{
    if (s_.state() == kIncrement && pending_)
        return static_cast<int>(msUntil(s_.now(), storeWaitUntil_)) + 1;
    return kFollowExchange;
}

void FuellingRead::abort()
{
    // A store still waiting answers into nothing: its record is read again
    // on the next connection and found stored by its bytes.
    pending_.reset();
    storedRecord_.clear();
}

void FuellingRead::end(bool backlog)
{
    s_.fuellingReadEnded(backlog);
}

void FuellingRead::step(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    switch (state) {
    case sm::kFuelling: {
        // Records are counted, not attempts: a resend is no new read, and a
        // read that checks an unconfirmed increment is part of it.
        if (!verifying_ && budgetSpent()) {
            end(s_.hw().transport == Transport::Tcp);
            return;
        }
        const FuellingLayout layout = fuellingLayoutFor(s_.firmwareNumber());
        const char* args = layout == FuellingLayout::A2 ? "A2" : layout == FuellingLayout::A1 ? "A1" : "";
        s_.request(layout == FuellingLayout::A2   ? kFuellingA2Reply
                   : layout == FuellingLayout::A1 ? kFuellingA1Reply
                                                  : kFuellingBasicReply,
                   code::kFuelling, -1, args);
        return;
    }

    case kFuellingBasicReply:
    case kFuellingA1Reply:
    case kFuellingA2Reply:
        if (x.await({Command::Fuelling, code::kFuelling, -1, sm::kFuelling}) == Exchange::Result::Matched) {
            const FuellingLayout layout = state == kFuellingA2Reply   ? FuellingLayout::A2
                                          : state == kFuellingA1Reply ? FuellingLayout::A1
                                                                      : FuellingLayout::Basic;
            evaluateFuelling(x.reply(), layout);
        }
        return;

    case kIncrement:
        if (!storedRecord_.isEmpty() && storedRecord_ == current_) {
            s_.request(kIncrementReply, code::kIncrement);
            return;
        }
        if (pending_ && pending_->record == current_) {
            // The store has not answered: the fuelling waits on the device
            // and the cycle goes on; the next visit finds it again.
            if (msReached(s_.now(), storeWaitUntil_))
                end(false);
            return;
        }
        end(false); // the store refused it: said already, read again next cycle
        return;

    case kIncrementReply: {
        // The increment moves the device's read pointer: it is never sent
        // twice blindly. Silence and another code alike are a failed attempt,
        // after which the record is read again: a device that still shows
        // the stored record gets the increment again, one that moved on
        // confirmed it. The count is this step's own: no matched read
        // resets it.
        Expect e{Command::Increment, code::kIncrement, -1, sm::kFuelling};
        e.giveUpHere = false;
        const Exchange::Result res = x.await(e);
        if (res == Exchange::Result::Matched) {
            storedRecord_.clear();
            incrementFailures_ = 0;
            evaluateIncrement(x.reply());
            s_.setState(sm::kFuelling);
            return;
        }
        if (res != Exchange::Result::Resent && res != Exchange::Result::GaveUp)
            return;
        if (++incrementFailures_ >= kIncrementAttempts) {
            incrementFailures_ = 0;
            s_.noReply(Command::Increment);
            end(false); // the connection stays; the next cycle polls status first
            return;
        }
        verifying_ = true;
        x.resetRetries(); // the read that checks has failures of its own
        s_.setState(sm::kFuelling);
        return;
    }
    default: return;
    }
}

void FuellingRead::evaluateFuelling(const ReplyView& r, FuellingLayout layout)
{
    const bool wasVerifying = verifying_;
    verifying_ = false;
    if (r.payloadLength() < 3) {
        // No record waits: whatever an unanswered increment did, it is done.
        if (wasVerifying)
            incrementFailures_ = 0;
        storedRecord_.clear();
        end(false);
        return;
    }
    const QByteArray record = r.payloadFrom(8);
    if (wasVerifying && record != current_) {
        // The device moved on: the increment arrived, its answer did not.
        incrementFailures_ = 0;
        storedRecord_.clear();
        if (currentNumber_ >= 0)
            expectNext_ = (currentNumber_ + 1) % kRecordNumbers;
    }
    current_ = record;
    currentNumber_ = fuellingRecordNumber(record, layout);
    if (!storedRecord_.isEmpty() && record == storedRecord_) {
        // The record stored last, shown again: its increment never reached
        // the device. Increment now, without storing it twice.
        s_.setState(kIncrement);
        return;
    }
    if (pending_) {
        // A store still waits for its answer: no other record is offered
        // before it; the same one waits for it a little longer.
        if (pending_->record == record) {
            storeWaitUntil_ = s_.now() + kStoreWaitMs;
            s_.setState(kIncrement);
        } else {
            end(false);
        }
        return;
    }
    int expected = expectNext_;
    if (expected < 0) {
        // The first record on this connection follows the one the store
        // took last from this device.
        const FuellingSink* sink = s_.fuellingSink();
        const int last = sink ? sink->lastRecordNumber() : -1;
        expected = last < 0 ? -1 : (last + 1) % kRecordNumbers;
    }
    checkGap(expected, currentNumber_);
    expectNext_ = currentNumber_;
    ++reads_;
    offer(record, layout);
}

void FuellingRead::offer(const QByteArray& record, FuellingLayout layout)
{
    FuellingSink* sink = s_.fuellingSink();
    if (!sink) {
        end(false);
        return;
    }
    Pending p;
    p.record = record;
    p.connection = s_.connectionId();
    p.token = ++tokens_;
    pending_ = p;
    storeWaitUntil_ = s_.now() + kStoreWaitMs;
    s_.setState(kIncrement); // before the offer: a sink may answer at once
    const QPointer<FuellingRead> self(this);
    sink->offer(record, layout, [self, p](const StoreResult& result) {
        // The session (or this connection) may have ended meanwhile.
        if (self)
            self->stored(p, result);
    });
}

void FuellingRead::stored(const Pending& p, const StoreResult& result)
{
    if (!pending_ || pending_->token != p.token)
        return; // answered into a visit that was dropped
    pending_.reset();
    if (p.connection != s_.connectionId())
        return; // the record is read again on the new connection
    if (result.stored) {
        storedRecord_ = p.record;
    } else {
        notStored(result.why);
    }
    if (s_.state() == kIncrement)
        s_.step(); // the visit that waits for it goes on at once
}

void FuellingRead::notStored(const QString& why)
{
    // Not kept: the record stays on the device (no increment) and no more
    // are read in this visit.
    const QString text =
        why.isEmpty() ? QStringLiteral("Abastecimento não armazenado: a leitura de abastecimentos parou.") : why;
    s_.say(text, rgb::kRed, 5000);
    Q_EMIT s_.fuellingNotStored(text);
}

void FuellingRead::evaluateIncrement(const ReplyView& r)
{
    const int pointer = static_cast<int>(r.decimalNumber(8, 6, 0) % kRecordNumbers);
    const int expected = currentNumber_ < 0 ? -1 : (currentNumber_ + 1) % kRecordNumbers;
    expectNext_ = pointer;
    if (expected == pointer)
        return;
    s_.say(QStringLiteral("Aviso: Ponteiros não bateram após incremento..."), rgb::kOrange, 2500);
    // The pointer went further than the record just taken: another reader
    // on this channel took the records between.
    checkGap(expected, pointer);
}

void FuellingRead::checkGap(int expected, int got)
{
    if (expected < 0 || got < 0)
        return;
    const int missing = (got - expected + kRecordNumbers) % kRecordNumbers;
    if (missing <= 0 || missing > kLargestGap)
        return;
    const int lastMissing = (got - 1 + kRecordNumbers) % kRecordNumbers;
    const QString text = skippedText(expected, lastMissing);
    s_.say(text, rgb::kOrange, 5000);
    Q_EMIT recordsSkipped(expected, lastMissing, text);
}

} // namespace qln
