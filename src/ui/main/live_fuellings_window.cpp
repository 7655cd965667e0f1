/*
 * Shows the fuellings read live by the session in a grid, one row each, with a count and a note
 * when old rows have been dropped. The window holds no rows of its own. The list object owns them,
 * a model built on the list feeds the grid, and the list's signals drive the count, the auto
 * scroll, the reading checkbox and the "unavailable" note. The pointer-sync button is shown only
 * while the session is connected with a valid certificate.
 */
#include "ui/main/live_fuellings_window.h"

#include "platform/number_format.h"
#include "records/grid_view.h"
#include "records/live_columns.h"
#include "session/session.h"
#include "ui/main/pointer_sync.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

namespace {
QString syncHint()
{
    return QStringLiteral("Sincroniza os ponteiros de abastecimento. Cuidado: Após executar esse comando você verá "
                          "apenas abastecimentos novos na tela do MXR Manager.");
}
} // namespace

// The list, session and commands are held by reference and must outlive the window.
LiveFuellingsWindow::LiveFuellingsWindow(LiveFuellings& list, Session& session, OperatorCommands& commands,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window), list_(list), session_(session), commands_(commands)
{
    setObjectName(QStringLiteral("Form_AbastecimentosAoVivo"));
    setWindowTitle(QStringLiteral("Leitura de Abastecimento"));
    resize(1100, 520);
    auto* column = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Quantidade:"), this));
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setObjectName(QStringLiteral("Lbl_Quantidade"));
    count_->setMinimumWidth(60);
    top->addWidget(count_);
    read_ = new QCheckBox(QStringLiteral("Ler Abastecimentos"), this);
    read_->setObjectName(QStringLiteral("CK_LerAbastecimentos"));
    // The checkbox starts from the list's own reading wish, so reopening the window shows the
    // current state.
    read_->setChecked(list_.readingWanted());
    top->addWidget(read_);
    autoScroll_ = new QCheckBox(QStringLiteral("Auto Scroll"), this);
    autoScroll_->setObjectName(QStringLiteral("CK_AutoScroll"));
    autoScroll_->setChecked(true);
    top->addWidget(autoScroll_);
    sync_ = new QPushButton(QStringLiteral("Sincronizar Ponteiros"), this);
    sync_->setObjectName(QStringLiteral("Btn_SincronizarPonteiros"));
    sync_->setToolTip(syncHint());
    top->addWidget(sync_);
    clear_ = new QPushButton(QStringLiteral("Limpar Tela"), this);
    clear_->setObjectName(QStringLiteral("Btn_LimparTela"));
    clear_->setToolTip(syncHint());
    top->addWidget(clear_);
    top->addStretch();

    auto* legend = new QGroupBox(QStringLiteral("Legenda"), this);
    legend->setObjectName(QStringLiteral("GB_Legenda"));
    auto* legendRow = new QHBoxLayout(legend);
    auto* square = new QLabel(legend);
    square->setFixedSize(14, 14);
    // The legend square uses the plain red of the grid's integrity-error rows.
    square->setStyleSheet(QStringLiteral("background-color: #ff0000; border: 1px solid palette(text);"));
    legendRow->addWidget(square);
    legendRow->addWidget(new QLabel(QStringLiteral("Erro Integridade"), legend));
    top->addWidget(legend);
    column->addLayout(top);

    // With the link lost, "Ler Abastecimentos" reads nothing: the list says
    // so, and since when.
    auto* offline = new OfflineNotice(this);
    offline->follow(session_);
    column->addWidget(offline);

    dropped_ = new QLabel(this);
    dropped_->setObjectName(QStringLiteral("Lbl_Descartados"));
    dropped_->hide();
    column->addWidget(dropped_);
    unavailable_ = new QLabel(this);
    unavailable_->setObjectName(QStringLiteral("Lbl_SemHistorico"));
    unavailable_->setWordWrap(true);
    {
        QPalette p = unavailable_->palette();
        // The red text colour is derived from the window palette through readableOn.
        p.setColor(QPalette::WindowText, readableOn(QColor(0xFF, 0x00, 0x00), palette()));
        unavailable_->setPalette(p);
    }
    column->addWidget(unavailable_);
    // An empty reason hides the label, so it shows only while live reading is unavailable.
    const auto showUnavailable = [this](const QString& why) {
        unavailable_->setText(why);
        unavailable_->setVisible(!why.isEmpty());
    };
    // Shows the current reason at once, before any change signal arrives.
    showUnavailable(list_.unavailable());
    connect(&list_, &LiveFuellings::unavailableChanged, this, showUnavailable);

    model_ = new LiveFuellingModel(list_, this);
    grid_ = new GridView(this);
    grid_->setObjectName(QStringLiteral("SG_Abastecimentos"));
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is filled from the model, which is built on the same list the signals come from.
    grid_->setColumnWidths(liveWidths());
    column->addWidget(grid_, 1);

    // The box drives the list, and the list drives the box back when it changes reading itself.
    connect(read_, &QCheckBox::toggled, &list_, &LiveFuellings::setReadingEnabled);
    connect(&list_, &LiveFuellings::readingChanged, read_, [this](bool on) {
        // The guard avoids setting the box to the state it already has, so the loop toggled →
        // setReadingEnabled → readingChanged ends here.
        if (read_->isChecked() != on)
            read_->setChecked(on);
    });
    connect(&list_, &LiveFuellings::added, this, &LiveFuellingsWindow::added);
    // After a clear, updateCount resets the count and hides the dropped note when nothing has been
    // dropped.
    connect(&list_, &LiveFuellings::cleared, this, &LiveFuellingsWindow::updateCount);
    connect(clear_, &QPushButton::clicked, &list_, &LiveFuellings::clear);
    connect(sync_, &QPushButton::clicked, this, [this] { askPointerSync(this, commands_); });
    // Both signals feed the same check, because the button depends on the connection and the
    // certificate together.
    connect(&session_, &Session::connectedChanged, this, &LiveFuellingsWindow::updateSyncButton);
    connect(&session_, &Session::certificateStateChanged, this, &LiveFuellingsWindow::updateSyncButton);
    // The first call sets the button for the state at construction time.
    updateSyncButton();
}

void LiveFuellingsWindow::added(int index)
{
    // The count is updated before scrolling, on every added row.
    updateCount();
    // With Auto Scroll off, the selection and the view stay where the user left them.
    if (autoScroll_->isChecked()) {
        grid_->selectRow(index);
        grid_->scrollTo(model_->index(index, 0));
    }
}

void LiveFuellingsWindow::updateCount()
{
    // The count is what the list still shows, not everything read since the last clear.
    count_->setText(shown::integer(list_.shown()));
    if (list_.dropped() > 0) {
        // For example, with a limit of 100000 rows and 250 dropped, the note says the newest
        // 100000 are shown and 250 older ones have left.
        dropped_->setText(QStringLiteral("A lista mostra os %1 abastecimentos mais recentes; %2 mais antigos saíram "
                                         "da tela.")
                              .arg(list_.maxRows())
                              .arg(list_.dropped()));
        QPalette p = dropped_->palette();
        // The orange is re-derived from the current palette each time the note is shown.
        p.setColor(QPalette::WindowText, readableOn(QColor(0xFF, 0x8C, 0x00), palette()));
        dropped_->setPalette(p);
        dropped_->show();
    } else {
        dropped_->hide();
    }
}

void LiveFuellingsWindow::updateSyncButton()
{
    // Without a connection and a valid certificate the button is hidden, not just disabled.
    sync_->setVisible(session_.connected() && session_.certificateValid());
}

} // namespace qln
