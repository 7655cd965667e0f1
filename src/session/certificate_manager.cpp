/*
 * Keeps the console's single certificate in store_ and turns operator actions and device reports
 * into session intents. Loading from a file or the clipboard puts a certificate in the store,
 * forgets any earlier refusal of it and submits an upload intent. Identification reports come back
 * through deviceReported, which offers the certificate in memory or one found by search() and
 * raises the prompt or its locked group. Login replies from CertificateLogin fill refused_, a set
 * keyed by header and used body that stops refused certificates being offered again. They also set
 * loggedOff_, which stops automatic offers after an accepted logoff.
 */
#include "session/certificate_manager.h"

#include "session/procedures/certificate_login.h"
#include "session/session.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qln {

namespace {

// Appends the cleaned folder unless it is empty or already listed, so "a/b/../c" and "a/c" count
// once and the first position wins.
void addFolder(QStringList& list, const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString clean = QDir::cleanPath(folder);
    if (!list.contains(clean))
        list.append(clean);
}

} // namespace

// Wires the session's identification reports to deviceReported and the login procedure's replies
// to the refusal set and the logoff flag; a disconnection closes the certificate window.
CertificateManager::CertificateManager(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    connect(&session_, &Session::certificateStateChanged, this, &CertificateManager::deviceReported);
    connect(&session_, &Session::connectedChanged, this, [this](bool connected) {
        if (!connected)
            closePrompt();
    });
    CertificateLogin& login = session_.certificateLogin();
    connect(&login, &CertificateLogin::loginAccepted, this, &CertificateManager::loginAccepted);
    // A refused login forgets the file the certificate came from, then marks the certificate in
    // memory as refused.
    connect(&login, &CertificateLogin::loginRefused, this, [this] {
        store_.certificateFile.clear();
        loginRefused();
    });
    // A refused upload marks the certificate as refused but keeps certificateFile.
    connect(&login, &CertificateLogin::uploadRefused, this, &CertificateManager::loginRefused);
    // Only a logoff the device accepted sets loggedOff_; loginAccepted clears it again.
    connect(&login, &CertificateLogin::logoffAccepted, this, [this] { setLoggedOff(true); });
}

CertificateStore& CertificateManager::store()
{
    return store_;
}

const CertificateStore& CertificateManager::store() const
{
    return store_;
}

// ---------------------------------------------------------------- folders

void CertificateManager::setSearchFolders(const QStringList& ownFolders, const QStringList& userFolders)
{
    ownFolders_ = ownFolders;
    userFolders_ = userFolders;
}

