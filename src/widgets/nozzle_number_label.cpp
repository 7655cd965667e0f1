/*
 * Creates a nozzle number label owned by `parent`: plain text, centred, in a bold copy of the
 * label's font at `pointSize`.
 */
#include "widgets/nozzle_number_label.h"

#include <QLabel>

namespace qln {

QLabel* makeNozzleNumberLabel(QWidget* parent, int pointSize)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Lbl_Beak"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont big = label->font();
    big.setPointSize(pointSize);
    big.setBold(true);
    label->setFont(big);
    return label;
}

} // namespace qln
