/*
 * Assembles the diagnostics window: three tabs of 4 by 4 position panels, a help tab, and a legend
 * that holds the offline notice. The SVG pictures are loaded once into a map keyed by name, and
 * the panels get a lookup into that map. A picture that fails to load therefore comes back as a
 * null renderer and is named in a single warning. DiagnosticsPanels works out what each position
 * shows, and its panelChanged signal is routed to the matching DiagPanelWidget. Panel clicks go to
 * PanelActions, to the window's pamRequested signal, or to the sensor context menu. The session's
 * live signal feeds both the panel model and the offline notice.
 */
#include "views/diag_window.h"

#include "session/session.h"
#include "views/diag_panel_widget.h"
#include "widgets/offline_notice.h"
#include "widgets/picture_box.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qln {

namespace {

// Each name is both a map key and the file stem under :/views/.
const char* const kViewPictures[] = {"IMGDIAGFAIL",  "IMGDIAGBLOCK",   "IMGDIAGFREE", "IMGDIAGBACK", "IMGDIAGWIFI",
                                     "IMGDIAGNAUTO", "IMGDIAGUNKNOWN", "IMGPAM",      "IMGDETECTOR", "HELPICOM",
                                     "HELPCONECTOR", "HELPTAGVERA",    "HELPATALHO",  "HELPBICOS",   "HELPTIPO"};
// The sensor pictures are the main window's.
const char* const kSharedPictures[] = {"IMGDIAGTGAON", "IMGDIAGTGABLOCK", "IMGDIAGTGANAUTO"};

struct HelpItem {
    const char* caption;
    const char* picture;
};
// While a caption is hovered, the help tab shows the picture paired with it.
const HelpItem kHelp[] = {
    {"Interface ICOM selecionada", "HELPICOM"},   {"Conector dos cabos de comunicação", "HELPCONECTOR"},
    {"Status do Tagvera", "HELPTAGVERA"},         {"Atalho para acesso às configurações", "HELPATALHO"},
    {"Números de bicos atribuídos", "HELPBICOS"}, {"Tipo da bomba configurada", "HELPTIPO"},
};

} // namespace

