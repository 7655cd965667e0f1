#pragma once
// A link object wired to a captured serial output, so that frames can be
// built and compared byte for byte without a device.

#include "link/com_hw.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace qln::test {

struct CapturingLink {
    ComHw hw;
    std::vector<QByteArray> sent;

    explicit CapturingLink(DeviceMode mode = DeviceMode::Concentrator)
    {
        hw.transport = Transport::Serial;
        hw.deviceMode = mode;
        hw.serialOpen = true;
        hw.setSerialWriter([this](const std::uint8_t* p, int n) {
            sent.emplace_back(reinterpret_cast<const char*>(p), n);
            return std::int64_t{n};
        });
    }
    QByteArray last() const { return sent.empty() ? QByteArray() : sent.back(); }
    QByteArray tx() const
    {
        const LinkBuffer& b = hw.serial;
        return QByteArray(reinterpret_cast<const char*>(b.tx.data()), b.txLength);
    }
};

} // namespace qln::test