// Empty locations are skipped and paths that match after cleaning collapse, so a download location
// equal to home/Downloads is listed once.
QStringList CertificateManager::systemFolders()
{
    QStringList out;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    addFolder(out, documents);
    // The path is cleaned to a sibling of the documents folder: "/home/u/Documents" gives
    // "/home/u/Downloads".
    if (!documents.isEmpty())
        addFolder(out, QDir(documents).filePath(QStringLiteral("../Downloads")));
    addFolder(out, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    addFolder(out, QDir::home().filePath(QStringLiteral("Downloads")));
    addFolder(out, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    return out;
}

QStringList CertificateManager::searchFolders() const
{
    QStringList out;
    for (const QString& f : ownFolders_)
        addFolder(out, f);
    // Once setSearchFolders has been called, even with an empty user list, systemFolders() is no
    // longer consulted; a folder already among the own folders keeps its earlier place.
    for (const QString& f : userFolders_ ? *userFolders_ : systemFolders())
        addFolder(out, f);
    return out;
}

// -------------------------------------------------------------- commands

bool CertificateManager::uploadPending() const
{
    return session_.pending(IntentKind::Certificate) || session_.pending(IntentKind::CertificateText);
}

// A controller certificate (Crt) goes as the text intent and any other kind as the plain
// certificate intent, with the store's body and bodyLength.
void CertificateManager::raiseUpload(cert::FileKind kind)
{
    // The certificate as it is now goes with the request. Loaded before any
    // device identified itself (at start, or for a command-line job), it
    // waits for the first one that does.
    Intent i = makeIntent(kind == cert::FileKind::Crt ? IntentKind::CertificateText : IntentKind::Certificate,
                          CertificateUpload{store_.body, store_.bodyLength}, QStringLiteral("Login"),
                          QStringLiteral("certificado"));
    i.waitsForDevice = true;
    session_.submit(std::move(i));
}

void CertificateManager::cancelUpload()
{
    const QString why = QStringLiteral("O certificado não abre este concentrador; nada foi enviado.");
    // Whichever kind was raised is withdrawn, with the same reason given for both.
    session_.withdraw(IntentKind::Certificate, why);
    session_.withdraw(IntentKind::CertificateText, why);
}

bool CertificateManager::loadFile(const QString& path)
{
    const cert::ReadResult r = cert::readFile(path);
    // Every failure returns before the store is touched, so the certificate in memory stays as it
    // was.
    switch (r.error) {
    case cert::ReadError::WrongType:
        session_.say(QStringLiteral("Este arquivo não corresponde a um certificado digital."));
        return false;
    case cert::ReadError::Unreadable:
        session_.say(QStringLiteral("Erro: O certificado não pôde ser carregado ..."));
        return false;
    case cert::ReadError::TooLong:
        session_.say(QStringLiteral("Erro: O certificado não pôde ser carregado ... o arquivo passa de %1 bytes.")
                         .arg(cert::kMaxCrtFile));
        return false;
    case cert::ReadError::None: break;
    }
    cert::put(store(), r.certificate);
    refused_.remove(storeKey()); // the operator's own choice is tried again
    raiseUpload(r.kind);
    // Edit mode is set because deviceReported makes automatic offers only in Edit mode.
    session_.setAccessMode(AccessMode::Edit);
    Q_EMIT statusCleared();
    Q_EMIT loaded();
    // A device locked to another certificate will not take this one: say so
    // at once instead of sending it.
    if (r.kind == cert::FileKind::Pfx && session_.connected() && session_.deviceLocked() && !opensLock()) {
        cancelUpload();
        showLocked();
    }
    return true;
}

std::optional<QString> CertificateManager::copyText()
{
    // With nothing in the store, the file named in certificateFile is read again by the kind its
    // name tells; an empty name, an unreadable file or a store still lacking a header and body
    // gives nothing.
    if (!cert::holds(store())) {
        const QString file = store().certificateFile;
        const std::optional<cert::Certificate> c =
            file.isEmpty() ? std::nullopt : cert::readAs(file, cert::kindOfName(file));
        if (!c)
            return std::nullopt;
        // The reloaded certificate stays in the store, so later copies do not read the file again.
        cert::put(store(), *c);
        if (!cert::holds(store()))
            return std::nullopt;
    }
    return cert::clipboardText(store());
}

cert::PasteError CertificateManager::paste(const QString& clipboardText)
{
    const cert::PasteResult r = cert::parseClipboard(clipboardText);
    switch (r.error) {
    case cert::PasteError::None: break;
    case cert::PasteError::TooLong:
        session_.say(
            QStringLiteral("Erro: O certificado da área de transferência é grande demais e não foi carregado."));
        return r.error;
    // NoMarker, Incomplete and NotHex leave the store unchanged and say nothing here.
    default: return r.error;
    }
    cert::put(store(), r.certificate);
    refused_.remove(storeKey()); // the operator's own choice is tried again
    // A pasted certificate is always raised as a concentrator upload, whatever device is
    // connected.
    raiseUpload(cert::FileKind::Pfx);
    session_.setAccessMode(AccessMode::Edit);
    Q_EMIT statusCleared();
    Q_EMIT loaded();
    return r.error;
}

void CertificateManager::logoff(bool job)
{
    Intent i = makeIntent(IntentKind::Logoff, {}, QStringLiteral("Logoff"),
                          job ? QStringLiteral("logoff da tarefa") : QStringLiteral("certificado"));
    if (job) {
        // After a job that closed its link: only the device it ran on.
        i.waitsForDevice = true;
        i.deviceSerial = session_.deviceSerial();
    }
    session_.submit(std::move(i));
}

bool CertificateManager::search()
{
    // Folders are tried in searchFolders() order and files in candidates() order; the first
    // readable file of the device's kind that is not in refused_ wins.
    const cert::FileKind kind = session_.orvanel() ? cert::FileKind::Crt : cert::FileKind::Pfx;
    for (const QString& folder : searchFolders()) {
        for (const QString& path : cert::candidates(folder, kind)) {
            if (const std::optional<cert::Certificate> c = cert::readAs(path, kind)) {
                // A throwaway store gives the candidate's key in the same form as storeKey(),
                // without touching the real store until the candidate is chosen.
                CertificateStore probe;
                cert::put(probe, *c);
                if (refused_.contains(keyOf(probe)))
                    continue; // refused once in this run: not offered again
                cert::put(store(), *c);
                store().certificateFile = path;
                Q_EMIT loaded();
                return true;
            }
        }
    }
    // When nothing fits, only the file name is cleared; the certificate already in the store is
    // left as it was.
    store().certificateFile.clear();
    return false;
}

void CertificateManager::chooseReadOnly()
{
    session_.setAccessMode(AccessMode::Consult);
    closePrompt();
}

void CertificateManager::closePrompt()
{
    setPrompt(Prompt{});
}

void CertificateManager::setPrompt(const Prompt& p)
{
    // Compares the three fields itself, so promptChanged fires only on a real change and closing a
    // window that is already closed emits nothing.
    if (p.shown == prompt_.shown && p.lockedShown == prompt_.lockedShown && p.lockedCode == prompt_.lockedCode)
        return;
    prompt_ = p;
    Q_EMIT promptChanged();
}

void CertificateManager::showLocked()
{
    setPrompt(Prompt{true, true, store().lockedCode});
}

bool CertificateManager::opensLock() const
{
    const QString& code = store().certificateCode;
    // The master code opens any lock; otherwise the certificate's code must equal the reported
    // locked code, and an empty code opens nothing, even when the locked code is also empty.
    return code == QLatin1String(cert::kMasterCode) || (!code.isEmpty() && code == store().lockedCode);
}

// ---------------------------------------------------------------- device

void CertificateManager::deviceReported(bool valid, bool locked)
{
    const Identification& id = session_.models().device.identification();
    // The lock is used only for a non-orvanel device whose identification carried it; otherwise
    // lockedCode is emptied and the lock part below is skipped.
    const bool lockKnown = !session_.orvanel() && id.lockKnown;
    store().lockedCode = lockKnown ? id.lockedCode : QString();

    if (!valid) {
        if (session_.accessMode() == AccessMode::Edit && !loggedOff_) {
            // The certificate in memory is the one offered (a certificate
            // loaded by hand is never replaced by one found on disk); the
            // search only fills an empty slot. One the device refused is
            // not offered again in this run.
            const cert::FileKind kind = session_.orvanel() ? cert::FileKind::Crt : cert::FileKind::Pfx;
            // Nothing is raised while an upload is already pending, so repeated identifications do
            // not queue duplicates.
            if (!uploadPending()) {
                if (store().bodyLength > 0) {
                    if (!refused_.contains(storeKey()))
                        raiseUpload(kind);
                } else if (search()) {
                    raiseUpload(kind);
                }
            }
            // The window and Edit mode are set only on the first report without a certificate;
            // later reports keep any locked group already shown.
            if (!prompt_.shown) {
                setPrompt(Prompt{true, false, QString()});
                session_.setAccessMode(AccessMode::Edit);
            }
        }
    } else {
        // A device reporting a valid certificate closes the window, locked group included.
        closePrompt();
    }

    if (!lockKnown)
        return;
    // While an upload waits, or the window is up for a device without a certificate, a lock this
    // certificate does not open withdraws the upload and shows the locked group; otherwise a
    // locked group still shown is hidden.
    if (uploadPending() || (!valid && !loggedOff_ && prompt_.shown)) {
        if (locked && !opensLock()) {
            cancelUpload();
            showLocked();
        } else if (prompt_.lockedShown) {
            setPrompt(Prompt{prompt_.shown, false, QString()});
        }
    }
}

void CertificateManager::loginAccepted()
{
    // The certificate just logged in with stays: nothing found on disk takes
    // its place.
    setLoggedOff(false);
    const QString file = store().certificateFile;
    // The stored copy is rewritten only when a data folder is set and the certificate came from a
    // file named like the stored copy, in any letter case: "/x/qln_console.PFX" writes
    // dataFolder_/QLN_Console.pfx.
    if (file.isEmpty() || dataFolder_.isEmpty()
        || QFileInfo(file).fileName().compare(cert::storedCopyName(), Qt::CaseInsensitive) != 0)
        return;
    const QString path = QDir(dataFolder_).filePath(cert::storedCopyName());
    QString why;
    if (cert::writeStoredCopy(path, store(), &why))
        Q_EMIT storedCopyWritten(path);
    else
        session_.say(QStringLiteral("Erro: não foi possível gravar o certificado em ") + path + QStringLiteral(": ")
                         + why,
                     rgb::kRed, 5000);
}

void CertificateManager::loginRefused()
{
    // An empty store (bodyLength 0) is never recorded.
    if (store().bodyLength > 0)
        refused_.insert(storeKey());
}

QByteArray CertificateManager::keyOf(const CertificateStore& s)
{
    // Joins the header and the first bodyLength body bytes with a newline, so bytes past
    // bodyLength do not change the key.
    return s.header + '\n' + s.body.left(s.bodyLength);
}

bool CertificateManager::refusedInThisRun() const
{
    return store().bodyLength > 0 && refused_.contains(storeKey());
}

void CertificateManager::setLoggedOff(bool on)
{
    // loggedOffChanged is emitted only on a real change.
    if (loggedOff_ == on)
        return;
    loggedOff_ = on;
    Q_EMIT loggedOffChanged(on);
}

} // namespace qln
