/*
 * Builds the nozzle status board: one NozzleCellWidget per nozzle in a grid of kColumns columns, a
 * title bar that collapses the whole area into a one-line bar, and a legend strip that rewraps its
 * entries to its width. The panel follows the NozzleTable: cellChanged redraws a single cell
 * through applyCell, and statusApplied lifts the grey of a stale board. The panel is the event
 * filter of every cell and of each cell's picture, number and wireless icon. Hovering sets the
 * selection from the control's object name, while a release or Enter emits cellClicked, and the
 * arrow keys move the one tab-stop "current" cell. shownOrder_ and shownCount_ map grid slots to
 * nozzles; relayout fills them, and cellPlace and moveFocus read them.
 */
#include "ui/main/nozzle_panel.h"

#include "widgets/picture_box.h"
#include "widgets/pictures.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsColorizeEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

namespace {

QString twoDigits(int n)
{
    // Pads to two digits with '0', so 7 gives "07" and 42 gives "42". The names built from it end
    // in this text, and selectFromControl reads it back as the selected nozzle.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The cell background is fixed (it does not follow the desktop's palette):
// the state pictures are drawn to be read on it.
const QColor kCellGrey(128, 128, 128);
// A picture that is not live: drawn in one dark grey, still told by shape.
const QColor kStaleGrey(64, 64, 64);
// The cells per grid row. It is used when the cells are placed, when relayout packs them and as
// the Up/Down step in moveFocus.
constexpr int kColumns = 20;

// A full-strength colorize effect, so the widget is drawn in kStaleGrey alone. Each widget needs
// its own instance, because one effect can be set on only one widget.
QGraphicsColorizeEffect* greyEffect(QObject* parent)
{
    auto* e = new QGraphicsColorizeEffect(parent);
    e->setColor(kStaleGrey);
    e->setStrength(1.0);
    return e;
}

} // namespace

// ------------------------------------------------------------------ cell

NozzleCellWidget::NozzleCellWidget(int nozzle, const Pictures& pictures, QWidget* parent)
    : QFrame(parent), nozzle_(nozzle), pictures_(pictures)
{
    const QString nn = twoDigits(nozzle);
    // The frame's name carries the unpadded number ("Panel7"), while the children carry the padded
    // one ("Img_Beak__07").
    setObjectName(QStringLiteral("Panel%1").arg(nozzle));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCellGrey);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    // Ignored lets the grid's equal stretches alone decide the cell's size, whatever its hints
    // say.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The panel passes the keyboard focus on from cell to cell.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Bico %1").arg(nozzle));

    stateImage_ = new PictureBox(this);
    stateImage_->setObjectName(QStringLiteral("Img_Beak__") + nn);
    stateImage_->setCursor(Qt::PointingHandCursor);
    // Every cell starts as not configured, with the matching hint, until the table reports on it.
    setState(kNotConfigured);
    hint_ = QStringLiteral("Bico %1: Não Configurado").arg(nozzle);
    stateImage_->setToolTip(hint_);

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
    // The wireless picture is set once here; after this only its visibility changes, in apply.
    wirelessIcon_->setPicture(pictures_.get(QStringLiteral("IMGWIFI")), QStringLiteral("IMGWIFI"));
    wirelessIcon_->setCursor(Qt::PointingHandCursor);
    wirelessIcon_->hide();
}

bool NozzleCellWidget::wirelessShown() const
{
    // isHidden reports the widget's own hidden flag, so the answer stays true while the status
    // area or the panel is collapsed.
    return !wirelessIcon_->isHidden();
}

void NozzleCellWidget::setState(int displayState)
{
    // The picture and its name both come from Pictures for the same state number.
    stateImage_->setPicture(pictures_.state(displayState), Pictures::stateName(displayState));
    stateImage_->setTag(displayState);
}

