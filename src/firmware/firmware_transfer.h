#pragma once
// The firmware transfer (session states 65-73): a loaded boot file goes to
// the wireless server (a tagged file, record by record through the tunnel)
// or to the concentrator's boot monitor (a bracket file, as binary Intel HEX
// records written raw on the link), with an erase before a restart.
//
// It is the session's FirmwareJob (the picker asks it whether a file is open
// and starts it) and the owner of states 65-73. Everything it tells the
// operator leaves through signals; the failure question is a signal too and
// the session stays in state 71 until answerFailure() is called, so nothing
// waits inside a step.

#include "firmware/boot_file.h"
#include "session/procedure.h"
#include "session/session_ports.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace qln {

// What loading a boot file found, for the window and the command line.
struct BootLoad {
    bool ok = false;
    QString message;
    std::uint32_t rgb = 0;
    bool tagged = false;
    BootFileInfo info;     // tagged
    BracketHeader bracket; // bracket
    bool downgrade = false;
    QString startCaption; // "Iniciar 'Upgrade'" / "Iniciar 'Downgrade'"
    qint64 shownLength = 0;
};

namespace boot_text {
inline QString loadedTagged()
{
    return QStringLiteral("Arquivo 'BootFile Creator' carregado!");
}
inline QString incompatible()
{
    return QStringLiteral("Erro: Arquivo de boot é incompatível...");
}
inline QString loadedBracket()
{
    return QStringLiteral("Arquivo de boot carregado com êxito!");
}
inline QString bootMismatch()
{
    return QStringLiteral("Erro: Versão de bootloader (monitor) da placa é diferente da\r\n"
                          "versão de boot do arquivo carregado...");
}
inline QString downgradeWarning()
{
    return QStringLiteral("Aviso: A versão da placa é superior a versão do arquivo...\r\n"
                          " >>>Você fará um 'downgrade' na placa.");
}
inline QString success()
{
    return QStringLiteral("Bootloader realizado com êxito!!!!");
}
inline QString failureQuestion()
{
    return QStringLiteral("Falha ao enviar o bootloader... Deseja tentar novamente?");
}
inline QString failureCaption()
{
    return QStringLiteral("Falha no boot");
}
inline QString restarting()
{
    return QStringLiteral("O bootloader vai recomeçar... Por favor aguarde a conexão \r\n"
                          "ser restabelecida (isso pode demorar até 2minutos).");
}
inline QString missing()
{
    return QStringLiteral("Erro, arquivo de boot não encontrado...\r\nBootLoader cancelado...");
}
inline QString anotherDevice()
{
    return QStringLiteral("Erro: o arquivo de boot foi escolhido para outro concentrador; escolha-o de novo.");
}
inline QString gate()
{
    return QStringLiteral("   Bootloader via aplicativo é suportado apenas na\r\n"
                          "versão 5.08 (ou superior) na automação Quillonex.");
}
} // namespace boot_text

namespace boot_rgb {
constexpr std::uint32_t kDowngrade = 0xFF8040;
}

class FirmwareTransfer : public Procedure, public FirmwareJob {
    Q_OBJECT
public:
    // Replies of the server accepted; the start, block and end waits.
    static constexpr Ms kStartWaitMs = 1500;
    static constexpr Ms kBlockWaitMs = 300;
    static constexpr Ms kGroupWaitMs = 1500;
    static constexpr Ms kServerSettleMs = 1000;
    static constexpr int kHexRecord = 128;
    static constexpr int kAckGroup = 256;

    explicit FirmwareTransfer(Session& s);
    ~FirmwareTransfer() override;

    // The key header blocks are descrambled with.
    void setBootKey(const BootKey& key) { key_ = key; }
    const BootKey& bootKey() const { return key_; }
    // The wireless server's firmware version (above 0x1F: blocks carry a
    // check byte).
    void setServerVersion(std::function<int()> f) { serverVersion_ = std::move(f); }

    // LoadBootFile: reads, checks against the connected device and, when
    // usable, makes it the job. The device's texts come from its
    // identification ("" when none).
    BootLoad load(const QByteArray& file, const QString& fileName, const QString& deviceBootVersion,
                  const QString& deviceFirmwareText);
    // ClearJob.
    void clearJob();
    // "Iniciar Upgrade": the session starts the transfer at its next picker
    // call.
    void requestStart();
    // The answer to the failure question: true tries again (with an erase
    // for the concentrator).
    void answerFailure(bool retry);

    bool running() const { return running_; }
    bool waitingForAnswer() const { return asking_; }
    bool toServer() const { return toServer_; }
    const QString& fileName() const { return fileName_; }
    qint64 imageSize() const;
    int resends() const { return resends_; }