DiagWindow::DiagWindow(Session& session, const WirelessNetwork* network, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), panels_(session.models().positions, network),
      actions_(session, network)
{
    setObjectName(QStringLiteral("Form_Diagnosticos"));
    setWindowTitle(QStringLiteral("Diagnóstico"));
    // The pictures load first, because buildPage and buildLegend look them up while they build.
    loadPictures();

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PC_Diag"));
    for (int page = 0; page < diag::kPages; ++page)
        pages_->addTab(buildPage(page), diag::pageTitle(page));
    pages_->addTab(buildHelpPage(), QStringLiteral("Ajuda"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(pages_, 1);
    // buildLegend creates offline_, which showLive uses at the end of this constructor.
    outer->addWidget(buildLegend());
    // Example: 24 + 4*222 + 40 = 952 pixels wide and 46 + 4*80 + 110 = 476 pixels high.
    resize(diag::kColumnX + diag::kColumns * diag::kColumnStep + 40, diag::kRowY + diag::kRows * diag::kRowStep + 110);

    sensorMenu_ = new QMenu(this);
    sensorMenu_->setObjectName(QStringLiteral("Pop_Tagvera"));
    QAction* remove = sensorMenu_->addAction(QStringLiteral("Desconfigurar Idenficador"));
    remove->setObjectName(QStringLiteral("Pop_DesconfigurarTga"));
    // The menu actions read menuPosition_, which prepareSensorMenu sets just before the menu pops
    // up.
    connect(remove, &QAction::triggered, this, [this] { actions_.unconfigureSensor(menuPosition_); });
    QMenu* renumber = sensorMenu_->addMenu(QStringLiteral("Alterar número lógico identificador"));
    renumber->setObjectName(QStringLiteral("Pop_AlterarNumeroTga"));
    // Logical numbers 1..4, one for each address on a connector.
    for (int n = 1; n <= 4; ++n) {
        QAction* a = renumber->addAction(QString::number(n));
        a->setObjectName(QStringLiteral("Pop_NumeroTga%1").arg(n));
        connect(a, &QAction::triggered, this, [this, n] { actions_.renumberSensor(menuPosition_, n); });
    }

    // Only the changed parts are forwarded to the widget at that position. panels_ emits only for
    // positions inside the table's range, so the index stays within widgets_.
    connect(&panels_, &DiagnosticsPanels::panelChanged, this,
            [this](int p, unsigned parts) { widgets_[static_cast<std::size_t>(p)]->display(panels_.panel(p), parts); });
    // Every panel is drawn from the current table before the live state is applied.
    panels_.refreshAll();
    // A device that stops answering is shown so at once, everywhere.
    connect(&session_, &Session::liveChanged, this, &DiagWindow::showLive);
    // The live state is applied once at start with the current connection state, and again on
    // every change.
    showLive(session_.connected());
}

void DiagWindow::showLive(bool live)
{
    const QDateTime& last = session_.lastAnswer();
    // The last answer is given as HH:mm:ss, or as an empty string when there is none, which
    // offlineText turns into text without a time.
    panels_.setLive(live, last.isValid() ? last.toString(QStringLiteral("HH:mm:ss")) : QString());
    offline_->setLive(live, last);
}

DiagWindow::~DiagWindow() = default;

// A picture that fails to load stays out of the map and its name is collected, so picture()
// returns null for it and the box shows nothing.
void DiagWindow::loadPictures()
{
    const auto load = [this](const QString& name, const QString& path) {
        auto r = std::make_unique<QSvgRenderer>(path);
        if (!r->isValid()) {
            missing_ << name;
            return;
        }
        pictures_[name] = std::move(r);
    };
    for (const char* n : kViewPictures)
        load(QString::fromLatin1(n), QStringLiteral(":/views/") + QString::fromLatin1(n) + QStringLiteral(".svg"));
    for (const char* n : kSharedPictures)
        load(QString::fromLatin1(n), QStringLiteral(":/pictures/") + QString::fromLatin1(n) + QStringLiteral(".svg"));
    if (!missing_.isEmpty())
        qWarning("LOADING RESOURCES ERROR DIAGNOSTICO: %s", qPrintable(missing_.join(QLatin1Char(' '))));
}

QSvgRenderer* DiagWindow::picture(const QString& name) const
{
    const auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : it->second.get();
}

QWidget* DiagWindow::buildPage(int page)
{
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("Page_Icom%1").arg(page + 1));
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(diag::kColumnX / 2, 8, 8, 8);
    // The spacing puts panels kColumnStep and kRowStep apart: 222 - 220 = 2 pixels across and 80 -
    // 78 = 2 pixels down.
    grid->setHorizontalSpacing(diag::kColumnStep - diag::kPanelWidth);
    grid->setVerticalSpacing(diag::kRowStep - diag::kPanelHeight);
    const auto pictureOf = [this](const QString& name) { return picture(name); };
    for (int column = 0; column < diag::kColumns; ++column) {
        auto* heading = new QLabel(diag::columnHeading(page, column), inner);
        heading->setObjectName(QStringLiteral("Lbl_Canal%1").arg(page * diag::kColumns + column + 1));
        QFont f = heading->font();
        f.setBold(true);
        f.setPointSize(10);
        heading->setFont(f);
        grid->addWidget(heading, 0, column, Qt::AlignHCenter);
        for (int row = 0; row < diag::kRows; ++row) {
            // Row 0 of the grid holds the headings, so each panel sits one row lower than its
            // address row.
            const int p = diag::positionAt(page, column, row);
            auto* w = new DiagPanelWidget(p, pictureOf, inner);
            // Widgets are stored by position so that the panelChanged handler can find them.
            widgets_[static_cast<std::size_t>(p)] = w;
            grid->addWidget(w, row + 1, column);
            connect(w, &DiagPanelWidget::stateClicked, &actions_, &PanelActions::stateClicked);
            connect(w, &DiagPanelWidget::macClicked, &actions_, &PanelActions::macClicked);
            connect(w, &DiagPanelWidget::pamClicked, this, &DiagWindow::pamRequested);
            connect(w, &DiagPanelWidget::sensorClicked, this, [this](int position, const QPoint& at) {
                prepareSensorMenu(position);
                sensorMenu_->popup(at);
            });
        }
    }
    // Stretch in the row and column after the last panel keeps the panels packed at the top left
    // when the tab grows.
    grid->setRowStretch(diag::kRows + 1, 1);
    grid->setColumnStretch(diag::kColumns, 1);
    // The scroll area is created without a parent; addTab in the constructor gives it one.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

QWidget* DiagWindow::buildHelpPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page_Ajuda"));
    auto* row = new QHBoxLayout(page);
    auto* captions = new QVBoxLayout;
    for (const HelpItem& h : kHelp) {
        auto* l = new QLabel(QString::fromUtf8(h.caption), page);
        l->setObjectName(QStringLiteral("Lbl_Ajuda_") + QString::fromLatin1(h.picture));
        // With hover enabled, the filter receives HoverEnter and HoverLeave as well as Enter and
        // Leave.
        l->setAttribute(Qt::WA_Hover, true);
        l->installEventFilter(this);
        // Maps each caption widget to its picture name for the event filter.
        helpCaptions_[l] = QString::fromLatin1(h.picture);
        captions->addWidget(l);
    }
    captions->addStretch(1);
    row->addLayout(captions);
    helpPicture_ = new PictureBox(page);
    helpPicture_->setObjectName(QStringLiteral("Img_Ajuda"));
    helpPicture_->setMinimumSize(360, 165);
    helpPicture_->setVisible(false);
    row->addWidget(helpPicture_, 1);
    return page;
}

QWidget* DiagWindow::buildLegend()
{
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("Pnl_Legenda"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(4, 0, 4, 0);
    // The legend uses the same picture names that DiagnosticsPanels chooses for the state
    // pictures.
    const std::pair<const QString*, const char*> items[] = {{&diag::kBlock, "Não Respondendo"},
                                                            {&diag::kFree, "Comunicando"},
                                                            {&diag::kFail, "Não Configurado"},
                                                            {&diag::kNotOn, "Não Habilitado"},
                                                            {&diag::kUnknown, "Desconhecido (sem comunicação)"}};
    for (const auto& [name, caption] : items) {
        auto* box = new PictureBox(legend);
        box->setFixedSize(18, 18);
        box->setPicture(picture(*name), *name);
        row->addWidget(box);
        row->addWidget(new QLabel(QString::fromUtf8(caption), legend));
        row->addSpacing(16);
    }
    row->addStretch(1);
    offline_ = new OfflineNotice(legend);
    row->addWidget(offline_);
    return legend;
}

void DiagWindow::prepareSensorMenu(int position)
{
    menuPosition_ = position;
    const PositionConfig& c = session_.models().positions.config(position);
    // The title shows the two-digit, one-based position: position 12 gives "Posição 13". Index 0
    // below is the remove action, the first action the constructor adds.
    sensorMenu_->setTitle(QStringLiteral("Posição %1").arg(position + 1, 2, 10, QLatin1Char('0')));
    // Removing the identifier needs something configured there.
    sensorMenu_->actions().at(0)->setEnabled(c.configured || c.sensorPresent);
}

QString DiagWindow::helpPictureShown() const
{
    // isVisibleTo the parent ignores whether the help tab is current, so this reports the picture
    // whenever hovering last left it visible.
    return helpPicture_ && helpPicture_->isVisibleTo(helpPicture_->parentWidget()) ? helpPicture_->pictureName()
                                                                                   : QString();
}

bool DiagWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only help captions are handled; any other watched object falls through to the base filter.
    const auto it = helpCaptions_.find(watched);
    if (it != helpCaptions_.end()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            helpPicture_->setPicture(picture(it->second), it->second);
            helpPicture_->setVisible(true);
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            helpPicture_->setVisible(false);
        }
    }
    // Events are never consumed here, so the labels still receive their own enter and hover
    // events.
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