void NozzleCellWidget::apply(const NozzleCell& cell)
{
    // Counts every apply, whether or not anything visible changed.
    ++redraws_;
    setState(cell.displayState);
    hint_ = cell.hint;
    showHint();
    // A nozzle shown as not configured never shows the wireless mark, even if the table flags it
    // as wireless.
    wirelessIcon_->setVisible(cell.wireless && cell.displayState != kNotConfigured);
}

void NozzleCellWidget::showHint()
{
    // While stale, the fixed "Sem comunicação" text replaces the stored hint, but hint_ is kept
    // and still updated by apply, so clearing stale restores the latest real hint.
    const QString hint = stale_ ? QStringLiteral("Bico %1: Sem comunicação").arg(nozzle_) : hint_;
    stateImage_->setToolTip(hint);
    numberLabel_->setToolTip(hint);
    wirelessIcon_->setToolTip(hint + QStringLiteral(" (wireless habilitada)"));
    setAccessibleDescription(hint);
}

QString NozzleCellWidget::hint() const
{
    // Read back from the tooltip, so while stale this returns the stale text, not hint_.
    return stateImage_->toolTip();
}

void NozzleCellWidget::setStale(bool stale)
{
    // The early return keeps repeated calls from building a new effect each time.
    if (stale_ == stale)
        return;
    stale_ = stale;
    // Setting a new effect or nullptr replaces the previous one, which Qt deletes, so the effects
    // do not pile up.
    stateImage_->setGraphicsEffect(stale ? greyEffect(stateImage_) : nullptr);
    wirelessIcon_->setGraphicsEffect(stale ? greyEffect(wirelessIcon_) : nullptr);
    QPalette pal = numberLabel_->palette();
    pal.setColor(QPalette::WindowText, stale ? kStaleGrey : QColor(Qt::black));
    numberLabel_->setPalette(pal);
    showHint();
}

void NozzleCellWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // Only the focused cell gets the extra frame; update() in the focus handlers triggers the
    // repaint when focus comes or goes.
    if (!hasFocus())
        return;
    // The keyboard's cell: a frame that reads on the grey of the cell.
    QPainter p(this);
    // A 2-pixel white frame inside the edge, then a dotted black line inside that. The 2.5 inset
    // puts the 1-pixel line on whole pixels.
    QPen pen(QColor(255, 255, 255), 2, Qt::SolidLine);
    p.setPen(pen);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
}

void NozzleCellWidget::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void NozzleCellWidget::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

