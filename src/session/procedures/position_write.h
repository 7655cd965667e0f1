#pragma once
// Writing a pump position group from the configuration editor (states 53-60)
// and removing its addresses (states 61-62). One logical address after the
// other: the pump configuration (0x04), for a wireless group the wireless
// switch of each nozzle (0x13 .. 0x11), the identifier sensor (0x1D or 0x1E)
// and, after a sensor removal, free mode for each nozzle (0x13 .. 0x01).
// A wireless group ends with a job for the wireless engine: the KTB board's
// CPU configuration. Every result becomes a line of the editor's log.

#include "session/procedure.h"
#include "session/requests.h"

#include <QString>

#include <array>

namespace qln {

class PositionWrite : public Procedure {
    Q_OBJECT
public:
    explicit PositionWrite(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kWritePosition,      sm::kWritePumpReply, sm::kWriteWifi,
                                                sm::kWriteWifiReply,     sm::kWriteSensor,    sm::kWriteSensorReply,
                                                sm::kWriteFree,          sm::kWriteFreeReply, sm::kRemovePosition,
                                                sm::kRemovePositionReply};
        return list;
    }
    void step(std::uint8_t state) override;

    std::uint8_t startWrite();
    std::uint8_t startRemoval();

    // The channel of a board and connector: ICOM 1 connector A is 1, ICOM 3
    // connector D is 12.
    static int channelOf(int icom, char connector) { return (icom - 1) * 4 + (connector - 'A') + 1; }

Q_SIGNALS:
    // A result line for the configuration editor's log.
    void configurationLog(const QString& text, quint32 rgb);
    // The configuration view should be read again after `delayMs`.
    void configurationRefresh(int delayMs);

private:
    bool nextSlot();
    void sendNozzleSwitch(std::uint8_t mode, std::uint8_t replyState);
    void appendAddress();
    void log(const QString& prefix);
    void finish(bool removal);
    void stop(); // a refused write: identify the device again

    PumpSetup setup_; // the group of the intent in flight
    int address_ = 0; // logical address 0..3
    int slot_ = 0;    // nozzle slot 0..3
    int frameNozzle_ = 0;
    std::array<std::uint8_t, 9> lastCpuData_{};
};

} // namespace qln
