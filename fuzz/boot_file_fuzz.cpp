// The tagged boot-file reader on any bytes a file may hold: a usable file
// has its image right after the '}' of its header, a whole number of
// records is read, the description holds no control character, and the
// texts of the header stay short. The same bytes go through the bracket
// header reader, which recognises a header only with '[' at 0 and ']' at 49.

#include "fuzz_support.h"

#include "firmware/boot_file.h"

#include <QByteArrayView>

using namespace qln;
using qln::fuzz::keep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 300000)
        return 0;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const BootScanResult r = readTaggedBootFile(bytes);
    if (r.kind == BootScan::Tagged) {
        QLN_FUZZ_CHECK(r.imageStart > 0 && r.imageStart <= bytes.size());
        QLN_FUZZ_CHECK(bytes[r.imageStart - 1] == '}');
        QLN_FUZZ_CHECK(r.fault == BootScanResult::Fault::None);
        for (QChar c : r.info.description)
            QLN_FUZZ_CHECK(c.unicode() >= 0x20);
        QLN_FUZZ_CHECK(r.info.description.size() <= tagged::kCollectMax);
        QLN_FUZZ_CHECK(r.info.dateText().size() <= 11);
        QLN_FUZZ_CHECK(r.info.firmwareText().size() <= 5);
        keep(r.info.targetText().size());
    } else if (r.kind == BootScan::Bracket) {
        QLN_FUZZ_CHECK(bytes.size() >= BracketHeader::kSize && bytes[BracketHeader::kSize - 1] == ']');
    }
    const BracketHeader h = readBracketHeader(bytes);
    if (h.kind != 0) {
        QLN_FUZZ_CHECK(bytes.size() >= BracketHeader::kSize && bytes[0] == '[' && bytes[49] == ']');
        QLN_FUZZ_CHECK(h.bootVersion.size() == 5 && h.firmwareVersion.size() <= 5 && h.date.size() == 8);
        keep(versionNumber(h.firmwareVersion));
    }
    return 0;
}
