/*
 * A top-level window showing one nozzle's totalisers, up to three unit prices and its state
 * picture. showReply parses an information reply at fixed offsets, selects the nozzle and shows
 * the window. While the window is shown, a 150 ms timer calls refreshTick. It compares the
 * nozzle's state in the shared NozzleTable with the picture shown and, after a change, calls the
 * refresh callback until it succeeds. The timer runs only between showEvent and hideEvent.
 */
#include "ui/main/nozzle_info_window.h"

#include "session/firmware_gates.h"

#include "platform/number_format.h"
#include "platform/text_codec.h"
#include "widgets/nozzle_number_label.h"
#include "widgets/offline_notice.h"
#include "widgets/picture_box.h"
#include "widgets/pictures.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qln {

NozzleInfoWindow::NozzleInfoWindow(const NozzleTable& table, const Pictures& pictures, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(table), pictures_(pictures)
{
    setObjectName(QStringLiteral("Formbeakinfo"));
    setWindowTitle(QStringLiteral("Informações do Bico"));

    auto* row = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    number_ = makeNozzleNumberLabel(this, 28);
    number_->setText(QStringLiteral("00"));
    image_ = new PictureBox(this);
    image_->setObjectName(QStringLiteral("Img_Beak"));
    image_->setMinimumSize(72, 96);
    side->addWidget(number_);
    side->addWidget(image_, 1);
    row->addLayout(side);

    auto* form = new QFormLayout;
    // Each field is a read-only, right-aligned line added to the form with its caption and
    // returned for keeping.
    auto field = [this, form](const char* name, const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(140);
        form->addRow(caption, e);
        return e;
    };
    volume_ = field("Edt_TotalVolume", QStringLiteral("Totalizador volume"));
    money_ = field("Edt_TotalMoney", QStringLiteral("Totalizador dinheiro"));
    prices_[0] = field("Edt_Price0", QStringLiteral("Preço unitário nível 0"));
    prices_[1] = field("Edt_Price1", QStringLiteral("Preço unitário nível 1"));
    prices_[2] = field("Edt_Price2", QStringLiteral("Preço unitário nível 2"));
    offline_ = new OfflineNotice(this);
    form->addRow(offline_);
    row->addLayout(form, 1);

    timer_.setObjectName(QStringLiteral("Tmr_Refresh"));
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &NozzleInfoWindow::refreshTick);
}

QString NozzleInfoWindow::totalText(const QByteArray& digits)
{
    // Anything other than exactly ten digits gives an empty text instead of a misplaced comma.
    if (digits.size() != 10)
        return {};
    // Eight whole digits and two decimals, shown as every number is: "1.234,56".
    return shown::deviceQuantity(fromWire(digits.left(8)) + QLatin1Char(',') + fromWire(digits.mid(8, 2)));
}

QString NozzleInfoWindow::priceText(const QByteArray& digits)
{
    // A unit price carries three implied decimals: "005899" is 5,899.
    return shown::deviceQuantity(fromWire(digits), 3);
}

void NozzleInfoWindow::setNozzle(int n)
{
    // Numbers outside 1..kNozzles become 0, meaning no nozzle: currentState then reports
    // kNotConfigured and refreshTick does nothing.
    nozzle_ = n >= 1 && n <= NozzleTable::kNozzles ? n : 0;
}

int NozzleInfoWindow::currentState() const
{
    return nozzle_ > 0 ? table_.cell(nozzle_).displayState : kNotConfigured;
}

void NozzleInfoWindow::showState(int state)
{
    if (state == kNotConfigured)
        image_->setPicture(nullptr, QString());
    else
        image_->setPicture(pictures_.state(state), Pictures::stateName(state));
    image_->setTag(state);
    shownState_ = state;
}

void NozzleInfoWindow::showReply(const QString& nn, const ReplyView& r, char subCode, int firmware)
{
    bool ok = false;
    const int n = nn.toInt(&ok);
    // This is computed before setNozzle changes nozzle_. An unparsable nn counts as another nozzle
    // and leaves nozzle_ at 0.
    const bool otherNozzle = !ok || n != nozzle_;
    setNozzle(ok ? n : 0);
    number_->setText(nn);

    // Volume digits sit at 12..21, money at 22..31 and prices from 32. Sub-code '8' carries three
    // 6-digit prices (32, 38, 44 for levels 0..2). Otherwise only level 0 is carried, 6 digits
    // wide from fw::kWideValues on and 4 before, and levels 1 and 2 are cleared.
    volume_->setText(totalText(r.mid(12, 10)));
    money_->setText(totalText(r.mid(22, 10)));
    if (subCode == '8') {
        for (int level = 0; level < 3; ++level)
            prices_[level]->setText(priceText(r.mid(32 + 6 * level, 6)));
    } else {
        prices_[0]->setText(priceText(r.mid(32, firmware >= fw::kWideValues ? 6 : 4)));
        prices_[1]->clear();
        prices_[2]->clear();
    }

    if (!isVisible() || otherNozzle) {
        // A fresh look at the nozzle: its state now, no refresh owed.
        showState(currentState());
        refreshDue_ = false;
    }
    if (!isVisible())
        show();
    raise();
}

void NozzleInfoWindow::refreshTick()
{
    if (nozzle_ == 0)
        return;
    const int state = currentState();
    if (state != shownState_) {
        // A nozzle that turns unconfigured keeps its last picture.
        if (state != kNotConfigured)
            showState(state);
        else
            shownState_ = state;
        // Any change of state, including one to unconfigured, owes a re-read of the totals.
        refreshDue_ = true;
    }
    // The nozzle goes out as two digits (7 gives "07"). Without a callback, or when it returns
    // false, the re-read stays owed and is tried again on the next tick.
    if (refreshDue_ && refresh && refresh(QStringLiteral("%1").arg(nozzle_, 2, 10, QLatin1Char('0'))))
        refreshDue_ = false;
}

void NozzleInfoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the window is shown; hideEvent stops it before the base handling.
    timer_.start();
}

void NozzleInfoWindow::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace qln
