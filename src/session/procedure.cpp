#include "session/procedure.h"

#include "link/reply_view.h"

namespace qln {

QString resultLine(const QString& prefix, const ReplyView& r, bool* ok)
{
    const char result = r.at(9);
    const bool good = r.at(8) == '0' && result == '0';
    if (ok)
        *ok = good;
    // A refusal in the first result character is never shown as a success.
    const QString text = result == '0' && !good ? QStringLiteral("Falha na execução do comando!") : resultText(result);
    return prefix + text;
}

} // namespace qln
