#pragma once
// The CPI settings dialog "Frm_pam" ("CPI Config") of one pump position: the
// pump number the CPI emulation reports for the position and the order of its
// four nozzles. The diagnostics view opens it for a position; "Aplicar"
// hands the settings over as one request (code 0x29, no result line).

#include <QWidget>

#include <array>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qln {

class MessageWindow;
class OperatorCommands;

class PamDialog : public QWidget {
    Q_OBJECT
public:
    PamDialog(OperatorCommands& commands, MessageWindow& messages, QWidget* parent = nullptr);

    // Shows the dialog for pump position `position` (0..47) whose pump
    // number is `pump` (shown as two digits; outside 0..99 shows "00").
    // False for a position outside 0..47.
    bool openFor(int position, int pump);
    int position() const { return position_; }

    // "Aplicar": true when the settings were handed over.
    bool apply();

    QLineEdit* pumpEdit() const { return pump_; }
    QSpinBox* slotBox(int i) const { return slots_[static_cast<std::size_t>(i)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OperatorCommands& commands_;
    MessageWindow& messages_;
    int position_ = -1;
    QLineEdit* pump_ = nullptr;
    std::array<QSpinBox*, 4> slots_{};
};

} // namespace qln
