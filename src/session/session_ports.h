#pragma once
// What the session needs from the features around it: the wireless engine,
// the firmware transfer, the import files and the place where fuellings go. Every method has a quiet
// default so that the session also runs headless and in tests.

#include "link/link_buffer.h"
#include "link/reply_view.h"
#include "platform/clock.h"
#include "session/device_info.h"
#include "session/fuelling_layout.h"
#include "session/intents.h"
#include "session/requests.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace qln {

// The wireless network engine's side of the session.
class WirelessEngine {
public:
    virtual ~WirelessEngine() = default;
    // One step of the engine's turn; 2 while busy.
    virtual int step() { return 0; }
    virtual void requestRun() { }
    virtual void requestCpuConfig(const QString& /*mac*/, int /*index*/, int /*pump*/,
                                  const std::array<std::uint8_t, 9>& /*data*/)
    { }
    // Index of the board with this MAC in the device list, or -1.
    virtual int deviceIndexOfMac(const QString& /*mac*/) const { return -1; }
    // A message from the wireless server arrived through the tunnel.
    virtual void receiveTunnel(LinkBuffer&) { }
    // Network id chosen in the wireless window.
    virtual std::uint8_t networkId() const { return 0; }
    // Milliseconds until the engine's turn wants its next step.
    virtual Ms wakeIn(Ms /*now*/) const { return 10; }
};

// The firmware transfer's side of the session.
class FirmwareJob {
public:
    virtual ~FirmwareJob() = default;
    virtual bool bootFileOpen() const { return false; }
    // The picker starts the transfer (state 65) or the erase (state 72) for
    // `intent`: the first state to run, or 0 to drop the request (one chosen
    // for another device never starts).
    virtual std::uint8_t start(std::uint8_t first, const Intent& /*intent*/) { return first; }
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
    virtual void finished(int /*written*/, bool /*complete*/) { }
};

// What became of a fuelling record offered to a sink.
struct StoreResult {
    bool stored = false; // kept durably (or found already kept with the same content)
    QString why;         // when not stored: why, in words
};
using StoreDone = std::function<void(const StoreResult&)>;

// Where the fuellings the poll cycle reads go (the live fuelling list, and
// whatever stores them). The session reads a record, hands it over and moves
// the device's read pointer (the increment) only once it was taken.
class FuellingSink {
public:
    virtual ~FuellingSink() = default;
    // "Ler Abastecimentos": the session reads fuellings only while on.
    virtual bool readingEnabled() const { return false; }
    // A record as it follows the reply code, in the layout that was asked
    // for. False when it could not be kept: the session then leaves it on
    // the device (no increment), stops reading and tells `why`.
    virtual bool take(const QByteArray& /*record*/, FuellingLayout /*layout*/, QString* /*why*/) { return false; }
    // The same offer for a sink that may answer later (a database written on
    // a thread of its own): `done` is called once, at once or later, on the
    // session's thread. The session sends no increment for the record and
    // offers no other record before a stored answer; meanwhile it goes on
    // polling. A sink that answers at once needs only take().
    virtual void offer(const QByteArray& record, FuellingLayout layout, StoreDone done)
    {
        QString why;
        const bool ok = take(record, layout, &why);
        done({ok, why});
    }
    // Number of the record taken last, -1 before the first.
    virtual int lastRecordNumber() const { return -1; }
};

} // namespace qln
