#pragma once
// Importing a configuration file (states 80-89): the configuration is
// cleared (0x16), then for each used position of the file, in index order,
// its pump configuration (0x04), its identifier sensor (0x1D) when set, the
// wireless switch of each nozzle (0x13 .. 0x11) when the position is
// wireless, and each nozzle's price (0x07). Each step is sent again on a
// silence, an answer with another code or a refusal; its fourth failure ends
// the import.

#include "session/procedure.h"

namespace qln {

class ConfigImport : public Procedure {
    Q_OBJECT
public:
    explicit ConfigImport(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kClearConfig,     sm::kClearConfigReply, sm::kImportPump,
                                                sm::kImportPumpReply, sm::kImportSensor,     sm::kImportSensorReply,
                                                sm::kImportWifi,      sm::kImportWifiReply,  sm::kImportPrice,
                                                sm::kImportPriceReply};
        return list;
    }
    void step(std::uint8_t state) override;
    void abort() override;

    std::uint8_t start();
    bool running() const { return running_; }
    // The position being written (0..47).
    int position() const { return index_; }

Q_SIGNALS:
    // A result line for the configuration editor's log.
    void configurationLog(const QString& text, quint32 rgb);
    // The pump configuration of a position (0..47) is being sent.
    void positionStarted(int position);
    // The import ended after `written` positions; `complete` when every used
    // position was written.
    void finished(int written, bool complete);

private:
    bool nextSlot();
    // Whether the answer `r` refused the step: then the step is sent again,
    // or the import ends on its fourth failure.
    bool refusedAgain(const ReplyView& r, std::uint8_t sendState);
    void end(bool complete);

    bool running_ = false;
    int index_ = 0;
    int slot_ = 0;
    int written_ = 0;
    int frameNozzle_ = 0;
};

} // namespace qln
