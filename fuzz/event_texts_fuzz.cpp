// The description and explanation of an event line from the device: any
// name and information field give a text (never a crash or a read past the
// field), and an event whose name is empty gets none.
//
// Input: [name length] then the name and the information field.
//   name length bit 7: the field is its line's last, and the user names
//   know every even user code (a "logged" event then shows "[name]").

#include "fuzz_support.h"

#include "records/event_texts.h"

using namespace qln;

namespace {

class EvenNames final : public UserNames {
public:
    std::optional<QString> userName(long long code) const override
    {
        if (code % 2 != 0)
            return std::nullopt;
        return QStringLiteral("Frentista %1").arg(code);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const bool last = data[0] & 0x80;
    static const EvenNames names;
    const std::size_t nameLength = std::min<std::size_t>(data[0] & 0x7F, size - 1);
    const QByteArrayView name(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(nameLength));
    const QByteArrayView info(reinterpret_cast<const char*>(data + 1 + nameLength),
                              static_cast<qsizetype>(size - 1 - nameLength));
    const QString d = DescribeEventField(name, info, last ? &names : nullptr, last);
    const QString e = ExplainEvent(name, info);
    if (name.isEmpty())
        QLN_FUZZ_CHECK(d.isEmpty() && e.isEmpty());
    const long long user = loggedUserCode(info);
    QLN_FUZZ_CHECK(user >= -1 && user <= 99999999);
    if (last && user >= 0 && user % 2 == 0 && name.startsWith("logged"))
        QLN_FUZZ_CHECK(d == QStringLiteral("[Frentista %1]").arg(user));
    return 0;
}
