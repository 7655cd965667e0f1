/*
 * Parses firmware records fed one raw byte at a time and rebuilds the image from them. A ':'
 * starts a record, the next byte gives its data length and so its full size, and bytes are
 * collected until it is complete. record() checks the checksum, keeps the upper address from type
 * 0x04 records, and buffers data records in pending_ until 256 data bytes have arrived. That group
 * is then refused, left unanswered, or committed into image_ with 0xFF filling any gaps. The end
 * record commits what is left and calls onEnded.
 */
#include "sim/boot_monitor.h"

namespace qln::sim {

QByteArray BootMonitor::feed(char c)
{
    // The ':' is never stored, so index 0 of rec_ is the length byte, which is the layout record()
    // reads.
    switch (state_) {
    case State::Idle:
        if (c == ':') {
            rec_.clear();
            state_ = State::Length;
        }
        return {};
    case State::Length:
        rec_ += c;
        // length, address (2), type, data, checksum
        need_ = 1 + 2 + 1 + static_cast<std::uint8_t>(c) + 1;
        state_ = State::Body;
        return {};
    case State::Body:
        rec_ += c;
        if (rec_.size() < need_)
            return {};
        state_ = State::Idle;
        // A mute monitor only counts the record: it does no checksum, counts no group and leaves
        // the image unchanged.
        if (mute) {
            ++records;
            return {};
        }
        return record(rec_);
    }
    return {};
}

QByteArray BootMonitor::record(const QByteArray& r)
{
    ++records;
    // The bytes of a good record, checksum included, add up to 0 modulo 256: 02 00 00 04 00 01
    // with checksum F9 sum to 0x100.
    std::uint8_t sum = 0;
    for (char c : r)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    const auto u = [&r](int i) { return static_cast<std::uint8_t>(r.at(i)); };
    const int length = u(0);
    const std::uint32_t address = (std::uint32_t{u(1)} << 8) | u(2);
    const int type = u(3);
    const bool good = sum == 0;
    if (!good)
        ++badRecords;
    switch (type) {
    case 0x04:
        if (!good || length != 2)
            return "x04E";
        // This value becomes the high 16 bits of every later data address, until the next 0x04
        // record or erase().
        upper_ = (std::uint32_t{u(4)} << 8) | u(5);
        addressRecords.push_back(upper_);
        return "x04N";
    case 0x00: {
        // An address past what any concentrator holds is a bad record (the
        // sum in 64 bits: a record at the top of the address space must not
        // wrap round to a small end).
        if (!good || std::uint64_t{(upper_ << 16) | address} + static_cast<std::uint64_t>(length) > kMaxImage)
            groupBad_ = true;
        // Once one record is bad, the rest of its group is not buffered. Its length still counts
        // toward the group, so the answer comes at the same byte count.
        if (!groupBad_)
            pending_.push_back({(upper_ << 16) | address, r.mid(4, length)});
        sinceAck_ += length;
        // A group closes on its byte count, not on its record count: sixteen 16-byte records close
        // one. A record that overshoots 256 still resets sinceAck_ to 0.
        if (sinceAck_ < kGroup)
            return {};
        sinceAck_ = 0;
        ++groups;
        // Each fault fires once, and groups also counts resent groups. refusedOnce_ is set only
        // when the fault group itself is refused, so an earlier checksum refusal does not use up
        // the fault.
        const bool refuse = groupBad_ || (refuseGroup == groups && !refusedOnce_);
        const bool silent = !refuse && silentGroup == groups && !silentOnce_;
        groupBad_ = false;
        if (refuse) {
            refusedOnce_ = refusedOnce_ || refuseGroup == groups;
            ++groupsRefused;
            pending_.clear();
            return "x00E";
        }
        if (silent) {
            silentOnce_ = true;
            pending_.clear(); // as if the line lost the group
            return {};
        }
        commit();
        return "x00N";
    }
    case 0x01:
        if (!good)
            return "x01E";
        // An end record after a bad partial group is refused, and the partial data is dropped.
        if (groupBad_) {
            groupBad_ = false;
            pending_.clear();
            return "x01E";
        }
        commit();
        // This resets the byte count so that a following image starts its groups fresh.
        sinceAck_ = 0;
        ended_ = true;
        if (onEnded)
            onEnded();
        return "x01F";
    default: return {};
    }
}

void BootMonitor::commit()
{
    for (const Pending& p : pending_) {
        // Entries are written in arrival order, so a later overlapping write wins. Data of 16
        // bytes at 0x100 on an empty image makes it 0x110 bytes long, with the first 0x100 bytes
        // set to 0xFF.
        const qsizetype end = static_cast<qsizetype>(p.address) + p.data.size();
        if (end > image_.size())
            image_.append(QByteArray(end - image_.size(), static_cast<char>(0xFF)));
        image_.replace(static_cast<qsizetype>(p.address), p.data.size(), p.data);
    }
    pending_.clear();
}

// The counters other than addressRecords are kept, and the parser state is not reset.
void BootMonitor::erase()
{
    ++erases;
    image_.clear();
    pending_.clear();
    sinceAck_ = 0;
    upper_ = 0;
    groupBad_ = false;
    ended_ = false;
    addressRecords.clear();
}

} // namespace qln::sim
