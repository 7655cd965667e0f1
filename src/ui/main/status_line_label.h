#pragma once
// The footer status line: the current date and time, " - " and a message in
// a colour, in the desktop's font (a larger size may be asked for, never a
// smaller one), elided in the middle when it does not fit, with the whole
// text in its tooltip; cleared by a timer armed to the
// moment its time has passed. The time is measured on the program's monotonic
// millisecond clock, so changes of the wall clock do not shorten or stretch
// a message. Every message it shows is told (messageShown) so that it can be
// kept after it is gone; a double click asks for that history.

#include "link/colours.h"
#include "platform/clock.h"

#include <QLabel>
#include <QTimer>

namespace qln {

class StatusLineLabel : public QLabel {
    Q_OBJECT
public:
    StatusLineLabel(const Clock& clock, QWidget* parent = nullptr);

    void showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize = 0);
    // Clears a message whose time has passed (its timer calls it).
    void expire();
    void clearMessage();

    bool timed() const { return timed_; }
    Ms expiry() const { return expiry_; }
    // The message without the date and time.
    const QString& message() const { return message_; }
    std::uint32_t rgb() const { return rgb_; }
    // The whole line (date, time and message), as the tooltip shows it.
    const QString& fullText() const { return full_; }

Q_SIGNALS:
    void messageShown(const QString& text, quint32 rgb);
    void historyRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize minimumSizeHint() const override;

private:
    void elide();

    const Clock& clock_;
    QString full_;
    bool timed_ = false;
    Ms expiry_ = 0;
    QString message_;
    std::uint32_t rgb_ = rgb::kBlack;
    int normalPointSize_ = 0;
    QTimer expiryTimer_;
};

} // namespace qln
