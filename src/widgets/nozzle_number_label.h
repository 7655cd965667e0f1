#pragma once
// The large two-digit nozzle number at the side of the nozzle windows.

class QLabel;
class QWidget;

namespace qln {

QLabel* makeNozzleNumberLabel(QWidget* parent, int pointSize);

} // namespace qln
