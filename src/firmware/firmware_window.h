#pragma once
// The firmware window "Form_Firmware" ("Atualização de Firmware"): the loaded
// boot file ("Arquivo Bootloader"), the connected concentrator ("Automação",
// from its identification), the transfer's status (size, bytes sent,
// percentage, resends, a bar and the time left from the measured rate) and
// the message line. "Carregar Arquivo" opens the file dialog, "Iniciar
// Upgrade" asks the session for the transfer. Advanced options hold the key
// of the header blocks. The failure question is a message box opened
// without waiting for it. Closing only hides the window; a transfer goes on.
// It owns the transfer procedure.

#include "firmware/firmware_transfer.h"
#include "session/device_info.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qln {

class MxrEngine;
class Session;

class FirmwareWindow : public QWidget {
    Q_OBJECT
public:
    // `engine`: the wireless engine whose server version decides the block
    // form and whose list header reports the seeding stages (may be null).
    FirmwareWindow(Session& session, MxrEngine* engine, QWidget* parent = nullptr);

    FirmwareTransfer& transfer() { return transfer_; }

    // LoadBootFile: false when the file is not usable.
    bool loadBootFile(const QString& path);
    // "Carregar Arquivo" (opens the file dialog).
    void chooseFile();
    // "Iniciar Upgrade": false when the button is off.
    bool startUpgrade();
    // The name rule of the file dialog: ".bin" is added to a name without a
    // '.' four characters from its end.
    static QString withBinExtension(const QString& name);

    QPushButton* loadButton() const { return load_; }
    QPushButton* startButton() const { return start_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* field(const char* objectName) const;
    QProgressBar* progressBar() const { return bar_; }
    QLineEdit* keyEdit() const { return key_; }
    QMessageBox* failureBox() const { return failureBox_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void resetFields();
    void showMessage(const QString& text, std::uint32_t rgb);
    void setColour(QLabel* label, std::uint32_t rgb);
    void identified(const Identification& id);
    void applyGate();
    void showProgress(qint64 done, qint64 total, int percent);
    void runningChanged(bool running);
    void askFailure(const QString& caption, const QString& question);
    void distribution(int stage, int percent);
    void refreshButtons();
    bool applyKey();

    Session& session_;
    MxrEngine* engine_ = nullptr;
    FirmwareTransfer transfer_;
    Identification device_;
    bool identifiedOnce_ = false;
    bool seeding_ = false;
    bool fileReady_ = false;
    QElapsedTimer since_;

    QLabel* fileName_ = nullptr;
    QLabel* fileFirmware_ = nullptr;
    QLabel* fileDate_ = nullptr;
    QLabel* fileBoot_ = nullptr;
    QLabel* fileTarget_ = nullptr;
    QLabel* fileInfo_ = nullptr;
    QLabel* fileRevision_ = nullptr;
    QLabel* devFirmware_ = nullptr;
    QLabel* devDate_ = nullptr;
    QLabel* devBoot_ = nullptr;
    QLabel* devRevision_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* done_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* resends_ = nullptr;
    QLabel* left_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* start_ = nullptr;
    QGroupBox* advanced_ = nullptr;
    QLineEdit* key_ = nullptr;
    QPointer<QMessageBox> failureBox_;
};

} // namespace qln
