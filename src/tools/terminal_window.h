#pragma once
// The terminal window "Form_Terminal" ("Terminal"): the traffic log live,
// the pace of the session ("Intervalo de comandos"), its pause, and the
// maintenance requests typed by hand: the clock, a raw command by number, a
// protocol frame, a preset, totaliser and multiplier values. "Depurar
// terminal" opens a detached copy of the log ("Form_TerminalDepuracao") for
// reading while the session goes on. Closing it only hides it.

#include "session/requests.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace qln {

class ConsoleCore;
class LogPanel;
class ReplyView;
class TerminalCopyWindow;

// What the terminal needs from the main window.
struct TerminalHooks {
    // Hands an operator request to the session; false when it cannot go now
    // (the hook has told the operator why).
    std::function<bool(const UserRequest&)> submit;
    // A message window: title, text, closing by itself after `ms`.
    std::function<void(const QString& title, const QString& text, int ms)> message;
};

class TerminalWindow : public QWidget {
    Q_OBJECT
public:
    TerminalWindow(ConsoleCore& core, TerminalHooks hooks, QWidget* parent = nullptr);

    LogPanel& log() const { return *log_; }

    // The handlers of the window's buttons, for the menus and the tests.
    void intervalChanged(int ms);
    void playPause();
    void clearLog();
    TerminalCopyWindow* openCopy();
    bool setClock();
    void readClock();
    bool sendRawCommand();
    bool sendProtocolFrame();
    bool sendPreset();
    bool sendTotaliser();
    bool sendMultiplier();
    void unlockAdvanced();

    // The command choices of "Comando manual" (number, two digits, first).
    static QStringList commandChoices();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildControls();
    bool submit(const UserRequest& request);
    void refuse(const QString& text);
    void showAnswer(const UserRequest& request, const ReplyView& reply);
    void followAccessMode(int mode);
    void showAdvanced();

    ConsoleCore& core_;
    TerminalHooks hooks_;
    LogPanel* log_ = nullptr;
    QSlider* interval_ = nullptr;
    QLabel* intervalLabel_ = nullptr;
    QPushButton* playPause_ = nullptr;
    QLineEdit* clock_ = nullptr;
    QComboBox* command_ = nullptr;
    QLineEdit* parameter_ = nullptr;
    QLineEdit* answer_ = nullptr;
    QLineEdit* frame_ = nullptr;
    QCheckBox* checksum_ = nullptr;
    QCheckBox* complete_ = nullptr;
    QLineEdit* presetNozzle_ = nullptr;
    QLineEdit* presetValue_ = nullptr;
    QRadioButton* presetAmount_ = nullptr;
    QRadioButton* presetVolume_ = nullptr;
    QLineEdit* presetPosition_ = nullptr;
    QLineEdit* totalNozzle_ = nullptr;
    QLineEdit* totalValue_ = nullptr;
    QLineEdit* multNozzle_ = nullptr;
    QLineEdit* multValue_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* advancedState_ = nullptr;
    QCheckBox* ignoreMxr_ = nullptr;
    int lastCode_ = 0;
};

// "Depurar terminal": a copy of the log's lines as they were, to read, search
// and save while the session goes on. Deleted when closed.
class TerminalCopyWindow : public QWidget {
    Q_OBJECT
public:
    explicit TerminalCopyWindow(const LogPanel& source, QWidget* parent = nullptr);
    LogPanel& log() const { return *log_; }

private:
    LogPanel* log_ = nullptr;
};

} // namespace qln