QSize NozzleCellWidget::sizeHint() const
{
    // The size the cell asks for, matching the picture's proportions; the Ignored size policy
    // means the grid may still give it any size.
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
    // The font follows both the strip height and the cell width, so a narrow cell still fits two
    // digits; it is held between 9 and 20 px.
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
    configuredOnlyBox_ = new QCheckBox(QStringLiteral("Só bicos configurados"), titleBar_);
    configuredOnlyBox_->setObjectName(QStringLiteral("CK_SoConfigurados"));
    configuredOnlyBox_->setToolTip(
        QStringLiteral("Mostra apenas os bicos que o concentrador informa configurados, um ao lado do outro"));
    // setConfiguredOnly keeps the box in step when it is called directly; its early return stops
    // the toggled signal from coming back in a loop.
    connect(configuredOnlyBox_, &QCheckBox::toggled, this, &NozzlePanel::setConfiguredOnly);
    titleRow->addWidget(configuredOnlyBox_);
    // Filtering both the bar and its label makes a double-click on either one collapse the area;
    // eventFilter checks for the bar or a direct child of it.
    titleBar_->installEventFilter(this);
    title->installEventFilter(this);
    connect(titleArrow_, &QToolButton::clicked, this, &NozzlePanel::toggleStatusArea);
    column->addWidget(titleBar_);

    // The grid: 20 equal columns, 5 equal rows; nozzle n at row (n-1)/20,
    // column (n-1)%20; the hundredth place stays empty.
    gridPanel_ = new QWidget(this);
    gridPanel_->setObjectName(QStringLiteral("Pnl_GradeBicos"));
    grid_ = new QGridLayout(gridPanel_);
    grid_->setContentsMargins(2, 2, 2, 2);
    grid_->setSpacing(2);
    for (int c = 0; c < kColumns; ++c)
        grid_->setColumnStretch(c, 1);
    for (int r = 0; r < 5; ++r)
        grid_->setRowStretch(r, 1);
    // Nozzle n starts at slot n-1, so shownOrder_ begins as the identity, and nozzle 21 sits at
    // row 1, column 0.
    for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
        auto* cell = new NozzleCellWidget(n, pictures, gridPanel_);
        cells_[static_cast<std::size_t>(n - 1)] = cell;
        shownOrder_[static_cast<std::size_t>(n - 1)] = n;
        grid_->addWidget(cell, (n - 1) / kColumns, (n - 1) % kColumns);
        // Each cell and its three controls are watched, so hover, click, focus and key events
        // reach eventFilter whichever part is hit.
        watch(cell);
        watch(cell->stateImage());
        watch(cell->numberLabel());
        watch(cell->wirelessIcon());
    }
    shownCount_ = NozzleTable::kNozzles;
    // Only this cell is a strong tab stop, matching current_ = 1; setCurrentNozzle moves that
    // role.
    cells_[0]->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(gridPanel_, 1);

    legend_ = buildLegend(pictures);
    column->addWidget(legend_);

    // Where the collapsed area leaves room.
    background_ = new QWidget(this);
    background_->setObjectName(QStringLiteral("Pnl_Background"));
    background_->hide();
    // The stretch of 1 lets this empty widget take the grid's room while the area is collapsed, so
    // the collapsed bar sits at the bottom.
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

    // Each change the table reports redraws just its one cell, and a finished status reply clears
    // the grey.
    connect(&table_, &NozzleTable::cellChanged, this, &NozzlePanel::applyCell);
    connect(&table_, &NozzleTable::statusApplied, this, [this] { setStale(false); });
}

namespace {

// The legend's entries in as many rows as the width asks for: every caption
// is read whole, however narrow the window (the view grid beside it).
class LegendStrip : public QWidget {
public:
    explicit LegendStrip(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this))
    {
        grid_->setContentsMargins(6, 2, 6, 2);
        grid_->setHorizontalSpacing(12);
        grid_->setVerticalSpacing(2);
        // The strip's own width decides the rows, never the other way round.
        grid_->setSizeConstraint(QLayout::SetNoConstraint);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height for width lets the parent layout ask how tall the strip must be at the width it
        // offers.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget* entry)
    {
        entries_ << entry;
        // Resetting perRow_ keeps arrange from returning early, so the new entry is placed even if
        // the count per row stays the same.
        perRow_ = 0;
        // Before the strip has a width, the large fallback puts every entry on one row until the
        // first resize.
        arrange(width() > 0 ? width() : 10000);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int n = perRowFor(w);
        // Rows are rounded up; 9 entries at 4 per row need 3 rows.
        const int rows = (static_cast<int>(entries_.size()) + n - 1) / n;
        const QMargins m = grid_->contentsMargins();
        return m.top() + m.bottom() + rows * entryHeight() + (rows - 1) * grid_->verticalSpacing();
    }
    QSize sizeHint() const override
    {
        const QMargins m = grid_->contentsMargins();
        const int n = static_cast<int>(entries_.size());
        // The preferred width is all entries on one row; the minimum below is one per row.
        const int w = m.left() + m.right() + n * widest() + (n - 1) * grid_->horizontalSpacing();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        const QMargins m = grid_->contentsMargins();
        const int w = m.left() + m.right() + widest();
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(width());
    }

private:
    int widest() const
    {
        int w = 1;
        for (const QWidget* e : entries_)
            w = std::max(w, e->sizeHint().width());
        return w;
    }
    int entryHeight() const
    {
        int h = 1;
        for (const QWidget* e : entries_)
            h = std::max(h, e->sizeHint().height());
        return h;
    }
    int perRowFor(int width) const
    {
        const QMargins m = grid_->contentsMargins();
        // One spacing is added because n entries have only n-1 gaps. With width 300, margins 6+6,
        // spacing 12 and widest entry 80, room is 300 and n = 300/92 = 3.
        const int room = width - m.left() - m.right() + grid_->horizontalSpacing();
        const int n = room / (widest() + grid_->horizontalSpacing());
        // At least one per row, and never more than there are entries.
        return std::clamp(n, 1, std::max(1, static_cast<int>(entries_.size())));
    }
    void arrange(int width)
    {
        const int n = perRowFor(width);
        // Resizes that keep the same count per row skip the removal and re-adding of every entry.
        if (n == perRow_)
            return;
        perRow_ = n;
        for (QWidget* e : entries_)
            grid_->removeWidget(e);
        for (int i = 0; i < entries_.size(); ++i)
            grid_->addWidget(entries_[i], i / n, i % n, Qt::AlignLeft);
        // Tells the parent layout that the height for its width has changed, so it asks
        // heightForWidth again.
        updateGeometry();
    }

    QGridLayout* grid_;
    QList<QWidget*> entries_;
    int perRow_ = 0;
};

} // namespace

