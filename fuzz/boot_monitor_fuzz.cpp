// The simulator's boot monitor on any bytes a console may write: it answers
// only its three kinds of text, never holds more than a concentrator's
// memory, and a record that follows the garbage is still read whole.
// The first byte (also fed) sets the faults: bits 0-2 the group refused,
// bits 3-4 the group left unanswered once, all of bits 5-7 a mute monitor.

#include "fuzz_support.h"

#include "sim/boot_monitor.h"

#include <QByteArrayView>

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 100000)
        return 0;
    sim::BootMonitor monitor;
    if (size > 0) {
        monitor.refuseGroup = data[0] % 8;
        monitor.silentGroup = (data[0] >> 3) & 3;
        monitor.mute = (data[0] & 0xE0) == 0xE0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const QByteArray answer = monitor.feed(static_cast<char>(data[i]));
        QLN_FUZZ_CHECK(!monitor.mute || answer.isEmpty());
        if (!answer.isEmpty()) {
            QLN_FUZZ_CHECK(answer.size() == 4 && answer[0] == 'x');
            QLN_FUZZ_CHECK(answer[3] == 'N' || answer[3] == 'E' || answer[3] == 'F');
        }
    }
    QLN_FUZZ_CHECK(static_cast<std::uint32_t>(monitor.image().size()) <= sim::BootMonitor::kMaxImage);
    // Whatever came before, a few bytes end any record under way; then an
    // end record is read as one.
    const int before = monitor.records;
    for (int i = 0; i < 300 && monitor.busy(); ++i)
        monitor.feed('\0');
    QLN_FUZZ_CHECK(!monitor.busy());
    const char end[] = {':', 0x00, 0x00, 0x00, 0x01, static_cast<char>(0xFF)};
    QByteArray answer;
    for (char c : end)
        answer = monitor.feed(c);
    QLN_FUZZ_CHECK(monitor.records >= before + 1);
    QLN_FUZZ_CHECK(monitor.mute ? answer.isEmpty() : (answer == "x01F" || answer == "x01E"));
    return 0;
}
