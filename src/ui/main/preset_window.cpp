/*
 * A standalone window that builds a preset for one nozzle from a value, its decimals, a type and a
 * price level, and hands it through nozzle::presetCommand() to OperatorCommands::apply().
 * openFor() sets the nozzle and shows the window. While the window is shown, a timer calls
 * followState(), which mirrors the nozzle's display state from the table in the picture and
 * enables "Envia" only in states that allow a preset. In the value and decimals fields, Escape
 * closes, Enter sends, a comma or point moves to the decimals, and other keys are length-limited.
 */
#include "ui/main/preset_window.h"

#include "session/nozzle_commands.h"
#include "ui/main/field_rules.h"
#include "ui/main/operator_commands.h"
#include "widgets/nozzle_number_label.h"
#include "widgets/picture_box.h"
#include "widgets/pictures.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qln {

PresetWindow::PresetWindow(OperatorCommands& commands, const NozzleTable& table, const Pictures& pictures,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), commands_(commands), table_(table), pictures_(pictures)
{
    setObjectName(QStringLiteral("Form_preset"));
    setWindowTitle(QStringLiteral("Preset"));

    auto* row = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    number_ = makeNozzleNumberLabel(this, 20);
    image_ = new PictureBox(this);
    image_->setObjectName(QStringLiteral("Img_Beak"));
    image_->setMinimumSize(56, 72);
    side->addWidget(number_);
    side->addWidget(image_, 1);
    row->addLayout(side);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Valor :"), this), 0, 0);
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("Edt_Value"));
    value_->setAlignment(Qt::AlignRight);
    value_->setValidator(digitsValidator(value_));
    value_->installEventFilter(this);
    grid->addWidget(value_, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Decimal :"), this), 1, 0);
    decimals_ = new QLineEdit(this);
    decimals_->setObjectName(QStringLiteral("Edt_Decimal"));
    decimals_->setAlignment(Qt::AlignRight);
    decimals_->setValidator(digitsValidator(decimals_));
    decimals_->installEventFilter(this);
    grid->addWidget(decimals_, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("Tipo"), this), 2, 0);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("CB_Tipo"));
    type_->addItems({QStringLiteral("Total a Pagar"), QStringLiteral("Volume")});
    grid->addWidget(type_, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("Nível :"), this), 3, 0);
    // This hidden field holds the level as text for presetCommand(); the operator sees the label
    // and the arrows instead.
    levelField_ = new QLineEdit(QStringLiteral("0"), this);
    levelField_->setObjectName(QStringLiteral("Edt_Nivel"));
    levelField_->hide();
    auto* levelRow = new QHBoxLayout;
    levelText_ = new QLabel(nozzle::levelText(QStringLiteral("0")), this);
    levelText_->setObjectName(QStringLiteral("Lbl_Nivel"));
    up_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("UD_NivelUp"));
    up_->setArrowType(Qt::UpArrow);
    up_->setToolTip(QStringLiteral("Próximo nível"));
    down_ = new QToolButton(this);
    down_->setObjectName(QStringLiteral("UD_NivelDown"));
    down_->setArrowType(Qt::DownArrow);
    down_->setToolTip(QStringLiteral("Nível anterior"));
    levelRow->addWidget(levelText_, 1);
    levelRow->addWidget(up_);
    levelRow->addWidget(down_);
    grid->addLayout(levelRow, 3, 1);
    // Each arrow steps by one and setLevel() clamps to 0..2, so extra clicks at either end change
    // nothing.
    connect(up_, &QToolButton::clicked, this, [this] { setLevel(level_ + 1); });
    connect(down_, &QToolButton::clicked, this, [this] { setLevel(level_ - 1); });

    auto* column = new QVBoxLayout;
    column->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Cancelar"), this);
    close_->setObjectName(QStringLiteral("Btn_Fechar"));
    close_->setAutoDefault(false);
    buttons->addWidget(close_);
    send_ = new QPushButton(QStringLiteral("Envia"), this);
    send_->setObjectName(QStringLiteral("Btn_Envia"));
    send_->setAutoDefault(false);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    connect(send_, &QPushButton::clicked, this, &PresetWindow::send);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    timer_.setObjectName(QStringLiteral("Tmr_State"));
    // The state check repeats every kFollowMs only while the window is shown; showEvent() and
    // hideEvent() start and stop the timer.
    timer_.setInterval(kFollowMs);
    connect(&timer_, &QTimer::timeout, this, &PresetWindow::followState);
}

void PresetWindow::setLevel(int level)
{
    level_ = std::clamp(level, 0, 2);
    levelField_->setText(QString::number(level_));
    levelText_->setText(nozzle::levelText(levelField_->text()));
}

void PresetWindow::openFor(const QString& nn)
{
    nn_ = nn;
    number_->setText(nn);
    // Only the value is cleared for a new nozzle; the decimals, type and level keep their last
    // values.
    value_->clear();
    // followState() runs at once so the picture and button match the new nozzle before the first
    // timer tick.
    followState();
    if (!isVisible())
        show();
    raise();
    activateWindow();
    value_->setFocus();
}

void PresetWindow::followState()
{
    bool ok = false;
    const int n = nn_.toInt(&ok);
    // Nozzle text that is not a number in 1..kNozzles leaves the picture and button as they were.
    if (!ok || n < 1 || n > NozzleTable::kNozzles)
        return;
    const int state = table_.cell(n).displayState;
    switch (state) {
    case kBlocked:
    case kFree:
    case kWaiting:
    case kFailure:
    case kFinished:
    case kReady:
    case kFuelling:
        image_->setPicture(pictures_.state(state), Pictures::stateName(state));
        image_->setTag(state);
        // Presets may go out only for blocked, free or waiting nozzles.
        send_->setEnabled(state == kBlocked || state == kFree || state == kWaiting);
        break;
    default: break; // not configured: picture and button stay as they were
    }
}

bool PresetWindow::send()
{
    // presetCommand() receives this copy; the field is set from it only when a request came out,
    // so an error leaves the operator's text as typed.
    QString decimals = decimals_->text();
    const nozzle::Result r = nozzle::presetCommand(nn_, value_->text(), decimals, type_->currentIndex(),
                                                   levelField_->text(), commands_.context());
    if (r.request)
        decimals_->setText(decimals);
    return commands_.apply(r);
}

bool PresetWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the two entry fields are handled here; everything else goes to the
    // default filter.
    if (event->type() != QEvent::KeyPress || (watched != value_ && watched != decimals_))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter sends, as in the price window (while "Envia" may send).
        if (send_->isEnabled())
            send();
        return true;
    }
    // A comma or point in the value moves to the decimals field with its text selected and is not
    // typed itself.
    if (watched == value_ && (key->text() == QLatin1String(",") || key->text() == QLatin1String("."))) {
        // The fraction has a field of its own.
        decimals_->setFocus(Qt::OtherFocusReason);
        decimals_->selectAll();
        return true;
    }
    // The value's length limit depends on the firmware and is read from the context on each key;
    // the decimals allow two digits.
    const int limit = watched == value_ ? nozzle::presetValueLength(commands_.context().firmware) : 2;
    return refuseDigitKey(static_cast<QLineEdit*>(watched), key, limit);
}

void PresetWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the window itself, outside the two fields, get the same Escape and Enter
    // handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (send_->isEnabled())
            send();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PresetWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void PresetWindow::hideEvent(QHideEvent* event)
{
    // Stopping the timer on hide means a closed window no longer polls the table.
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace qln
