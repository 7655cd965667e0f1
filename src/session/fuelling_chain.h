#pragma once
// Store before you take: a fuelling goes through every store in turn (the
// live fuelling file, a database...) and only once each of them has kept it
// durably does it reach the front sink (the live fuelling list) and may the
// session move the device's read pointer past it. The first store that
// cannot keep it stops the chain: its reason goes back to the session, which
// leaves the record on the device.
//
// A record kept by an earlier store but refused by a later one stays on the
// device and comes again: a store may see a record twice (by its number),
// never miss one.

#include "session/session_ports.h"

#include <memory>
#include <vector>

namespace qln {

class FuellingChain : public FuellingSink {
public:
    explicit FuellingChain(FuellingSink& front) : front_(front) { }

    // Stores run in the order they were added, before the front.
    void addStore(FuellingSink* store)
    {
        if (store)
            stores_.push_back(store);
    }

    // A job that asked for the read reads whatever the front says.
    void setReadingWanted(bool on) { readingWanted_ = on; }
    bool readingEnabled() const override { return readingWanted_ || front_.readingEnabled(); }
    bool take(const QByteArray& record, FuellingLayout layout, QString* why) override
    {
        for (FuellingSink* s : stores_) {
            if (!s->take(record, layout, why))
                return false;
        }
        return front_.take(record, layout, why);
    }
    // Each store answers in turn, at once or later (a database on its
    // writer's thread); the next one is offered the record only once the one
    // before has kept it.
    void offer(const QByteArray& record, FuellingLayout layout, StoreDone done) override
    {
        offerFrom(0, record, layout, std::move(done));
    }
    int lastRecordNumber() const override { return front_.lastRecordNumber(); }

private:
    void offerFrom(std::size_t i, const QByteArray& record, FuellingLayout layout, StoreDone done)
    {
        FuellingSink& sink = i < stores_.size() ? *stores_[i] : front_;
        if (i >= stores_.size()) {
            sink.offer(record, layout, std::move(done));
            return;
        }
        const std::weak_ptr<bool> alive = alive_;
        sink.offer(record, layout, [this, alive, i, record, layout, done](const StoreResult& r) {
            if (!r.stored || alive.expired()) {
                done(r.stored ? StoreResult{false, QString()} : r);
                return;
            }
            offerFrom(i + 1, record, layout, done);
        });
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FuellingSink& front_;
    std::vector<FuellingSink*> stores_;
    bool readingWanted_ = false;
};

} // namespace qln
