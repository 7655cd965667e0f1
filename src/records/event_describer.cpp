#include "records/event_describer.h"

#include "platform/text_codec.h"

namespace qln {

QByteArray EventDescriber::describe(std::span<const QByteArrayView> fields, bool lastTerminated, Source source) const
{
    Q_UNUSED(source);
    // The information field must have arrived.
    if (fields.size() <= static_cast<std::size_t>(kInfoColumn))
        return {};
    const bool infoLast = !lastTerminated && fields.size() == static_cast<std::size_t>(kInfoColumn) + 1;
    return toWire(DescribeEventField(fields[kNameColumn], fields[kInfoColumn], names_, infoLast));
}

QString EventDescriber::explain(const RecordTable& table, int row) const
{
    if (row < 0 || row >= table.rowCount())
        return {};
    return ExplainEvent(table.cell(row, kNameColumn), table.cell(row, kInfoColumn));
}

QString EventDescriber::shown(const RecordTable& table, int row) const
{
    const QString stored = table.text(row, kDescriptionColumn);
    if (stored == pendingUserText() && eventKindOf(table.cell(row, kNameColumn)) == EventKind::Logged) {
        const long long user = loggedUserCode(table.cell(row, kInfoColumn));
        // Nothing to look the user up in, or no user code: no search is
        // under way, and none will end.
        if (!names_ || user < 0)
            return notFoundText();
        if (const std::optional<QString> n = names_->userName(user))
            return QLatin1Char('[') + *n + QLatin1Char(']');
        if (names_->complete())
            return unregisteredUserText();
    }
    return stored;
}

} // namespace qln
