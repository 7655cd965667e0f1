/*
 * A top-level window for entering a nozzle's new unit price and price level. openFor loads the
 * nozzle number and looks up its price decimal places. It resets the level to 0, fills the field
 * from known prices and, one event-loop turn later, asks OperatorCommands to read levels 1 and 2.
 * A level change or a matching pricesRead signal refills the field through showLevelPrice. An
 * event filter on the price and level fields screens typed characters and maps Enter to send and
 * Escape to close. send builds the command from the field texts and closes only when
 * OperatorCommands accepts it.
 */
#include "ui/main/new_price_window.h"

#include "session/nozzle_commands.h"
#include "ui/main/operator_commands.h"
#include "widgets/nozzle_number_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace qln {

namespace {

// The text a typed character would be added to: a selection is replaced.
QString textWithoutSelection(const QLineEdit* e)
{
    // The selection is cut out because a typed character replaces it; checking the full text would
    // reject keys that overwrite a selection. For example, "12,50" with "50" selected gives "12,".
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
    price_ = new QLineEdit(this);
    price_->setObjectName(QStringLiteral("Edt_Price"));
    price_->setAlignment(Qt::AlignRight);
    // Pasted text must look like a price too; its length is checked on "Envia".
    price_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), price_));
    // Typed keys are screened per key in eventFilter against decimal places and firmware length;
    // the validator only covers the shape of pasted text.
    price_->installEventFilter(this);
    grid->addWidget(price_, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Nível :"), this), 1, 0);
    level_ = new QSpinBox(this);
    level_->setObjectName(QStringLiteral("Edt_Level"));
    // The range keeps the value in 0..2, while the event filter only blocks non-digit characters.
    level_->setRange(0, 2);
    level_->installEventFilter(this);
    grid->addWidget(level_, 1, 1);
    levelText_ = new QLabel(nozzle::levelText(QStringLiteral("0")), this);
    levelText_->setObjectName(QStringLiteral("Lbl_LevelText"));
    grid->addWidget(levelText_, 1, 2);
    column->addLayout(grid);
    // A level change updates the description and replaces the field with that level's known price,
    // discarding anything typed.
    connect(level_, &QSpinBox::valueChanged, this, [this](int v) {
        levelText_->setText(nozzle::levelText(QString::number(v)));
        showLevelPrice();
    });
    // A read that tells the levels' prices fills a field nobody typed in.
    connect(&commands_, &OperatorCommands::pricesRead, this, [this](int n) {
        // The field is refilled only for the nozzle shown and only while untouched. isModified
        // turns true on typing and is reset by setText in showLevelPrice, so a late reply never
        // overwrites a typed price.
        if (isVisible() && n == nn_.toInt() && !price_->isModified())
            showLevelPrice();
    });

    auto* note = new QLabel(QStringLiteral("As casas decimais ficarão de acordo com a configuração da bomba."), this);
    note->setObjectName(QStringLiteral("Lbl_Note"));
    note->setWordWrap(true);
    column->addWidget(note);
    decimalsText_ = new QLabel(this);
    decimalsText_->setObjectName(QStringLiteral("Lbl_Decimals"));
    decimalsText_->setWordWrap(true);
    column->addWidget(decimalsText_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel_->setObjectName(QStringLiteral("Btn_Cancelar"));
    // Neither button is auto-default, so Enter never clicks the focused button; Enter means send
    // through the filter and keyPressEvent.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    send_ = new QPushButton(QStringLiteral("Envia"), this);
    send_->setObjectName(QStringLiteral("Btn_Envia"));
    send_->setAutoDefault(false);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    connect(send_, &QPushButton::clicked, this, &NewPriceWindow::send);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
}

void NewPriceWindow::openFor(const QString& nn, const QString& currentDigits)
{
    nn_ = nn;
    number_->setText(nn);
    // The decimal places come from the session's position data for this nozzle, with -1 while they
    // are not yet known.
    decimals_ = nozzle::priceDecimals(nn.toInt(), commands_.context().positions);
    // There are three texts by decimal places. For example, with 2 places 6,5 becomes "65" plus
    // one "0", padded to six digits, "000650"; with 3 places it becomes "006500".
    if (decimals_ < 0)
        decimalsText_->setText(QStringLiteral("Casas decimais do preço ainda não lidas da configuração: "
                                              "digite o preço sem vírgula, nas unidades da bomba."));
    else if (decimals_ == 0)
        decimalsText_->setText(QStringLiteral("O preço deste bico não tem casas decimais."));
    else
        decimalsText_->setText(QStringLiteral("Casas decimais do preço: %1 (6,5 é enviado como %2).")
                                   .arg(decimals_)
                                   .arg((QStringLiteral("65") + QString(decimals_ - 1, QLatin1Char('0')))
                                            .rightJustified(6, QLatin1Char('0'))));
    {
        // The blocker keeps setValue(0) from firing valueChanged, which would fill the field using
        // the previous openedWith_. The label is set by hand because of that, and the field is
        // filled once, below.
        const QSignalBlocker still(level_);
        level_->setValue(0);
        levelText_->setText(nozzle::levelText(QStringLiteral("0")));
    }
    openedWith_ = currentDigits;
    showLevelPrice();
    // A window already open is reused for the new nozzle. raise and activateWindow bring it
    // forward, and focus goes to the price, whose text showLevelPrice has selected.
    if (!isVisible())
        show();
    raise();
    activateWindow();
    price_->setFocus();
    // Levels 1 and 2 as the device has them now, asked once the price read
    // that opened the window has ended.
    QTimer::singleShot(0, this, [this, nn] {
        // nn is captured by value: if the window was closed or reopened for another nozzle before
        // this runs, the read is skipped.
        if (isVisible() && nn_ == nn)
            commands_.readLevelPrices(nn);
    });
}

void NewPriceWindow::showLevelPrice()
{
    const int level = level_->value();
    // A kept price for this nozzle and level wins, and only level 0 falls back to the digits the
    // opening read returned. For example, level 1 with nothing known gives an empty field with the
    // "ainda não lido" hint.
    QString digits = commands_.knownPrice(nn_.toInt(), level);
    if (digits.isEmpty() && level == 0)
        digits = openedWith_;
    const QString text = nozzle::priceText(digits, decimals_);
    // setText also clears isModified, which the pricesRead handler relies on to tell untouched
    // fields.
    price_->setText(text);
    if (text.isEmpty()) {
        price_->setPlaceholderText(QStringLiteral("nível %1 ainda não lido").arg(level));
        price_->setToolTip(QStringLiteral("O preço do nível %1 deste bico ainda não foi lido do concentrador: "
                                          "digite o novo preço.")
                               .arg(level));
    } else {
        price_->setPlaceholderText(QString());
        price_->setToolTip(QStringLiteral("Preço do nível %1 como lido do concentrador por último.").arg(level));
    }
    // The whole price is selected so that the first typed key replaces it.
    price_->selectAll();
}

bool NewPriceWindow::send()
{
    // newPriceCommand checks the price text and the level box text again with the session context,
    // pasted text included. When apply refuses, the window stays open with the price as typed.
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
    // Enter and Escape are taken here, before the price or level field sees them, and are not
    // passed on.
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
        // Only a single printable non-digit is swallowed; digits, arrows, Backspace and shortcuts
        // reach the spin box.
        return t.size() == 1 && t[0].isPrint() && !t[0].isDigit();
    }
    if (watched == price_) {
        const QString t = key->text();
        // Backspace (QChar 8) is not printable but still goes through acceptPriceKey; other
        // non-printables and multi-character texts pass unfiltered.
        if (t.size() != 1 || (!t[0].isPrint() && t[0] != QChar(8)))
            return false; // navigation and shortcuts
        // With a selection, the key lands at its start, which is the same position it has in the
        // text with the selection removed.
        const qsizetype cursor = price_->hasSelectedText() ? price_->selectionStart() : price_->cursorPosition();
        // The key is blocked when acceptPriceKey refuses it for this text, firmware, decimal
        // places and position.
        return !nozzle::acceptPriceKey(textWithoutSelection(price_), t[0], commands_.context().firmware, decimals_,
                                       cursor);
    }
    return QWidget::eventFilter(watched, event);
}

void NewPriceWindow::keyPressEvent(QKeyEvent* event)
{
    // This handles keys the filter did not take, for example with focus on a button, and gives
    // them the same meaning as in the filter.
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
