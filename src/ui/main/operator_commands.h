#pragma once
// The operator's commands on one nozzle, as the nozzle menu and the nozzle
// windows give them: each one fills the single pending user request (through
// the rules of session/nozzle_commands) and hands it to the session, which
// sends it at its next step and reports the result on the status line.
//
// A request is never overwritten while another one is pending: the session
// may be waiting for that one's reply, and the operator for its result. The
// command is refused with the "tarefa em andamento" message instead.
//
// The replies that open windows come back through userRequestReply(): a
// price read opens the new price window, a nozzle information read fills the
// nozzle information window.

#include "session/console_core.h"
#include "session/nozzle_commands.h"
#include "ui/main/app_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace qln {

class NewPriceWindow;
class NozzleInfoWindow;
class NozzlePanel;
class PresetWindow;

class OperatorCommands : public QObject {
    Q_OBJECT
public:
    // `window` is the parent of the message boxes.
    OperatorCommands(ConsoleCore& core, NozzlePanel& panel, ApplicationState& app, QWidget* window);

    void setWindows(NozzleInfoWindow* info, NewPriceWindow* price, PresetWindow* preset);

    Session& session() { return core_.session(); }
    // Firmware, family and pump positions as the session knows them now.
    nozzle::Context context() const;
    static QString twoDigits(int nozzle);

    // A command of the nozzle menu by the item's name (BeakFree, Preset1,
    // Pop_WifiEnable...) for nozzle 1..99. `wirelessCaption` is the wireless
    // item's caption when the menu opened.
    void run(const QString& item, int nozzle, const QString& wirelessCaption = QString());

    // Hands a command's result over: its error in a message box, or its
    // request to the session (refused while another request is pending).
    // True when the request was handed over.
    bool apply(const nozzle::Result& result);
    // Hands a request over that another window built (pointer
    // synchronisation, CPI settings); refused while one is pending.
    bool submit(const UserRequest& request);
    bool requestPending() const;

    // "Informações" for nozzle `nn`. `quiet`: the information window's own
    // refresh, which gives way to a pending request and shows no boxes.
    bool information(const QString& nn, bool quiet = false);

    // The inversion's question box while it is open.
    QMessageBox* inversionQuestion() const;
    // The inversion ended (second nozzle picked, or cancelled with Escape):
    // its question is no longer needed.
    void closeInversionQuestion();

    // The reply to a user request.
    void userRequestReply(const UserRequest& request, const ReplyView& reply);

    static QString noConnectionText() { return QStringLiteral("Não há conexão com o concentrador !"); }
    // A message box for a refused command (non-modal).
    void showError(const QString& text);

private:
    void startInversion(const QString& nn);
    void cancelInversion();

    ConsoleCore& core_;
    NozzlePanel& panel_;
    ApplicationState& app_;
    QWidget* window_;
    NozzleInfoWindow* info_ = nullptr;
    NewPriceWindow* price_ = nullptr;
    PresetWindow* preset_ = nullptr;
    QPointer<QMessageBox> inversionBox_;
};

} // namespace qln