QWidget* NozzlePanel::buildLegend(const Pictures& pictures)
{
    auto* legend = new LegendStrip(this);
    legend->setObjectName(QStringLiteral("Pnl_Legend"));
    legend->setAccessibleName(QStringLiteral("Legenda"));
    const struct {
        int state;
        const char* caption;
    } entries[] = {
        {kFuelling, "Abastecendo"}, {kBlocked, "Bloqueado"}, {kFree, "Livre"},     {kFailure, "Falha"},
        {kReady, "Pronto"},         {kFinished, "Concluiu"}, {kWaiting, "Espera"},
    };
    auto add = [&](const QString& name, const QString& pictureName, const QString& caption, const QString& hint) {
        auto* entry = new QWidget(legend);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* picture = new PictureBox(entry);
        picture->setObjectName(QStringLiteral("Img_Legend_") + name);
        picture->setPicture(pictures.get(pictureName), pictureName);
        picture->setFixedSize(22, 28);
        picture->setAccessibleName(caption);
        auto* label = new QLabel(caption, entry);
        label->setObjectName(QStringLiteral("Lbl_Legend_") + name);
        if (!hint.isEmpty()) {
            picture->setToolTip(hint);
            label->setToolTip(hint);
            picture->setAccessibleDescription(hint);
        }
        row->addWidget(picture);
        row->addWidget(label);
        legend->add(entry);
        return picture;
    };
    // The state entries have no hint; the caption is enough.
    for (const auto& e : entries)
        add(Pictures::stateName(e.state), Pictures::stateName(e.state), QString::fromUtf8(e.caption), QString());
    // The cells that are not states: a nozzle the device does not report
    // configured, the wireless mark and a board that is not live.
    add(Pictures::stateName(kNotConfigured), Pictures::stateName(kNotConfigured), QStringLiteral("Não configurado"),
        QStringLiteral("O concentrador não tem este bico na configuração"));
    PictureBox* wifi = add(QStringLiteral("IMGWIFI"), QStringLiteral("IMGWIFI"), QStringLiteral("Wireless"),
                           QStringLiteral("O bico comunica pela rede wireless"));
    // The wireless picture is stretched into a smaller fixed box than the state pictures, like the
    // small icon on a cell.
    wifi->setStretch(true);
    wifi->setFixedSize(22, 19);
    // The stale entry is the free picture with the same grey effect the cells get when stale, so
    // it shows what a board out of contact looks like.
    PictureBox* stale =
        add(QStringLiteral("SemComunicacao"), Pictures::stateName(kFree), QStringLiteral("Sem comunicação"),
            QStringLiteral("Sem comunicação com o concentrador: o estado mostrado não é atual"));
    stale->setGraphicsEffect(greyEffect(stale));
    return legend;
}

