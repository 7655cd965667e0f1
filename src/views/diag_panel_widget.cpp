/*
 * Builds one position's diagnostics panel from picture boxes, labels and two progress bars laid
 * out in three columns, then updates it from a PanelView only in the parts named by a bit mask.
 * Pictures come through the renderer lookup passed to the constructor, so the widget keeps no
 * picture of its own. Clicks on the state picture, the MAC label, the sensor picture and the PAM
 * elements are caught by an event filter on those children and turned into signals carrying the
 * panel's position. The constructor runs display once with every bit set and then zeroes the
 * state-picture counter, so statePictureSets counts only the redraws made after construction.
 */
#include "views/diag_panel_widget.h"

#include "widgets/picture_box.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qln {

namespace {

// Creates a hidden bar with a 0..100 range, no text and a height of 7 pixels; display shows it
// only with the wireless part and sets its value from the view's signal or quality percent.
QProgressBar* makeBar(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(7);
    bar->setVisible(false);
    return bar;
}

// Plain text format makes a status or MAC string that contains markup characters show as written
// instead of being read as rich text.
QLabel* makeLabel(const QString& text, QWidget* parent, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

DiagPanelWidget::DiagPanelWidget(int position, std::function<QSvgRenderer*(const QString&)> picture, QWidget* parent)
    : QFrame(parent), position_(position), picture_(std::move(picture))
{
    // Two-digit, one-based suffix for object names and captions: position 0 gives "01" and
    // position 12 gives "13".
    const QString nn = QStringLiteral("%1").arg(position + 1, 2, 10, QLatin1Char('0'));
    setObjectName(QStringLiteral("Pnl_Diag") + nn);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(diag::kPanelWidth, diag::kPanelHeight);
    QFont small = font();
    // One point below the inherited font, but never under 7 points: a 9-point font gives 8, and a
    // 7.5-point font gives 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    setFont(small);

    state_ = new PictureBox(this);
    state_->setObjectName(QStringLiteral("Img_State") + nn);
    state_->setFixedSize(30, 30);
    state_->setCursor(Qt::PointingHandCursor);
    wifi_ = new PictureBox(this);
    wifi_->setObjectName(QStringLiteral("Img_Wifi") + nn);
    wifi_->setFixedSize(16, 16);
    wifi_->setVisible(false);
    detector_ = new PictureBox(this);
    detector_->setObjectName(QStringLiteral("Img_Detector") + nn);
    detector_->setFixedSize(16, 16);
    // The detector and PAM pictures are set once here; display only shows or hides them and
    // changes their hints.
    detector_->setPicture(picture_(diag::kDetector), diag::kDetector);
    detector_->setVisible(false);
    sensor_ = new PictureBox(this);
    sensor_->setObjectName(QStringLiteral("Img_Sensor") + nn);
    sensor_->setFixedSize(20, 20);
    sensor_->setCursor(Qt::PointingHandCursor);
    sensor_->setVisible(false);
    pam_ = new PictureBox(this);
    pam_->setObjectName(QStringLiteral("Img_Pam") + nn);
    pam_->setFixedSize(18, 18);
    pam_->setPicture(picture_(diag::kPam), diag::kPam);
    pam_->setCursor(Qt::PointingHandCursor);
    pam_->setVisible(false);

    type_ = makeLabel(QStringLiteral("Tipo:"), this, QStringLiteral("Lbl_Type") + nn);
    status_ = makeLabel(QStringLiteral("Status: FF"), this, QStringLiteral("Lbl_Status") + nn);
    nozzles_ = makeLabel(QStringLiteral("Bicos:"), this, QStringLiteral("Lbl_Nozzles") + nn);
    mac_ = makeLabel(QStringLiteral("MAC:"), this, QStringLiteral("Pump_Mac__") + nn);
    mac_->setCursor(Qt::PointingHandCursor);
    pamNumber_ = makeLabel(nn, this, QStringLiteral("Lbl_PamNumber") + nn);
    pamNumber_->setVisible(false);
    pamNozzles_ = makeLabel(QStringLiteral("0 0 0 0"), this, QStringLiteral("Lbl_PamNozzles") + nn);
    pamNozzles_->setVisible(false);
    signalCaption_ = makeLabel(QStringLiteral("Sinal:"), this, QStringLiteral("Lbl_Signal") + nn);
    signalCaption_->setVisible(false);
    qualityCaption_ = makeLabel(QStringLiteral("Qualidade:"), this, QStringLiteral("Lbl_Quality") + nn);
    qualityCaption_->setVisible(false);
    signal_ = makeBar(this, "Bar_Signal");
    quality_ = makeBar(this, "Bar_Quality");

    // What a screen reader (or a test through the accessibility tree) reads:
    // each part named, the state a picture shows in its description.
    setAccessibleName(QStringLiteral("Posição ") + nn);
    state_->setAccessibleName(QStringLiteral("Estado da posição ") + nn);
    wifi_->setAccessibleName(QStringLiteral("Wireless"));
    detector_->setAccessibleName(QStringLiteral("Detector"));
    sensor_->setAccessibleName(QStringLiteral("Sensor"));
    pam_->setAccessibleName(QStringLiteral("PAM"));
    pamNumber_->setAccessibleName(QStringLiteral("Número PAM"));
    pamNozzles_->setAccessibleName(QStringLiteral("Bicos PAM"));
    signal_->setAccessibleName(QStringLiteral("Sinal"));
    quality_->setAccessibleName(QStringLiteral("Qualidade"));

    // Only these children report clicks. The filter tells them apart by pointer, and its last else
    // branch covers pam_, pamNumber_ and pamNozzles_, the filtered widgets left once state_, mac_
    // and sensor_ are ruled out.
    for (QWidget* w : std::initializer_list<QWidget*>{state_, mac_, sensor_, pam_, pamNumber_, pamNozzles_})
        w->installEventFilter(this);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(state_, 0, Qt::AlignHCenter);
    auto* icons = new QHBoxLayout;
    icons->setSpacing(1);
    icons->addWidget(wifi_);
    icons->addWidget(detector_);
    left->addLayout(icons);
    left->addWidget(sensor_, 0, Qt::AlignHCenter);
    left->addStretch(1);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(type_);
    middle->addWidget(status_);
    middle->addWidget(nozzles_);
    middle->addWidget(mac_);
    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(3);
    bars->setVerticalSpacing(1);
    bars->addWidget(signalCaption_, 0, 0);
    bars->addWidget(signal_, 0, 1);
    bars->addWidget(qualityCaption_, 1, 0);
    bars->addWidget(quality_, 1, 1);
    middle->addLayout(bars);
    middle->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(1);
    right->addWidget(pam_, 0, Qt::AlignHCenter);
    right->addWidget(pamNumber_, 0, Qt::AlignHCenter);
    right->addWidget(pamNozzles_, 0, Qt::AlignHCenter);
    right->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(4);
    row->addLayout(left);
    row->addLayout(middle, 1);
    row->addLayout(right);

    // A default view carrying this position's PAM number is drawn with every part (~0U), so all
    // labels, pictures and bars start from known content. stateSets_ is then reset so that this
    // first draw is not counted.
    PanelView initial;
    initial.pamNumber = nn;
    display(initial, ~0U);
    stateSets_ = 0;
}

void DiagPanelWidget::display(const PanelView& v, unsigned parts)
{
    // Each block runs only when its bit is in parts. DiagnosticsPanels sets a bit only when that
    // part's content changed, so an unchanged reply touches no widget.
    if (parts & DiagnosticsPanels::kStatePicture) {
        state_->setPicture(picture_(v.picture), v.picture);
        state_->setToolTip(v.stateHint);
        // When the view has no hint, the picture name serves as the accessible description.
        state_->setAccessibleDescription(v.stateHint.isEmpty() ? v.picture : v.stateHint);
        wifi_->setToolTip(v.stateHint);
        ++stateSets_;
    }
    if (parts & DiagnosticsPanels::kWireless) {
        // The wireless picture is loaded on the first wireless update only; later updates just
        // show or hide it together with the bars and their captions.
        if (!wifi_->picture())
            wifi_->setPicture(picture_(diag::kWifi), diag::kWifi);
        for (QWidget* w : std::initializer_list<QWidget*>{wifi_, signal_, quality_, signalCaption_, qualityCaption_})
            w->setVisible(v.wirelessShown);
        signal_->setValue(v.signal);
        quality_->setValue(v.quality);
        signal_->setToolTip(v.signalHint);
        signal_->setAccessibleDescription(v.signalHint);
        quality_->setAccessibleDescription(v.qualityHint);
        signalCaption_->setToolTip(v.signalHint);
        quality_->setToolTip(v.qualityHint);
        qualityCaption_->setToolTip(v.qualityHint);
    }
    if (parts & DiagnosticsPanels::kType) {
        type_->setText(v.typeText);
        type_->setToolTip(v.typeHint);
    }
    if (parts & DiagnosticsPanels::kStatus) {
        status_->setText(v.statusText);
        status_->setToolTip(v.statusHint);
    }
    if (parts & DiagnosticsPanels::kNozzles)
        nozzles_->setText(v.nozzleText);
    if (parts & DiagnosticsPanels::kMac) {
        mac_->setText(v.macText);
        mac_->setToolTip(v.macHint);
    }
    if (parts & DiagnosticsPanels::kPamPart) {
        for (QWidget* w : std::initializer_list<QWidget*>{pam_, pamNumber_, pamNozzles_})
            w->setVisible(v.pamShown);
        pamNumber_->setText(v.pamNumber);
        pamNozzles_->setText(v.pamLabel);
    }
    if (parts & DiagnosticsPanels::kSensor) {
        // A hidden sensor gets a null renderer, so no picture is drawn for it, while the picture
        // name is still passed on.
        sensor_->setPicture(v.sensorShown ? picture_(v.sensorPicture) : nullptr, v.sensorPicture);
        sensor_->setToolTip(v.sensorHint);
        sensor_->setAccessibleDescription(v.sensorHint);
        sensor_->setVisible(v.sensorShown);
    }
    if (parts & DiagnosticsPanels::kDetectorPart) {
        detector_->setVisible(v.detectorShown);
        detector_->setToolTip(v.detectorHint);
        detector_->setAccessibleDescription(v.detectorHint);
    }
    // The panel as one sentence: its type, status, nozzles and state.
    QStringList parts2;
    // Rebuilt from the widgets' current text on every call, whatever parts changed, with empty
    // entries skipped, so the sentence also covers parts that were not updated this time.
    for (const QString& t :
         {type_->text(), status_->text(), nozzles_->text(), mac_->text(), state_->accessibleDescription()}) {
        if (!t.isEmpty())
            parts2 << t;
    }
    setAccessibleDescription(parts2.join(QStringLiteral("; ")));
}

bool DiagPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A single click is recognised on button release; a double click arrives as its own event
    // type.
    const bool press = event->type() == QEvent::MouseButtonRelease;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (!press && !doubleClick)
        return QFrame::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return QFrame::eventFilter(watched, event);
    // The MAC label reports both single and double clicks, and the flag tells the receiver which
    // one it was.
    if (watched == mac_) {
        Q_EMIT macClicked(position_, doubleClick);
        return true;
    }
    // Double clicks on the other watched widgets are passed on unhandled.
    if (doubleClick)
        return QFrame::eventFilter(watched, event);
    // The sensor signal carries the release point in global coordinates, which the window uses as
    // the place to pop up its menu.
    if (watched == state_)
        Q_EMIT stateClicked(position_);
    else if (watched == sensor_)
        Q_EMIT sensorClicked(position_, me->globalPosition().toPoint());
    else
        Q_EMIT pamClicked(position_);
    // A handled left click is consumed, so the child widget does not process it as well.
    return true;
}

} // namespace qln
