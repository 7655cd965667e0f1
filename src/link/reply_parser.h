#pragma once
// Cuts the received bytes of a link buffer into reply frames
// ('>' '!' length payload checksum CR), checks length and checksum, decodes the
// payload pairs into bytes and dispatches every good reply.

#include "link/com_hw.h"
#include "link/record_stream.h"
#include "platform/clock.h"

namespace qln {

// Who receives the dispatched replies.
class ReplyHandler {
public:
    virtual ~ReplyHandler() = default;
    // An ordinary reply is complete in `buffer`: run one session step.
    virtual void ordinaryReply(LinkBuffer& buffer) = 0;
    // An ordinary reply that arrived before the request now awaited went out
    // (it followed an earlier reply in the same read): it answers nothing
    // awaited, but may settle an answer owed to an earlier request.
    virtual void staleReply(const LinkBuffer&) { }
    // A wireless-server message was rebuilt in the tunnel buffer
    // (STX, payload bytes, ETX).
    virtual void tunnelMessage(LinkBuffer& tunnel) = 0;
    // Bytes of a streamed record file were handed to the line reader.
    virtual void streamProgress() { }
};

class ReplyParser {
public:
    // Parser states
    enum State : std::int32_t {
        kStart = 0,
        kMarker = 1,
        kLen1 = 2,
        kLen2 = 3,
        kLen3 = 4,
        kLen4 = 5,
        kPayloadHigh = 6,
        kPayloadLow = 7,
        kSum1 = 10,
        kSum2 = 11,
        kEnd = 12,
    };
    static constexpr int kMaxBytesPerCall = 10001;

    ReplyParser(ComHw& hw, const Clock& clock) : hw_(hw), clock_(clock) { }

    void setHandler(ReplyHandler* h) { handler_ = h; }
    void setRecordStream(RecordTransfer* transfer, RecordLineReader* reader)
    {
        transfer_ = transfer;
        reader_ = reader;
    }

    // Parses the bytes of `buffer` from parsePos up to rxCount.
    void parse(LinkBuffer& buffer);
    // Makes room in the RX area for what still waits to be read: bytes that
    // can no longer belong to a reply (noise before a '>', frames already
    // judged) are dropped, and what is kept moves to the start.
    static void makeRoom(LinkBuffer& buffer);

private:
    // Runs the state table on one byte; returns true when a frame was sent
    // from inside a dispatch (the RX area was emptied).
    bool feed(LinkBuffer& b, std::uint8_t c);
    void startFrame(LinkBuffer& b, std::uint8_t c);
    // Returns true when the reply was a wireless notification (acknowledged).
    bool dispatch(LinkBuffer& b);
    void acknowledgeNotification();
    // Moves the bytes [from, end) that followed a dispatched frame to the
    // start of the RX area emptied by a frame sent during the dispatch, so
    // that they are parsed (a notification after a reply is not lost).
    // `staleCount` of them arrived before the request now awaited.
    void restoreTail(LinkBuffer& b, std::int32_t from, std::int32_t end, std::int32_t staleCount);

    ComHw& hw_;
    const Clock& clock_;
    ReplyHandler* handler_ = nullptr;
    RecordTransfer* transfer_ = nullptr;
    RecordLineReader* reader_ = nullptr;
    bool resume_ = false;
};

} // namespace qln
