#pragma once
// The "Descrição" column of both event grids and the explanation under them:
// the coded information field of wireless-server, log-in and cloud-link
// events turned into text. A "logged" event whose user is not known when
// the line arrives keeps "[buscando id...]" in its cell and shows the name
// as soon as the identifier store knows it.

#include "records/column_describer.h"
#include "records/event_texts.h"

namespace qln {

class EventDescriber : public ColumnDescriber {
public:
    static constexpr int kNameColumn = 4;
    static constexpr int kInfoColumn = 5;
    static constexpr int kDescriptionColumn = 6;

    explicit EventDescriber(const UserNames* names = nullptr) : names_(names) { }

    int column() const override { return kDescriptionColumn; }
    QByteArray describe(std::span<const QByteArrayView> fields, bool lastTerminated, Source source) const override;
    QString explain(const RecordTable& table, int row) const override;
    QString shown(const RecordTable& table, int row) const override;

private:
    const UserNames* names_;
};

} // namespace qln
