#pragma once

#include <cstdint>

namespace qln {

// A connected byte stream (the TCP socket) as the frame builder sees it.
class StreamChannel {
public:
    virtual ~StreamChannel() = default;
    virtual bool isConnected() const = 0;
    virtual std::int64_t bytesAvailable() const = 0;
    virtual std::int64_t read(char* data, std::int64_t max) = 0;
    virtual std::int64_t write(const char* data, std::int64_t count) = 0;
};

} // namespace qln
