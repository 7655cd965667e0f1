#pragma once
// The concentrator's boot monitor: it takes the firmware image as binary
// Intel HEX records written raw on the line (':' length address type data
// checksum), checks each record's checksum, acknowledges every 256 image
// bytes, and rebuilds the image it received so that tests can compare it
// with the file. An erase (0x1C 0xBE) empties it. Its answers are reply
// frames whose payload is text: "x04N" for an address record, "x00N" for a
// group of 256 bytes (the group refused: "x00E"), "x01F" for the end.
// Plain logic; the Simulator routes the record bytes here.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <vector>

namespace qln::sim {

class BootMonitor {
public:
    static constexpr int kGroup = 256;
    static constexpr std::uint32_t kMaxImage = 16u << 20;

    // A record is under way: every byte belongs to it.
    bool busy() const { return state_ != State::Idle; }
    // One byte of a record; returns the payload of the answer due when the
    // byte completed a record that deserves one (empty otherwise).
    QByteArray feed(char c);
    void erase();

    // The image as rebuilt (0xFF where nothing was written).
    const QByteArray& image() const { return image_; }
    bool ended() const { return ended_; }

    // Faults: the Nth group (counting from 1) is refused, or left without an
    // answer, once.
    int refuseGroup = 0;
    int silentGroup = 0;
    // Fault: from the refuseGroup-th group on, every group is refused, its
    // resends too.
    bool refuseAlways = false;
    // Fault: the monitor reads every record and never answers.
    bool mute = false;
    // Called when the end record was acknowledged.
    std::function<void()> onEnded;

    // What was seen
    int erases = 0;
    int records = 0;
    int badRecords = 0;
    int groups = 0;
    int groupsRefused = 0;
    std::vector<std::uint32_t> addressRecords; // the upper addresses, in order

private:
    enum class State { Idle, Length, Body };
    struct Pending {
        std::uint32_t address = 0;
        QByteArray data;
    };
    QByteArray record(const QByteArray& r);
    void commit();

    State state_ = State::Idle;
    QByteArray rec_;
    int need_ = 0;
    std::uint32_t upper_ = 0;
    int sinceAck_ = 0;
    bool groupBad_ = false;
    std::vector<Pending> pending_;
    QByteArray image_;
    bool ended_ = false;
    bool refusedOnce_ = false;
    bool silentOnce_ = false;
};

} // namespace qln::sim
