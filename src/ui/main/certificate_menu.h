#pragma once
// The "Certificado" menu: loading a certificate file (the dialog's filter
// by the device family), copying and pasting a certificate as the
// clipboard's text, the logoff, and locking or unlocking the device to the
// logged-in certificate. The certificate itself and its rules are the
// certificate manager's; this is the menu's window side (file dialog,
// clipboard, error boxes).

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace qln {

class ConsoleCore;
class OperatorCommands;

class CertificateMenu : public QObject {
    Q_OBJECT
public:
    CertificateMenu(ConsoleCore& core, OperatorCommands& commands, QWidget* window);

    // The open dialog's filter for the connected device's family.
    QString fileFilter() const;
    // "Carregar de arquivo": opens the file dialog (without waiting for it).
    QFileDialog* chooseFile();
    QFileDialog* fileDialog() const { return dialog_; }
    // The file the dialog gave (or the command line).
    bool loadFile(const QString& path);
    // "Copiar" and "Colar", through the system clipboard.
    bool copy();
    bool paste();
    // "Logoff".
    void logoff();
    // "Bloquear" (true) and "Desbloquear" (false): true when handed over.
    bool lock(bool on);

private:
    ConsoleCore& core_;
    OperatorCommands& commands_;
    QWidget* window_;
    QPointer<QFileDialog> dialog_;
};

} // namespace qln
