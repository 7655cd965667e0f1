// An identifier file to be written to the concentrator: whatever the bytes,
// a usable file only holds writes of 18 or 82 characters, each starting with
// a 16-character card and its two function characters, from lines in file
// order; a refused file names lines that exist.

#include "fuzz_support.h"

#include "platform/text_rules.h"
#include "records/identifier_file.h"

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 200000)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IdentifierFile f = IdentifierFile::parse(bytes);
    const int lines = static_cast<int>(bytes.count('\n')) + 1;
    int previous = 0;
    for (const IdentifierFile::Line& l : f.lines) {
        QLN_FUZZ_CHECK(l.number > previous && l.number <= lines);
        previous = l.number;
        QLN_FUZZ_CHECK(l.payload.size() == 18 || l.payload.size() == 82);
        QLN_FUZZ_CHECK(!l.payload.left(16).contains(';'));
        QLN_FUZZ_CHECK(hexValue(l.payload[l.payload.size() == 18 ? 16 : 17]) >= 0);
    }
    for (const IdentifierFile::Problem& p : f.problems)
        QLN_FUZZ_CHECK(p.number >= 1 && p.number <= lines);
    QLN_FUZZ_CHECK(f.usable() == (f.problems.empty() && !f.lines.empty()));
    (void)f.problemText();
    return 0;
}
