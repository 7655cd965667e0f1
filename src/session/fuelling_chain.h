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
    int lastRecordNumber() const override { return front_.lastRecordNumber(); }

private:
    FuellingSink& front_;
    std::vector<FuellingSink*> stores_;
    bool readingWanted_ = false;
};

} // namespace qln