    // FirmwareJob
    bool bootFileOpen() const override { return !file_.isEmpty(); }
    std::uint8_t start(std::uint8_t first, const Intent& intent) override;
    // The serial number of the device the loaded file was chosen for.
    const QString& chosenFor() const { return chosenFor_; }

    // Procedure
    std::span<const std::uint8_t> states() const override;
    void step(std::uint8_t state) override;
    int wakeIn() const override;

    // The Intel HEX records in binary, as written on the link.
    static QByteArray extendedAddressRecord(std::uint16_t upper);
    static QByteArray dataRecord(std::uint16_t address, QByteArrayView data);
    static QByteArray endRecord();

Q_SIGNALS:
    // The window's message label (and the status line for errors).
    void message(const QString& text, quint32 rgb);
    // Bytes sent or acknowledged so far, of `total`; `percent` 0..100.
    void progress(qint64 done, qint64 total, int percent);
    void resendsChanged(int resends);
    // A transfer began (the load button goes off) or ended.
    void runningChanged(bool running);
    // The device acknowledged the end (true), or the transfer ended without
    // it (false: refused, silent, interrupted, answered "No").
    void finished(bool ok);
    // The failure question; answerFailure() answers it.
    void failureAsked(const QString& caption, const QString& question);
    // The job was emptied (ClearJob).
    void jobCleared();
    // Another device identified itself: the file chosen for the one before
    // was dropped.
    void droppedForAnotherDevice();

private:
    static QString anotherDeviceText() { return boot_text::anotherDevice(); }
    // The transfer (or the erase) goes again, bound as the one in flight.
    void submitAgain(IntentKind kind);
    // The firmware intent in flight ends with this result.
    void endIntent(IntentEnd end, const QString& text);
    // The answer awaited in a reply state, for either target.
    enum class Reply {
        Waiting,  // nothing yet
        Accepted, // the device took it
        Resent,   // silence: the request went again (counted)
        Again,    // refused or unanswered, resends left: the send state again
        Failed,   // resends spent: the transfer fails
    };

    void stepServer(std::uint8_t state);
    void stepMonitor(std::uint8_t state);
    // The end of the image and its acknowledgement, for either target.
    void stepEnd(std::uint8_t state);
    // Awaits the reply to `sendState` in `replyState`: accepted when the
    // server accepts `serverStep` in its own answer (an answer to another
    // step is waited past, `waitMs` again) or the boot monitor's answer ends
    // with `monitorLast`. A refusal counts toward the resend limit.
    Reply awaitReply(std::uint8_t sendState, std::uint8_t replyState, Ms waitMs, std::uint8_t serverStep,
                     char monitorLast);
    // Ends the transfer: `silentText` when the device kept silent.
    void failAnswer(const QString& silentText, const QString& refusedText);
    void stepErase(std::uint8_t state);
    bool linkUp();
    void sendServerCommand(QByteArrayView body);
    void sendRaw(const QByteArray& bytes);
    // A failure of the current exchange: true while resends are left (the
    // count goes on).
    bool countFailure(bool silent);
    void fail(const QString& text);
    void succeed();
    void setRunning(bool on);
    void quietLog(bool quiet);
    void showProgress();
    // The step byte of a wireless server's boot answer, -1 for another reply.
    int serverAnswerStep() const;
    // The server accepted `step` (start, block or end), in its own answer.
    bool serverAccepted(std::uint8_t step) const;
    // A server answer to another step than `step`: waited past, true.
    bool staleServerAnswer(std::uint8_t step, std::uint8_t replyState, Ms waitMs);
    bool monitorReply(char last) const;
    QString replyPayload() const;
    void rewindGroup();
    bool readRecord();
    void onStateChanged(int state);

    BootKey key_ = kDefaultBootKey;
    std::function<int()> serverVersion_;

    // UpgradeJob
    QByteArray file_;
    QString fileName_;
    QString chosenFor_; // the device the file was chosen for
    QString failText_;  // why the transfer failed (for its request's end)
    bool toServer_ = false;
    std::uint16_t targetType_ = 0;
    BootFileInfo info_;
    qsizetype imageStart_ = 0; // server: first record; monitor: byte 50
    qint64 position_ = 0;      // monitor: next image byte; server: offset of the next record
    qint64 groupStart_ = 0;    // monitor: first byte of the group awaiting its acknowledgement
    qint64 sinceAck_ = 0;
    qint64 transferred_ = 0;
    int acked_ = 0;
    int resends_ = 0;
    bool haveRecord_ = false;
    TaggedRecord record_;

    bool running_ = false;
    bool asking_ = false;
    bool holding_ = false;
    Ms holdUntil_ = 0;
    bool logQuiet_ = false;
    bool logWasOn_ = false;
};

} // namespace qln
