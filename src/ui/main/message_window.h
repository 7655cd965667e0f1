#pragma once
// The shared message window: one message at a time with a title, a centred
// word-wrapped text, an icon, one or two buttons with their actions, and an
// optional closing by itself after a time on the program's clock. A message
// asked for while another is shown is dropped (the earlier one stays). Keys
// typed in the window go to the main window (Escape cancels an inversion
// there, as everywhere).

#include "platform/clock.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

namespace qln {

class MessageWindow : public QDialog {
    Q_OBJECT
public:
    enum IconKind { kWarning = 0, kError = 1, kInformation = 2, kConfirmation = 3 };
    // A button's action; an empty one closes the window.
    using Action = std::function<void()>;

    explicit MessageWindow(const Clock& clock, QWidget* parent = nullptr);

    // Shows a message; false (and nothing changes) while another is shown.
    // `iconKind` 0 warning, 1 error, 2 information, anything else
    // confirmation. The second button is shown only with a caption.
    bool showMessage(const QString& title, const QString& text, int durationMs, bool autoClose, Action secondAction,
                     const QString& secondCaption, Action firstAction, const QString& firstCaption, int iconKind);

    // Closes the window once its time has passed (the poll timer calls it).
    void checkAutoClose();
    bool autoClosing() const { return autoClose_; }

    // Where typed keys go (the main window).
    void setKeyTarget(QWidget* target) { keyTarget_ = target; }

    QLabel* textLabel() const { return text_; }
    QLabel* iconLabel() const { return icon_; }
    int iconKind() const { return iconKind_; }
    QPushButton* firstButton() const { return first_; }
    QPushButton* secondButton() const { return second_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void press(const Action& action);

    const Clock& clock_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
    Action firstAction_;
    Action secondAction_;
    int iconKind_ = kInformation;
    bool autoClose_ = false;
    Ms closeAt_ = 0;
    QTimer poll_;
    QPointer<QWidget> keyTarget_;
};

} // namespace qln
