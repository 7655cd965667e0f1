#include "ui/main/nozzle_panel.h"

#include "ui/controls/picture_box.h"
#include "ui/controls/pictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qln {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The cell background is fixed (it does not follow the desktop's palette):
// the state pictures are drawn to be read on it.
const QColor kCellGrey(128, 128, 128);

} // namespace

// ------------------------------------------------------------------ cell

NozzleCellWidget::NozzleCellWidget(int nozzle, const Pictures& pictures, QWidget* parent)
    : QFrame(parent), nozzle_(nozzle), pictures_(pictures)
{
    const QString nn = twoDigits(nozzle);
    setObjectName(QStringLiteral("Panel%1").arg(nozzle));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCellGrey);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    stateImage_ = new PictureBox(this);
    stateImage_->setObjectName(QStringLiteral("Img_Beak__") + nn);
    stateImage_->setCursor(Qt::PointingHandCursor);
    setState(kNotConfigured);
    stateImage_->setToolTip(QStringLiteral("Bico %1: Não Configurado").arg(nozzle));

    numberLabel_ = new QLabel(nn, this);
    numberLabel_->setObjectName(QStringLiteral("Lbl_Beak__") + nn);
    numberLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    numberLabel_->setCursor(Qt::PointingHandCursor);
    QFont bold = numberLabel_->font();
    bold.setBold(true);
    numberLabel_->setFont(bold);

    wirelessIcon_ = new PictureBox(this);
    wirelessIcon_->setObjectName(QStringLiteral("Img_Wifi__") + nn);
    wirelessIcon_->setStretch(true);
    wirelessIcon_->setPicture(pictures_.get(QStringLiteral("IMGWIFI")), QStringLiteral("IMGWIFI"));
    wirelessIcon_->setCursor(Qt::PointingHandCursor);
    wirelessIcon_->hide();
}

bool NozzleCellWidget::wirelessShown() const
{
    return !wirelessIcon_->isHidden();
}

void NozzleCellWidget::setState(int displayState)
{
    stateImage_->setPicture(pictures_.state(displayState), Pictures::stateName(displayState));
    stateImage_->setTag(displayState);
}

void NozzleCellWidget::apply(const NozzleCell& cell)
{
    ++redraws_;
    setState(cell.displayState);
    stateImage_->setToolTip(cell.hint);
    numberLabel_->setToolTip(cell.hint);
    wirelessIcon_->setToolTip(cell.hint + QStringLiteral(" (wireless habilitada)"));
    wirelessIcon_->setVisible(cell.wireless && cell.displayState != kNotConfigured);
}

QSize NozzleCellWidget::sizeHint() const
{
    return {56, 84};
}

QSize NozzleCellWidget::minimumSizeHint() const
{
    return {36, 52};
}

void NozzleCellWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int w = width();
    const int h = height();
    // A strip on top with the number on the left and the wireless icon on
    // the right, the picture below.
    const int strip = std::clamp(h / 5, 14, 24);
    const int iconH = std::max(8, strip - 6);
    const int iconW = iconH * 16 / 14;
    QFont f = numberLabel_->font();
    f.setPixelSize(std::clamp(std::min(strip - 4, w * 3 / 10), 9, 20));
    numberLabel_->setFont(f);
    numberLabel_->setGeometry(3, 1, std::max(1, w - iconW - 6), strip);
    wirelessIcon_->setGeometry(w - iconW - 3, 1 + (strip - iconH) / 2, iconW, iconH);
    stateImage_->setGeometry(2, strip + 1, std::max(1, w - 4), std::max(1, h - strip - 3));
}

// ----------------------------------------------------------------- panel

