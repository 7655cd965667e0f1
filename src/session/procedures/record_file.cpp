/*
 * Downloads a record file in two states. kRecordFile sends the request and arms the shared
 * RecordTransfer; kRecordStream then emits progress on each step while the transfer runs. When the
 * transfer's deadline passes or its done flag is set, end clears the link's receive buffer, closes
 * a RecordFile intent as Accepted or NotConfirmed and emits finished. abort runs end only while
 * the transfer is active.
 */
#include "session/procedures/record_file.h"

#include "session/session.h"

namespace qln {

using namespace sm;

int RecordFileDownload::kindCode(char kind)
{
    switch (kind) {
    case 'C': return 0x01;
    case 'A': return 0x02;
    case 'E': return 0x03;
    case 'I': return 0x04;
    case 'B': return 0x05;
    case 'D': return 0x06;
    default: return -1;
    }
}

std::uint8_t RecordFileDownload::start()
{
    return kRecordFile;
}

bool RecordFileDownload::running() const
{
    return s_.state() == kRecordStream;
}

int RecordFileDownload::wakeIn() const
{
    const RecordTransfer& t = s_.recordTransfer();
    // One millisecond past the deadline, so that the wake-up falls after it and msAfter is already
    // true.
    return static_cast<int>(msUntil(s_.now(), t.deadline)) + 1;
}

void RecordFileDownload::step(std::uint8_t state)
{
    RecordTransfer& t = s_.recordTransfer();
    ComHw& hw = s_.hw();
    if (state == kRecordFile) {
        const RecordFileRequest* request = s_.inFlightArgs<RecordFileRequest>();
        const RecordFileRequest rf = request ? *request : RecordFileRequest{};
        const int code = kindCode(rf.kind);
        // An unknown kind is never sent: the intent ends as NotSent.
        if (code < 0) {
            s_.finishIntent({IntentEnd::NotSent, QStringLiteral("Erro: tipo de arquivo de registros desconhecido.")});
            s_.setState(kSettle);
            return;
        }
        hw.beginFrame();
        hw.appendHexByte(code::kRecordFile);
        hw.appendHexByte(static_cast<std::uint8_t>(code));
        // Only the event kinds 'E' and 'D' carry a count, as four digits, and only when it is
        // non-zero.
        if ((rf.kind == 'E' || rf.kind == 'D') && rf.count != 0)
            hw.appendDecimal(rf.count, 4);
        hw.closeFrame();
        s_.intentSent();
        Q_EMIT started(rf);
        t.done = false;
        t.longWait = false;
        t.active = true;
        t.deadline = s_.now() + kFirstBytesMs;
        s_.setState(kRecordStream);
        return;
    }
    // The stream goes on while the deadline has not passed and the end-of-file flag is not set.
    if (!msAfter(s_.now(), t.deadline) && !t.done) {
        Q_EMIT progress();
        return;
    }
    end();
    s_.setState(s_.cycleStart());
}

void RecordFileDownload::end()
{
    RecordTransfer& t = s_.recordTransfer();
    const bool done = t.done;
    t.active = false;
    if (LinkBuffer* b = s_.hw().activeLinkBuffer()) {
        // Clearing the receive buffer and the parser state keeps stream bytes from being parsed as
        // a frame.
        b->rx.fill(0);
        b->rxCount = 0;
        b->parsePos = 0;
        b->parseState = 0;
    }
    // Only a RecordFile intent in flight is finished here; the finished signal is emitted
    // regardless.
    if (const Intent* i = s_.inFlight(); i && i->kind == IntentKind::RecordFile)
        s_.finishIntent({done ? IntentEnd::Accepted : IntentEnd::NotConfirmed, QString()});
    Q_EMIT finished(done);
}

void RecordFileDownload::abort()
{
    if (s_.recordTransfer().active)
        end();
}

} // namespace qln
