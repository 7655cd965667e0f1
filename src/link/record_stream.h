#pragma once
// Hand-over of the received bytes to a record-file line reader while the
// concentrator streams a record file instead of answering in frames.

#include "platform/clock.h"

#include <cstdint>

namespace qln {

struct RecordTransfer {
    bool active = false;   // the stream owns the received bytes
    Ms deadline = 0;       // the transfer ends when this passes without data
    bool longWait = false; // the reader expects a slow part: wait 10 s once
    bool done = false;     // the reader saw the end of the file
};

class RecordLineReader {
public:
    virtual ~RecordLineReader() = default;
    // Consumes every byte given; may set transfer.longWait or transfer.done.
    virtual void parseRecordBytes(const std::uint8_t* data, int count, RecordTransfer& transfer) = 0;
};

} // namespace qln