void NozzlePanel::watch(QWidget* control)
{
    // Mouse tracking sends MouseMove without a button held, which is what hover selection needs.
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

NozzleCellWidget* NozzlePanel::cell(int nozzle) const
{
    // Nozzles outside 1..kNozzles give nullptr; every caller checks for it.
    if (nozzle < 1 || nozzle > NozzleTable::kNozzles)
        return nullptr;
    return cells_[static_cast<std::size_t>(nozzle - 1)];
}

void NozzlePanel::applyCell(int nozzle)
{
    NozzleCellWidget* c = cell(nozzle);
    if (!c)
        return;
    c->apply(table_.cell(nozzle));
    // Only in configured-only mode, and only when the cell's visibility no longer matches the
    // rule, is a packed relayout asked for; it is deferred so many changes share one.
    if (configuredOnly_ && cellShown(nozzle) != !c->isHidden())
        scheduleRelayout();
}

void NozzlePanel::setLinkUp(bool up)
{
    // Coming up, the board stays grey until a status reply says what is live.
    if (!up)
        setStale(true);
}

void NozzlePanel::setStale(bool stale)
{
    if (stale_ == stale)
        return;
    stale_ = stale;
    // The cells skip the work when their own flag already matches.
    for (NozzleCellWidget* c : cells_)
        c->setStale(stale);
}

bool NozzlePanel::cellShown(int nozzle) const
{
    if (!configuredOnly_)
        return true;
    // Before any status reply nothing says which nozzles exist: all shown.
    bool anyKnown = false;
    // The scan stops at the first nozzle with a non-zero status character.
    for (int n = 1; n <= NozzleTable::kNozzles && !anyKnown; ++n)
        anyKnown = table_.cell(n).statusChar != 0;
    return !anyKnown || table_.cell(nozzle).displayState != kNotConfigured;
}

void NozzlePanel::setConfiguredOnly(bool on)
{
    if (configuredOnly_ == on)
        return;
    configuredOnly_ = on;
    // The box is set only when it disagrees, so a toggle from the box itself does not set it
    // again.
    if (configuredOnlyBox_->isChecked() != on)
        configuredOnlyBox_->setChecked(on);
    relayout();
}

void NozzlePanel::scheduleRelayout()
{
    // A status reply changes many cells at once: one relayout after them.
    if (relayoutPending_)
        return;
    relayoutPending_ = true;
    // A zero-time single shot runs after the current event is done, so the cellChanged signals of
    // one reply lead to a single relayout.
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        relayout();
    });
}

void NozzlePanel::relayout()
{
    // Every cell is removed and the shown ones are re-added in nozzle order, so hidden cells hold
    // no grid slot.
    for (NozzleCellWidget* c : cells_)
        grid_->removeWidget(c);
    shownCount_ = 0;
    for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
        NozzleCellWidget* c = cells_[static_cast<std::size_t>(n - 1)];
        if (!cellShown(n)) {
            c->hide();
            continue;
        }
        // With only nozzles 3, 5 and 9 shown, shownOrder_ begins 3, 5, 9, and nozzle 9 is at row
        // 0, column 2. Entries past shownCount_ are left over and never read.
        shownOrder_[static_cast<std::size_t>(shownCount_)] = n;
        grid_->addWidget(c, shownCount_ / kColumns, shownCount_ % kColumns);
        c->show();
        ++shownCount_;
    }
    // Fewer cells keep their size: the rows they do not fill keep their
    // stretch and stay empty.
    if (!cellShown(current_) && shownCount_ > 0)
        setCurrentNozzle(shownOrder_[0]);
}

QPoint NozzlePanel::cellPlace(int nozzle) const
{
    // A linear search over the shown slots gives the grid place of the nozzle.
    for (int i = 0; i < shownCount_; ++i) {
        if (shownOrder_[static_cast<std::size_t>(i)] == nozzle)
            return {i / kColumns, i % kColumns};
    }
    return {-1, -1};
}

