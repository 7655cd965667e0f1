/*
 * Shows one timed message in the status line and clears it once the monotonic clock passes its
 * expiry. showStatusMessage sets the text, colour, font size, tooltip and expiry, then arms a
 * single-shot timer. When that timer fires, expire either clears the message or re-arms the timer
 * for the time still left. resizeEvent elides the stored full line again at each new width.
 */
#include "ui/main/status_line_label.h"

#include "widgets/palette_colours.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>

namespace qln {

StatusLineLabel::StatusLineLabel(const Clock& clock, QWidget* parent) : QLabel(parent), clock_(clock)
{
    setObjectName(QStringLiteral("Lbl_Status"));
    setTextFormat(Qt::PlainText);
    setMinimumWidth(1);
    setAccessibleName(QStringLiteral("Linha de estado"));
    // Kept so that showStatusMessage never goes below this size and clearMessage can return to it.
    normalPointSize_ = font().pointSize();
    expiryTimer_.setSingleShot(true);
    connect(&expiryTimer_, &QTimer::timeout, this, &StatusLineLabel::expire);
}

void StatusLineLabel::showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize)
{
    message_ = text;
    rgb_ = rgb;
    const QString when = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    full_ = when + QStringLiteral(" - ") + text;
    QPalette pal = palette();
    // The requested colour is passed through readableOn with a default palette, so the drawn
    // colour can differ from rgb_, which keeps the colour as it was asked for.
    pal.setColor(QPalette::WindowText, readableOn(QColor::fromRgb(static_cast<QRgb>(rgb)), QPalette()));
    setPalette(pal);
    QFont f = font();
    f.setPointSize(std::max(fontSize, normalPointSize_));
    setFont(f);
    setToolTip(full_);
    setAccessibleDescription(text);
    elide();
    timed_ = true;
    // A negative duration counts as zero, both for the stored expiry and for the timer.
    expiry_ = clock_.nowMs() + static_cast<Ms>(std::max(0, durationMs));
    expiryTimer_.start(std::max(0, durationMs));
    Q_EMIT messageShown(text, rgb);
}

void StatusLineLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_EMIT historyRequested();
    QLabel::mouseDoubleClickEvent(event);
}

void StatusLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

QSize StatusLineLabel::minimumSizeHint() const
{
    // However long the message, the line never widens the window.
    return {1, QLabel::minimumSizeHint().height()};
}

void StatusLineLabel::elide()
{
    const int room = contentsRect().width();
    // Elision always starts from full_, so widening the label after it was narrowed shows more
    // text again. With no width yet, the whole line is set.
    setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
}

void StatusLineLabel::expire()
{
    if (!timed_)
        return;
    const Ms now = clock_.nowMs();
    // If the timer fires before the clock reaches expiry_, it is armed again for the remaining
    // milliseconds, so the message is not cleared early.
    if (msReached(now, expiry_))
        clearMessage();
    else
        expiryTimer_.start(static_cast<int>(msUntil(now, expiry_)));
}

void StatusLineLabel::clearMessage()
{
    timed_ = false;
    expiryTimer_.stop();
    message_.clear();
    full_.clear();
    rgb_ = rgb::kBlack;
    clear();
    setToolTip({});
    setAccessibleDescription({});
    // Back to the desktop's own text colour and size.
    setPalette(QPalette());
    QFont f = font();
    f.setPointSize(normalPointSize_);
    setFont(f);
}

} // namespace qln
