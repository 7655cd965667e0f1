/*
 * Connects the certificate menu's actions to the certificate manager and to the operator command
 * path. A file is loaded through a file dialog that does not block the console, and copy and paste
 * go through the system clipboard, with error boxes on failure. Lock and unlock are sent as user
 * requests. At most one file dialog exists at a time: its guarded pointer turns null when the
 * dialog deletes itself on close.
 */
#include "ui/main/certificate_menu.h"

#include "session/console_core.h"
#include "ui/main/notice.h"
#include "ui/main/operator_commands.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

namespace qln {

CertificateMenu::CertificateMenu(ConsoleCore& core, OperatorCommands& commands, QWidget* window)
    : QObject(window), core_(core), commands_(commands), window_(window)
{
    setObjectName(QStringLiteral("CertificateMenu"));
}

QString CertificateMenu::fileFilter() const
{
    // The family is read from the session on each call, so the filter follows the device connected
    // now: ".crt" when orvanel() is true, otherwise ".pfx".
    return core_.session().orvanel() ? QStringLiteral("Certificado Digital(*.crt)")
                                     : QStringLiteral("Certificado Digital (*.pfx)");
}

QFileDialog* CertificateMenu::chooseFile()
{
    // A dialog that is already open is reused: its filter is refreshed for the current device and
    // it is brought to the front, rather than a second dialog being opened.
    if (dialog_) {
        dialog_->setNameFilter(fileFilter());
        dialog_->raise();
        dialog_->activateWindow();
        return dialog_;
    }
    auto* d = new QFileDialog(window_, QStringLiteral("Carregar certificado digital"),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), fileFilter());
    d->setObjectName(QStringLiteral("Dlg_Certificado"));
    // Deleted on close, which nulls the guarded member, so the next call builds a fresh dialog.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    // The chosen path goes straight to loadFile; its true or false result is not shown here.
    connect(d, &QFileDialog::fileSelected, this, [this](const QString& path) { loadFile(path); });
    dialog_ = d;
    d->open(); // the console goes on while the dialog is up
    return d;
}

bool CertificateMenu::loadFile(const QString& path)
{
    return core_.certificates().loadFile(path);
}

bool CertificateMenu::copy()
{
    const std::optional<QString> text = core_.certificates().copyText();
    // An empty result from the manager means there is nothing to copy, and the clipboard is left
    // as it was.
    if (!text) {
        showNotice(window_, CertificateManager::copyErrorTitle(), CertificateManager::copyErrorText(),
                   QMessageBox::Critical);
        return false;
    }
    QGuiApplication::clipboard()->setText(*text);
    return true;
}

bool CertificateMenu::paste()
{
    // A missing marker or non-hex text gets an error box; incomplete or over-long text returns
    // false with no box here.
    switch (core_.certificates().paste(QGuiApplication::clipboard()->text())) {
    case cert::PasteError::None: return true;
    case cert::PasteError::NoMarker:
    case cert::PasteError::NotHex:
        showNotice(window_, CertificateManager::copyErrorTitle(), CertificateManager::pasteErrorText(),
                   QMessageBox::Critical);
        return false;
    case cert::PasteError::Incomplete:
    case cert::PasteError::TooLong: return false;
    }
    // Reached only for a value outside the cases listed in the switch.
    return false;
}

void CertificateMenu::logoff()
{
    core_.certificates().logoff();
}

bool CertificateMenu::lock(bool on)
{
    // Sent through the operator commands like any nozzle command, so the same refusals apply; code
    // 0x21 takes two argument characters, chosen by on.
    UserRequest r;
    r.code = 0x21;
    r.args = on ? QByteArrayLiteral("5A") : QByteArrayLiteral("5C");
    r.argLength = 2;
    r.label = on ? QStringLiteral("Travar Certificado Digital") : QStringLiteral("Destravar Certificado Digital");
    return commands_.submit(r);
}

} // namespace qln
