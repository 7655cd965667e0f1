#pragma once
// The operator's commands on one nozzle, as the nozzle menu and the nozzle
// windows give them: each one builds a request (through the rules of
// session/nozzle_commands) and submits it to the session's intent queue,
// which sends it in its turn and reports the result on the status line.
//
// A request is never overwritten: one given while another waits or is
// answered queues behind it (the status line says so). Without a connection
// it is refused at once.
//
// The replies that open windows come back through userRequestReply(): a
// price read opens the new price window, a nozzle information read fills the
// nozzle information window.

#include "session/console_core.h"
#include "session/nozzle_commands.h"
#include "ui/main/app_state.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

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

    // A command of the nozzle menu by the item's name (BeakFree, Pop_Preset,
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
    // Whether any intent waits or is in flight.
    bool requestPending() const;
    // The inversion waiting for its second nozzle (code 0 when none).
    const UserRequest& inversionDraft() const { return inversion_; }
    // The second nozzle of an inversion was picked: the request is queued.
    bool completeInversion(const QString& secondNozzle);
    // The inversion was cancelled (Escape, or "Não" in its question).
    void cancelInversion();

    // "Informações" for nozzle `nn`. `quiet`: the information window's own
    // refresh, which gives way to a pending request and shows no boxes.
    bool information(const QString& nn, bool quiet = false);

    // The inversion's question: it opens first and stays open while the
    // operator picks the second nozzle on the board.
    static QString inversionText(const QString& firstNozzle);
    // The inversion's question box while it is open.
    QMessageBox* inversionQuestion() const;
    // The inversion ended (second nozzle picked, or cancelled with Escape):
    // its question is no longer needed.
    void closeInversionQuestion();

    // The reply to a user request.
    void userRequestReply(const UserRequest& request, const ReplyView& reply);

    // The price digits of nozzle `n` at `level` (0..2) as last read from the
    // device (a price read, a nozzle information read); empty while unknown.
    QString knownPrice(int n, int level) const;
    // Reads the prices of every level of nozzle `nn` without opening the
    // nozzle information window (the price window asks it). False when it
    // cannot go now (another request waits, no link, old firmware).
    bool readLevelPrices(const QString& nn);

    static QString noConnectionText() { return QStringLiteral("Não há conexão com o concentrador !"); }
    // A message box for a refused command (non-modal).
    void showError(const QString& text);

Q_SIGNALS:
    // A read told prices of nozzle `n`.
    void pricesRead(int n);

private:
    bool send(const UserRequest& request);
    void startInversion(const QString& nn);

    ConsoleCore& core_;
    NozzlePanel& panel_;
    ApplicationState& app_;
    QWidget* window_;
    NozzleInfoWindow* info_ = nullptr;
    NewPriceWindow* price_ = nullptr;
    PresetWindow* preset_ = nullptr;
    QPointer<QMessageBox> inversionBox_;
    UserRequest inversion_;
    QHash<int, std::array<QString, 3>> prices_;
    // The nozzle whose level prices the price window asked for.
    QString levelsFor_;
};

} // namespace qln