NozzlePanel::NozzlePanel(NozzleTable& table, const Pictures& pictures, QWidget* parent) : QWidget(parent), table_(table)
{
    setObjectName(QStringLiteral("Pnl_StatusArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // Title bar of the status area: double-click or its arrow collapses it.
    titleBar_ = new QFrame(this);
    titleBar_->setObjectName(QStringLiteral("Pnl_StatusTitle"));
    titleBar_->setFrameShape(QFrame::StyledPanel);
    titleBar_->setToolTip(QStringLiteral("Duplo clique para recolher o status dos bicos"));
    auto* titleRow = new QHBoxLayout(titleBar_);
    titleRow->setContentsMargins(4, 1, 4, 1);
    titleArrow_ = new QToolButton(titleBar_);
    titleArrow_->setObjectName(QStringLiteral("Img_StatusHide"));
    titleArrow_->setArrowType(Qt::UpArrow);
    titleArrow_->setAutoRaise(true);
    auto* title = new QLabel(QStringLiteral("Status dos bicos"), titleBar_);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(titleArrow_);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleBar_->installEventFilter(this);
    title->installEventFilter(this);
    connect(titleArrow_, &QToolButton::clicked, this, &NozzlePanel::toggleStatusArea);
    column->addWidget(titleBar_);

    // The grid: 20 equal columns, 5 equal rows; nozzle n at row (n-1)/20,
    // column (n-1)%20; the hundredth place stays empty.
    gridPanel_ = new QWidget(this);
    gridPanel_->setObjectName(QStringLiteral("GridPanel1"));
    grid_ = new QGridLayout(gridPanel_);
    grid_->setContentsMargins(2, 2, 2, 2);
    grid_->setSpacing(2);
    for (int c = 0; c < 20; ++c)
        grid_->setColumnStretch(c, 1);
    for (int r = 0; r < 5; ++r)
        grid_->setRowStretch(r, 1);
    for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
        auto* cell = new NozzleCellWidget(n, pictures, gridPanel_);
        cells_[static_cast<std::size_t>(n - 1)] = cell;
        grid_->addWidget(cell, (n - 1) / 20, (n - 1) % 20);
        watch(cell);
        watch(cell->stateImage());
        watch(cell->numberLabel());
        watch(cell->wirelessIcon());
    }
    column->addWidget(gridPanel_, 1);

    legend_ = buildLegend(pictures);
    column->addWidget(legend_);

    // Where the collapsed area leaves room.
    background_ = new QWidget(this);
    background_->setObjectName(QStringLiteral("Pnl_Background"));
    background_->hide();
    column->addWidget(background_, 1);

    collapsedBar_ = new QFrame(this);
    collapsedBar_->setObjectName(QStringLiteral("Pnl_StatusCollapsed"));
    collapsedBar_->setFrameShape(QFrame::StyledPanel);
    collapsedBar_->setToolTip(QStringLiteral("Duplo clique para mostrar o status dos bicos"));
    auto* collapsedRow = new QHBoxLayout(collapsedBar_);
    collapsedRow->setContentsMargins(4, 0, 4, 0);
    collapsedArrow_ = new QToolButton(collapsedBar_);
    collapsedArrow_->setObjectName(QStringLiteral("Img_StatusShow"));
    collapsedArrow_->setArrowType(Qt::DownArrow);
    collapsedArrow_->setAutoRaise(true);
    auto* collapsedTitle = new QLabel(QStringLiteral("Status dos bicos"), collapsedBar_);
    collapsedRow->addWidget(collapsedArrow_);
    collapsedRow->addWidget(collapsedTitle);
    collapsedRow->addStretch(1);
    collapsedBar_->installEventFilter(this);
    collapsedTitle->installEventFilter(this);
    connect(collapsedArrow_, &QToolButton::clicked, this, &NozzlePanel::toggleStatusArea);
    collapsedBar_->hide();
    column->addWidget(collapsedBar_);

    connect(&table_, &NozzleTable::cellChanged, this, &NozzlePanel::applyCell);
}

QWidget* NozzlePanel::buildLegend(const Pictures& pictures)
{
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("Pnl_Legend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);
    row->addStretch(1);
    const struct {
        int state;
        const char* caption;
    } entries[] = {
        {kFuelling, "Abastecendo"}, {kBlocked, "Bloqueado"}, {kFree, "Livre"},     {kFailure, "Falha"},
        {kReady, "Pronto"},         {kFinished, "Concluiu"}, {kWaiting, "Espera"},
    };
    for (const auto& e : entries) {
        auto* picture = new PictureBox(legend);
        picture->setObjectName(QStringLiteral("Img_Legend_") + Pictures::stateName(e.state));
        picture->setPicture(pictures.state(e.state), Pictures::stateName(e.state));
        picture->setFixedSize(22, 28);
        auto* caption = new QLabel(QString::fromUtf8(e.caption), legend);
        row->addWidget(picture);
        row->addWidget(caption);
        row->addSpacing(10);
    }
    row->addStretch(1);
    return legend;
}

void NozzlePanel::watch(QWidget* control)
{
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

NozzleCellWidget* NozzlePanel::cell(int nozzle) const
{
    if (nozzle < 1 || nozzle > NozzleTable::kNozzles)
        return nullptr;
    return cells_[static_cast<std::size_t>(nozzle - 1)];
}

void NozzlePanel::applyCell(int nozzle)
{
    if (NozzleCellWidget* c = cell(nozzle))
        c->apply(table_.cell(nozzle));
}

void NozzlePanel::selectFromControl(const QObject* control)
{
    if (!qobject_cast<const PictureBox*>(control) && !qobject_cast<const QLabel*>(control))
        return;
    const QString name = control->objectName();
    const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
    selectedNozzle_ = last < 0 ? QString() : name.mid(last + 1);
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    const qsizetype second = first < 0 ? -1 : name.indexOf(QLatin1Char('_'), first + 1);
    selectedControlKind_ = second < 0 ? QString() : name.mid(first + 1, second - first - 1);
}

void NozzlePanel::setStatusAreaVisible(bool visible)
{
    areaVisible_ = visible;
    titleBar_->setVisible(visible);
    gridPanel_->setVisible(visible);
    legend_->setVisible(visible);
    background_->setVisible(!visible);
    collapsedBar_->setVisible(!visible);
}

bool NozzlePanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w
            && (w == titleBar_ || w->parentWidget() == titleBar_ || w == collapsedBar_
                || w->parentWidget() == collapsedBar_)) {
            toggleStatusArea();
            return true;
        }
    }
    auto* w = qobject_cast<QWidget*>(watched);
    const bool cellControl =
        w && (qobject_cast<NozzleCellWidget*>(w) || qobject_cast<NozzleCellWidget*>(w->parentWidget()));
    if (!cellControl)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseMove) {
        selectFromControl(watched);
    } else if (type == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
            Q_EMIT cellClicked(watched);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
