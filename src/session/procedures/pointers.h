#pragma once
// The fuelling read pointers of the pointer window: changing one (0x1C 0xD3
// + channel + value, states 106-107) and reading them (0x05 "00" "06",
// states 108-109).

#include "session/procedure.h"

class QString;

namespace qln {

class PointerProcedure : public Procedure {
    Q_OBJECT
public:
    explicit PointerProcedure(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kChangePointer, sm::kChangePointerReply, sm::kReadPointer,
                                                sm::kReadPointerReply};
        return list;
    }
    void step(std::uint8_t state) override;

Q_SIGNALS:
    // The read pointers read by the pointer window's request.
    void pointersRead(const QString& readPointer, const QString& writePointer);
};

} // namespace qln
