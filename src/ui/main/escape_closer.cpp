/*
 * Installs one event filter per window that turns an unmodified Escape key press into close(). A
 * dynamic property marks windows that already have the filter, so repeated calls add no second
 * one. The filter is parented to the window and goes with it.
 */
#include "ui/main/escape_closer.h"

#include <QKeyEvent>
#include <QWidget>

namespace qln {

namespace {

class EscapeCloser : public QObject {
public:
    explicit EscapeCloser(QWidget* window) : QObject(window), window_(window) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses sent to the window itself are handled; keys meant for its child
        // controls pass on untouched.
        if (watched == window_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Escape with any modifier, such as Shift+Escape, is not taken and reaches the default
            // handling.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                window_->close();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

constexpr char kInstalled[] = "qlnClosesOnEscape";

} // namespace

void closeOnEscape(QWidget* window)
{
    if (!window || window->property(kInstalled).toBool())
        return;
    window->setProperty(kInstalled, true);
    window->installEventFilter(new EscapeCloser(window));
}

} // namespace qln
