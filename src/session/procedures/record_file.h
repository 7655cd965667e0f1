#pragma once
// Downloading a record file (states 74-75): 0x1F with the file's kind, then
// the concentrator streams the file's lines instead of answering in a frame.
// The reply parser hands the bytes to the line reader while the transfer
// is active; the transfer ends at the end-of-file line or when the device
// falls silent (5 s for the first bytes, then 2 s, or 10 s once when the
// reader expects a slow part).

#include "session/procedure.h"
#include "session/requests.h"

namespace qln {

class RecordFileDownload : public Procedure {
    Q_OBJECT
public:
    static constexpr Ms kFirstBytesMs = 5000;

    explicit RecordFileDownload(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kRecordFile, sm::kRecordStream};
        return list;
    }
    void step(std::uint8_t state) override;
    void abort() override;
    int wakeIn() const override;

    std::uint8_t start();
    // The request code of a kind ('C' configuration, 'A' fuellings, 'E'
    // events, 'I' identifiers, 'B' nozzle codes, 'D' cloud events), or -1.
    static int kindCode(char kind);
    bool running() const;

Q_SIGNALS:
    // The request left: the reader claims its grid and empties its store.
    void started(const qln::RecordFileRequest& request);
    // Bytes arrived.
    void progress();
    // The transfer ended; `complete` when the end-of-file line arrived.
    void finished(bool complete);

private:
    void end();
};

} // namespace qln
