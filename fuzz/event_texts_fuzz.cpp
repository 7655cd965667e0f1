// The description and explanation of an event line from the device: any
// name and information field give a text (never a crash or a read past the
// field), and an event whose name is empty gets none.
//
// Input: [name length] then the name and the information field.

#include "fuzz_support.h"

#include "records/event_texts.h"

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
    const QByteArrayView name(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(nameLength));
    const QByteArrayView info(reinterpret_cast<const char*>(data + 1 + nameLength),
                              static_cast<qsizetype>(size - 1 - nameLength));
    const QString d = DescribeEventField(name, info);
    const QString e = ExplainEvent(name, info);
    if (name.isEmpty())
        QLN_FUZZ_CHECK(d.isEmpty() && e.isEmpty());
    const long long user = loggedUserCode(info);
    QLN_FUZZ_CHECK(user >= -1 && user <= 99999999);
    return 0;
}
