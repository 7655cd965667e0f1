#include "ui/main/new_price_window.h"

#include "session/nozzle_commands.h"
#include "ui/controls/nozzle_number_label.h"
#include "ui/main/operator_commands.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qln {

namespace {

// The text a typed character would be added to: a selection is replaced.
QString textWithoutSelection(const QLineEdit* e)
{
    QString t = e->text();
    if (e->hasSelectedText())
        t.remove(e->selectionStart(), e->selectedText().size());
    return t;
}

} // namespace

NewPriceWindow::NewPriceWindow(OperatorCommands& commands, QWidget* parent)
    : QWidget(parent, Qt::Window), commands_(commands)
{
    setObjectName(QStringLiteral("Formnewprice"));
    setWindowTitle(QStringLiteral("Novo Preço"));

    auto* column = new QVBoxLayout(this);
    number_ = makeNozzleNumberLabel(this, 20);
    column->addWidget(number_);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Valor :"), this), 0, 0);
    price_ = new QLineEdit(QStringLiteral("0"), this);
    price_->setObjectName(QStringLiteral("Edt_Price"));
    price_->setAlignment(Qt::AlignRight);
    // Pasted text must look like a price too; its length is checked on "Envia".
    price_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), price_));
    price_->installEventFilter(this);
    grid->addWidget(price_, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Nível :"), this), 1, 0);
    level_ = new QSpinBox(this);
    level_->setObjectName(QStringLiteral("Edt_Level"));
    level_->setRange(0, 2);
    level_->installEventFilter(this);
    grid->addWidget(level_, 1, 1);
    levelText_ = new QLabel(nozzle::levelText(QStringLiteral("0")), this);
    levelText_->setObjectName(QStringLiteral("Lbl_LevelText"));
    grid->addWidget(levelText_, 1, 2);
    column->addLayout(grid);
    connect(level_, &QSpinBox::valueChanged, this,
            [this](int v) { levelText_->setText(nozzle::levelText(QString::number(v))); });

    auto* note = new QLabel(QStringLiteral("As casas decimais ficarão de acordo com a configuração da bomba."), this);
    note->setObjectName(QStringLiteral("Lbl_Note"));
    note->setWordWrap(true);
    column->addWidget(note);

    send_ = new QPushButton(QStringLiteral("Envia"), this);
    send_->setObjectName(QStringLiteral("Btn_Envia"));
    column->addWidget(send_, 0, Qt::AlignRight);
    connect(send_, &QPushButton::clicked, this, &NewPriceWindow::send);
}

void NewPriceWindow::openFor(const QString& nn)
{
    nn_ = nn;
    number_->setText(nn);
    price_->setText(QStringLiteral("0"));
    price_->selectAll();
    if (!isVisible())
        show();
    raise();
    activateWindow();
    price_->setFocus();
}

bool NewPriceWindow::send()
{
    const nozzle::Result r = nozzle::newPriceCommand(nn_, price_->text(), level_->text(), commands_.context());
    if (!commands_.apply(r))
        return false;
    close();
    return true;
}

bool NewPriceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        send();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (watched == level_) {
        // The level takes digits only (the box keeps it to 0..2).
        const QString t = key->text();
        return t.size() == 1 && t[0].isPrint() && !t[0].isDigit();
    }
    if (watched == price_) {
        const QString t = key->text();
        if (t.size() != 1 || (!t[0].isPrint() && t[0] != QChar(8)))
            return false; // navigation and shortcuts
        return !nozzle::acceptPriceKey(textWithoutSelection(price_), t[0], commands_.context().firmware);
    }
    return QWidget::eventFilter(watched, event);
}

void NewPriceWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        send();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qln
