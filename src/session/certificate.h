#pragma once
// The installer certificate as files and text: the concentrator's ".pfx"
// (bytes up to the first '[', a bracketed header of at most 256 characters,
// then exactly 256 body bytes), the controller's ".crt" (the whole file is
// the body, a zero byte is appended), the copy the console keeps after a
// login and the text that carries a certificate through the clipboard. The
// content is opaque: it is read, kept, copied and sent as it is.
//
// A certificate is a credential: every file written here is readable by its
// owner only.

#include "session/requests.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qln::cert {

constexpr int kMaxHeader = 256;            // characters of a header, '[' and ']' included
constexpr int kPfxBodyLength = 256;        // body bytes of a concentrator certificate
constexpr int kMaxCrtFile = 4999;          // a controller certificate and its zero byte fill 5000 bytes
constexpr int kMaxPastedHex = 2000;        // hexadecimal characters of a pasted body
constexpr int kFilesPerFolder = 1001;      // files the automatic search tries in one folder
constexpr qint64 kMaxPfxFile = 1 << 20;    // a larger file is no certificate
constexpr char kMasterCode[] = "99999999"; // a certificate that every locked device takes

inline QString storedCopyName()
{
    return QStringLiteral("QLN_Console.pfx");
}
inline QByteArray storedCopyPrefix()
{
    return QByteArrayLiteral("{Certificado Digital do Usuario: }");
}
inline QString clipboardMarker()
{
    return QStringLiteral("{QUILLON CLIPBOARD}");
}

// A certificate as read from a file or the clipboard.
struct Certificate {
    QByteArray header; // "[...]"; empty for a controller certificate
    QByteArray body;   // the bytes sent, bodyLength of them
    QString code;      // header characters 23 to 30 (counted from 1)
};

enum class FileKind { Unknown, Pfx, Crt };
// Told by the third-last character of the name: 'p' a concentrator
// certificate, 'c' a controller certificate.
FileKind kindOfName(const QString& fileName);

// The code of a header: its characters 23 to 30.
QString codeOf(QByteArrayView header);

// A concentrator certificate from a file's bytes; nothing when they are not one.
std::optional<Certificate> parsePfx(QByteArrayView bytes);
// A controller certificate from a file's bytes (at most kMaxCrtFile, not empty).
std::optional<Certificate> parseCrt(QByteArrayView bytes);

enum class ReadError { None, WrongType, Unreadable, TooLong };
struct ReadResult {
    ReadError error = ReadError::None;
    FileKind kind = FileKind::Unknown;
    Certificate certificate;
};
// Reads the certificate file at `path`, by the kind its name tells.
ReadResult readFile(const QString& path);
// Reads `path` as a certificate of `kind` only (the automatic search).
std::optional<Certificate> readAs(const QString& path, FileKind kind);

// Puts a certificate into the store, ready to be uploaded from its start.
void put(CertificateStore& store, const Certificate& c);
// Whether the store holds a certificate (header and body).
bool holds(const CertificateStore& store);

// The copy kept after a login: the prefix, the header, the body.
QByteArray storedCopy(const CertificateStore& store);
// Writes the stored copy to `path` (replacing it), readable by its owner
// only. False, with the reason, when it cannot be written.
bool writeStoredCopy(const QString& path, const CertificateStore& store, QString* error = nullptr);

// The clipboard text: the marker, the header, the body in upper-case
// hexadecimal.
QString clipboardText(const CertificateStore& store);

enum class PasteError { None, NoMarker, Incomplete, TooLong, NotHex };
struct PasteResult {
    PasteError error = PasteError::None;
    Certificate certificate;
};
// Reads a clipboard text: after the marker, characters up to the first '['
// are skipped, the header runs to the next ']', and the rest is the body in
// hexadecimal (white space ignored).
PasteResult parseClipboard(const QString& text);

// The files the automatic search tries in one folder, in order: plain files
// whose name fits the kind and does not start with '.', at most
// kFilesPerFolder of them.
QStringList candidates(const QString& folder, FileKind kind);

} // namespace qln::cert
