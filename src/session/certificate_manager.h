#pragma once
// The console's one access certificate and what the operator and the device
// do with it: loading it from a file, copying and pasting it through the
// clipboard's text, the automatic search of the console's and the user's
// folders, the upload and login that follow, the logoff, and the device's
// answers in its identification (no certificate, locked to one certificate).
//
// The certificate window is a view of `prompt()`: shown when the device has
// no certificate, with its locked group when the device is locked to another
// certificate. Windows and the headless console follow promptChanged().

#include "session/certificate.h"
#include "session/requests.h"
#include "session/session_state.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qln {

class Session;

class CertificateManager : public QObject {
    Q_OBJECT
public:
    struct Prompt {
        bool shown = false;       // the certificate window is up
        bool lockedShown = false; // with its locked group
        QString lockedCode;       // the code the device is locked to
    };

    explicit CertificateManager(Session& session, QObject* parent = nullptr);

    // Where the automatic search looks, in order: the console's own folders
    // (program, data, library, user), then the user's folders of this system
    // (systemFolders() unless told otherwise).
    void setSearchFolders(const QStringList& ownFolders, const QStringList& userFolders);
    QStringList searchFolders() const;
    // Documents, downloads and desktop folders of this system.
    static QStringList systemFolders();
    // The console's data folder: where the stored copy is written.
    void setDataFolder(const QString& folder) { dataFolder_ = folder; }

    CertificateStore& store();
    const CertificateStore& store() const;
    bool loggedOff() const { return loggedOff_; }
    const Prompt& prompt() const { return prompt_; }
    // A certificate upload is waiting for the request picker.
    bool uploadPending() const;
    // The certificate in memory was refused by a device in this run.
    bool refusedInThisRun() const;

    // "Carregar de arquivo": reads the file, puts it in the store and raises
    // its upload; every failure is said on the status line and keeps the
    // store as it was. True when loaded.
    bool loadFile(const QString& path);
    // "Copiar": the clipboard text, or nothing when there is no certificate
    // to copy (none in memory and none found by the search).
    std::optional<QString> copyText();
    // "Colar": the clipboard's text as a certificate. NoMarker and NotHex are
    // for an error box; a text too long is refused on the status line; an
    // incomplete header changes nothing and says nothing.
    cert::PasteError paste(const QString& clipboardText);
    // "Logoff". A job's logoff (`job`) made after it closed its link waits
    // for the device it ran on to identify itself again.
    void logoff(bool job = false);
    // The automatic search: the first certificate file of the device's kind
    // in the search folders becomes certificateFile and is put in the store
    // (its upload is left to the caller). False, certificateFile emptied,
    // when there is none.
    bool search();
    // "     Modo de Leitura": consult mode, and the certificate window closes.
    void chooseReadOnly();
    // The certificate window closes (certificate installed, disconnection).
    void closePrompt();

    static QString copyErrorTitle() { return QStringLiteral("Erro ao copiar certificado"); }
    static QString copyErrorText()
    {
        return QStringLiteral("Não foi encontrado um certificado válido para copiar para a memória ram do computador.");
    }
    static QString pasteErrorText()
    {
        return QStringLiteral("Erro, os dados contidos na memória não é um certificado digital válido");
    }

Q_SIGNALS:
    void promptChanged();
    // A certificate was put into the store (file, clipboard or search).
    void loaded();
    // The status line is to be cleared (a certificate was taken).
    void statusCleared();
    void loggedOffChanged(bool loggedOff);
    // The stored copy was written after a login.
    void storedCopyWritten(const QString& path);

private:
    void deviceReported(bool valid, bool locked);
    void loginAccepted();
    void loginRefused();
    void setLoggedOff(bool on);
    void raiseUpload(cert::FileKind kind);
    void cancelUpload();
    // The loaded certificate opens a device locked to `lockedCode`.
    bool opensLock() const;
    void showLocked();
    void setPrompt(const Prompt& p);

    Session& session_;
    QStringList ownFolders_;
    std::optional<QStringList> userFolders_;
    QString dataFolder_;
    bool loggedOff_ = false;
    // Certificates a device refused (upload or login) in this run: never
    // offered again unless the operator loads one of them by hand.
    QSet<QByteArray> refused_;
    static QByteArray keyOf(const CertificateStore& s);
    QByteArray storeKey() const { return keyOf(store()); }
    Prompt prompt_;
    CertificateStore store_;
};

} // namespace qln
