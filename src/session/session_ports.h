#pragma once
// What the session needs from the rest of the program: the windows that show
// its results, the wireless engine, the firmware transfer, the record-file
// reader and the import files. Every method has a quiet default so that the
// session also runs headless and in tests.

#include "link/link_buffer.h"
#include "link/reply_view.h"
#include "session/device_info.h"
#include "session/requests.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace qln {

class SessionUi {
public:
    virtual ~SessionUi() = default;
    // The link came up: connected menus, connection dialog closed.
    virtual void linkUp() {}
    // The serial port picked by hand never answered: disconnect and say so.
    virtual void serialPortFailed() {}
    // An identification reply was read; `newDevice` when its key changed.
    virtual void identified(const Identification&, bool /*newDevice*/) {}
    // The device's certificate state as the last identification told it.
    virtual void certificateState(bool /*valid*/, bool /*locked*/) {}
    // The family changed: the configuration editor sets itself up again.
    virtual void familyChanged(int /*familyCode*/) {}
    // A firmware transfer was requested without a boot file.
    virtual void bootFileMissing() {}
    // A card read by the identifier window's card reading.
    virtual void cardRead(const QString& /*card*/) {}
    // A result line for the configuration window's log.
    virtual void configurationLog(const QString& /*text*/, std::uint32_t /*rgb*/) {}
    // The configuration view should be read again after `delayMs`.
    virtual void configurationRefresh(int /*delayMs*/) {}
    // Login and logoff results.
    virtual void loginAccepted() {}
    virtual void loginRefused() {}
    virtual void logoffAccepted() {}
    // A user request's reply that a window evaluates (prices, totals,
    // identifier records, terminal answers).
    virtual void userRequestReply(const UserRequest&, const ReplyView&) {}
    // A message for the identifier window.
    virtual void identifierMessage(const QString& /*text*/, std::uint32_t /*rgb*/, int /*ms*/) {}
    // The read pointers read by the pointer window's request.
    virtual void pointersRead(const QString& /*readPointer*/, const QString& /*writePointer*/) {}
    // A line in the terminal's log after a user request.
    virtual void userRequestDone() {}
};

// The wireless network engine's side of the session.
class WirelessEngine {
public:
    virtual ~WirelessEngine() = default;
    // One step of the engine's turn; 2 while busy.
    virtual int step() { return 0; }
    virtual void requestRun() {}
    virtual void requestCpuConfig(const QString& /*mac*/, int /*index*/, int /*pump*/,
                                  const std::array<std::uint8_t, 9>& /*data*/) {}
    // Index of the board with this MAC in the device list, or -1.
    virtual int deviceIndexOfMac(const QString& /*mac*/) const { return -1; }
    // A message from the wireless server arrived through the tunnel.
    virtual void receiveTunnel(LinkBuffer&) {}
    // Network id chosen in the wireless window.
    virtual std::uint8_t networkId() const { return 0; }
};

// The firmware transfer's side of the session.
class FirmwareJob {
public:
    virtual ~FirmwareJob() = default;
    virtual bool bootFileOpen() const { return false; }
};

// The record-file reader: takes the streamed lines while a download runs.
class RecordFileJob {
public:
    virtual ~RecordFileJob() = default;
    // The request was sent: claim the grid, empty the store.
    virtual void started(const RecordFileRequest&) {}
    // Called on each step while the stream runs (progress).
    virtual void progress() {}
    // The stream ended (`done` when the end-of-file line arrived).
    virtual void finished(bool /*done*/) {}
};

// A file being imported into the device (identifiers or configuration).
class ImportSource {
public:
    virtual ~ImportSource() = default;
    virtual bool usable() const { return false; }
    // 'I' for an identifier file; any other kind is a configuration.
    virtual char kind() const { return 0; }
    // Identifier file formats: false short lines, true table lines.
    virtual bool tableFormat() const { return false; }
    // The identifier text of the next line; false at the end of the file.
    virtual bool nextIdentifierText(QByteArray* /*text*/) { return false; }
    virtual const ImportConfiguration* configuration() const { return nullptr; }
    // The import ended after `written` lines; `complete` when the file ended.
    virtual void finished(int /*written*/, bool /*complete*/) {}
};

} // namespace qln