void NozzlePanel::setCurrentNozzle(int nozzle)
{
    NozzleCellWidget* next = cell(nozzle);
    if (!next)
        return;
    // Whether the board had the focus is read before the focus policies change; focus only follows
    // when the old current cell held it.
    const bool hadFocus = cell(current_) && cell(current_)->hasFocus();
    if (NozzleCellWidget* old = cell(current_))
        old->setFocusPolicy(Qt::ClickFocus);
    current_ = nozzle;
    // One cell in the tab chain: Tab reaches the board once, the arrows
    // move inside it.
    next->setFocusPolicy(Qt::StrongFocus);
    if (hadFocus)
        next->setFocus(Qt::OtherFocusReason);
}

bool NozzlePanel::moveFocus(int key)
{
    // The slot of the current nozzle among the shown cells.
    int at = -1;
    for (int i = 0; i < shownCount_; ++i) {
        if (shownOrder_[static_cast<std::size_t>(i)] == current_)
            at = i;
    }
    if (at < 0)
        return false;
    int to = at;
    switch (key) {
    case Qt::Key_Left: to = at - 1; break;
    case Qt::Key_Right: to = at + 1; break;
    // Up and Down step by a whole row of slots, so slot 25 goes to slot 5.
    case Qt::Key_Up: to = at - kColumns; break;
    case Qt::Key_Down: to = at + kColumns; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = shownCount_ - 1; break;
    default: return false;
    }
    if (to < 0 || to >= shownCount_)
        return true; // at the edge: stays
    // Any slot below shownCount_ holds a valid nozzle, so next is not null here.
    NozzleCellWidget* next = cell(shownOrder_[static_cast<std::size_t>(to)]);
    setCurrentNozzle(next->nozzle());
    next->setFocus(Qt::OtherFocusReason);
    return true;
}

void NozzlePanel::selectFromControl(const QObject* control)
{
    // The cell frame itself and other widgets leave the selection as it is.
    if (!qobject_cast<const PictureBox*>(control) && !qobject_cast<const QLabel*>(control))
        return;
    const QString name = control->objectName();
    const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
    // "Img_Beak__07" gives "07" after its last '_' and "Beak" between its first and second '_'. A
    // name without '_' gives an empty nozzle.
    selectedNozzle_ = last < 0 ? QString() : name.mid(last + 1);
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    const qsizetype second = first < 0 ? -1 : name.indexOf(QLatin1Char('_'), first + 1);
    // With only one '_', the kind is empty while the nozzle may still be set.
    selectedControlKind_ = second < 0 ? QString() : name.mid(first + 1, second - first - 1);
}

void NozzlePanel::setStatusAreaVisible(bool visible)
{
    // The full view and the collapsed view are always shown opposite each other.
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
    // A double-click on either bar or any direct child of it toggles the area and is consumed.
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
    // A cell frame or a direct child of one; every other watched object goes to the base filter.
    const bool cellControl =
        w && (qobject_cast<NozzleCellWidget*>(w) || qobject_cast<NozzleCellWidget*>(w->parentWidget()));
    if (!cellControl)
        return QWidget::eventFilter(watched, event);
    // Focus that comes by a click or by Tab makes that cell the current one and the board's tab
    // stop.
    if (auto* c = qobject_cast<NozzleCellWidget*>(w); c && type == QEvent::FocusIn && c->nozzle() != current_)
        setCurrentNozzle(c->nozzle());
    if (auto* c = qobject_cast<NozzleCellWidget*>(w); c && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Alt or Meta are not taken, so window shortcuts still work from a cell.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Menu:
            // The keyboard's click: the nozzle menu for this cell.
            Q_EMIT cellClicked(c->stateImage());
            return true;
        default:
            // Keys that moveFocus does not handle fall through to the base filter.
            if (moveFocus(key->key()))
                return true;
        }
    }
    if (type == QEvent::MouseMove) {
        // Hover updates the selection but is not consumed.
        selectFromControl(watched);
    } else if (type == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // Only a left release that ends inside the control counts, so a press dragged off the
        // control is not a click.
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
            Q_EMIT cellClicked(watched);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
