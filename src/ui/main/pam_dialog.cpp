/*
 * A standalone window that edits one pump position's pump number and the order of its four
 * nozzles, then hands them to OperatorCommands::submit() as one request. openFor() fixes the
 * position and fills the pump field. apply() checks the field, builds the argument bytes and
 * closes the window only when the request is accepted. Until openFor() succeeds the position stays
 * -1 and apply() sends nothing.
 */
#include "ui/main/pam_dialog.h"

#include "ui/main/field_rules.h"
#include "ui/main/message_window.h"
#include "ui/main/operator_commands.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qln {

PamDialog::PamDialog(OperatorCommands& commands, MessageWindow& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), commands_(commands), messages_(messages)
{
    setObjectName(QStringLiteral("Frm_pam"));
    setWindowTitle(QStringLiteral("CPI Config"));
    auto* column = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    pump_ = new QLineEdit(QStringLiteral("00"), this);
    pump_->setObjectName(QStringLiteral("Edt_Bomba"));
    pump_->setValidator(digitsValidator(pump_));
    pump_->setMaximumWidth(48);
    // Key presses in the pump field go through eventFilter(), which passes them to
    // refuseDigitKey() with a limit of two.
    pump_->installEventFilter(this);
    form->addRow(QStringLiteral("Informe o número da bomba :"), pump_);
    column->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral(" Bicos "), this);
    group->setObjectName(QStringLiteral("GB_Bicos"));
    auto* row = new QHBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(new QLabel(QStringLiteral("POS %1").arg(i + 1), group), 0, Qt::AlignHCenter);
        auto* box = new QSpinBox(group);
        box->setObjectName(QStringLiteral("SE_Pos%1").arg(i + 1));
        box->setRange(1, 4);
        // Slots start in order 1, 2, 3, 4; each slot may pick any of the four nozzles.
        box->setValue(i + 1);
        cell->addWidget(box);
        row->addLayout(cell);
        slots_[static_cast<std::size_t>(i)] = box;
    }
    column->addWidget(group);

    auto* applyButton = new QPushButton(QStringLiteral("Aplicar"), this);
    applyButton->setObjectName(QStringLiteral("Btn_Aplicar"));
    column->addWidget(applyButton, 0, Qt::AlignRight);
    connect(applyButton, &QPushButton::clicked, this, &PamDialog::apply);
}

bool PamDialog::openFor(int position, int pump)
{
    if (position < 0 || position > 47)
        return false;
    position_ = position;
    // A pump outside 0..99 is shown as "00", which apply() then refuses.
    pump_->setText(QStringLiteral("%1").arg(pump >= 0 && pump <= 99 ? pump : 0, 2, 10, QLatin1Char('0')));
    if (!isVisible())
        show();
    raise();
    activateWindow();
    return true;
}

bool PamDialog::apply()
{
    const QString text = pump_->text();
    // Text that isDigitText() rejects counts as 0 and so fails the 1..48 check with the message.
    const int pump = isDigitText(text, 2) ? text.toInt() : 0;
    if (pump < 1 || pump > 48) {
        messages_.showMessage(QStringLiteral("Erro Envio Comando"), QStringLiteral("O indice deve ser entre 1 e 48"),
                              3000, true, {}, QString(), {}, QStringLiteral("Ok"), MessageWindow::kError);
        return false;
    }
    // The range check comes first, so an unopened dialog shows no message when the pump is valid;
    // it just returns false.
    if (position_ < 0)
        return false;
    UserRequest u;
    u.code = 41;
    // The arguments are the position in two digits, the pump in two, then the first character of
    // each slot. Position 5, pump "12" and slots 1, 2, 3, 4 give "05121234", the eight characters
    // argLength states.
    u.args = QStringLiteral("%1").arg(position_, 2, 10, QLatin1Char('0')).toLatin1();
    u.args += text.rightJustified(2, QLatin1Char('0')).toLatin1();
    for (const QSpinBox* box : slots_)
        u.args += box->text().left(1).toLatin1();
    u.argLength = 8;
    if (!commands_.submit(u))
        return false;
    // When submit() refuses, the window stays open so the settings can be sent again.
    close();
    return true;
}

bool PamDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pump_ && event->type() == QEvent::KeyPress)
        return refuseDigitKey(pump_, static_cast<QKeyEvent*>(event), 2);
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
