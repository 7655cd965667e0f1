/*
 * Reads, checks and moves certificates between files, the clipboard and a CertificateStore.
 * readFile picks the kind from the file name, reads at most one byte past that kind's size limit
 * and passes the bytes to parsePfx or parseCrt. put copies a parsed certificate into the store.
 * The store can be written out as a file or as clipboard text, which parseClipboard reads back in.
 */
#include "session/certificate.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qln::cert {

namespace {

// Owner read and write only; applied both to the temporary file and to the committed one.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Reads at most `limit` + 1 bytes of a regular file: one more than allowed
// tells that it is too long without reading all of it.
std::optional<QByteArray> readLimited(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

FileKind kindOfName(const QString& fileName)
{
    // Only the file-name part counts, and its third character from the end decides the kind,
    // lowercased. For example, "key.PFX" gives 'p' and so Pfx. Names shorter than three characters
    // are Unknown.
    const QString name = QFileInfo(fileName).fileName();
    if (name.size() < 3)
        return FileKind::Unknown;
    switch (name.at(name.size() - 3).toLower().unicode()) {
    case 'p': return FileKind::Pfx;
    case 'c': return FileKind::Crt;
    default: return FileKind::Unknown;
    }
}

QString codeOf(QByteArrayView header)
{
    // The code is up to eight bytes starting at offset 22 of the header. A 27-byte header gives
    // bytes 22..26; a header of 22 bytes or fewer gives an empty code.
    return header.size() > 22 ? fromWire(header.sliced(22, std::min<qsizetype>(8, header.size() - 22))) : QString();
}

std::optional<Certificate> parsePfx(QByteArrayView bytes)
{
    // The header runs from the first '[' to the first ']' after it, brackets included. Bytes
    // before the '[' are dropped, and everything after the ']' must be exactly kPfxBodyLength
    // bytes of body.
    const qsizetype open = bytes.indexOf('[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = bytes.indexOf(']', open + 1);
    if (close < 0)
        return std::nullopt;
    const qsizetype headerLength = close - open + 1;
    if (headerLength > kMaxHeader)
        return std::nullopt;
    if (bytes.size() - (close + 1) != kPfxBodyLength)
        return std::nullopt;
    Certificate c;
    c.header = bytes.sliced(open, headerLength).toByteArray();
    c.body = bytes.sliced(close + 1).toByteArray();
    c.code = codeOf(c.header);
    return c;
}

std::optional<Certificate> parseCrt(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxCrtFile)
        return std::nullopt;
    Certificate c;
    // A .crt has no header: the whole file is the body, with a NUL appended, so bodyLength counts
    // one byte more than the file holds.
    c.body = bytes.toByteArray();
    c.body.append('\0');
    return c;
}

ReadResult readFile(const QString& path)
{
    ReadResult r;
    r.kind = kindOfName(path);
    if (r.kind == FileKind::Unknown) {
        r.error = ReadError::WrongType;
        return r;
    }
    const qint64 limit = r.kind == FileKind::Pfx ? kMaxPfxFile : kMaxCrtFile;
    const std::optional<QByteArray> bytes = readLimited(path, limit);
    if (!bytes) {
        r.error = ReadError::Unreadable;
        return r;
    }
    // Exceeding the limit means readLimited got its extra byte. Only a .crt reports this as
    // TooLong; an oversized .pfx is Unreadable.
    if (bytes->size() > limit) {
        r.error = r.kind == FileKind::Crt ? ReadError::TooLong : ReadError::Unreadable;
        return r;
    }
    const std::optional<Certificate> c = r.kind == FileKind::Pfx ? parsePfx(*bytes) : parseCrt(*bytes);
    if (!c) {
        r.error = ReadError::Unreadable;
        return r;
    }
    r.certificate = *c;
    return r;
}

std::optional<Certificate> readAs(const QString& path, FileKind kind)
{
    // Fails before anything is read when the kind taken from the name is not the one asked for.
    if (kindOfName(path) != kind)
        return std::nullopt;
    ReadResult r = readFile(path);
    if (r.error != ReadError::None)
        return std::nullopt;
    return r.certificate;
}

void put(CertificateStore& store, const Certificate& c)
{
    store.header = c.header;
    store.body = c.body;
    store.bodyLength = static_cast<int>(c.body.size());
    // A new body restarts the upload from its first byte.
    store.uploadOffset = 0;
    store.certificateCode = c.code;
}

bool holds(const CertificateStore& store)
{
    return !store.header.isEmpty() && store.bodyLength > 0;
}

QByteArray storedCopy(const CertificateStore& store)
{
    // Only the first bodyLength bytes of the body follow the prefix and header.
    return storedCopyPrefix() + store.header + store.body.left(store.bodyLength);
}

bool writeStoredCopy(const QString& path, const CertificateStore& store, QString* error)
{
    QSaveFile f(path);
    // Owner only from the start: the bytes never sit in a file others may read.
    const bool ok = f.open(QIODevice::WriteOnly) && f.setPermissions(kOwnerOnly)
                    && f.write(storedCopy(store)) == storedCopy(store).size() && f.commit();
    // The && chain stops at the first failing step. cancelWriting then discards the temporary
    // file, so the target path keeps its old content.
    if (!ok) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

QString clipboardText(const CertificateStore& store)
{
    const QByteArray body = store.body.left(store.bodyLength);
    // Body bytes become uppercase hex, two digits each: bytes 0x0A 0xFF give "0AFF".
    return clipboardMarker() + fromWire(store.header) + QString::fromLatin1(body.toHex().toUpper());
}

PasteResult parseClipboard(const QString& text)
{
    PasteResult r;
    if (!text.startsWith(clipboardMarker())) {
        r.error = PasteError::NoMarker;
        return r;
    }
    const QStringView rest = QStringView(text).sliced(clipboardMarker().size());
    const qsizetype open = rest.indexOf(QLatin1Char('['));
    const qsizetype close = open < 0 ? -1 : rest.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0) {
        r.error = PasteError::Incomplete;
        return r;
    }
    // Text between the marker and the '[' is skipped. The header's length counts both brackets.
    const QStringView header = rest.sliced(open, close - open + 1);
    if (header.size() > kMaxHeader) {
        r.error = PasteError::TooLong;
        return r;
    }
    QByteArray digits;
    // Whitespace anywhere in the hex is ignored. Any other non-hex character ends with NotHex, and
    // more than kMaxPastedHex digits ends with TooLong.
    for (QChar ch : rest.sliced(close + 1)) {
        if (ch.isSpace())
            continue;
        if (hexValue(ch) < 0) {
            r.error = PasteError::NotHex;
            return r;
        }
        if (digits.size() >= kMaxPastedHex) {
            r.error = PasteError::TooLong;
            return r;
        }
        digits.append(static_cast<char>(ch.unicode()));
    }
    // An odd count drops the last digit: "0AFF1" becomes "0AFF", which decodes to two bytes.
    digits.truncate(digits.size() / 2 * 2);
    r.certificate.header = toWire(header.toString());
    r.certificate.body = QByteArray::fromHex(digits);
    r.certificate.code = codeOf(r.certificate.header);
    return r;
}

QStringList candidates(const QString& folder, FileKind kind)
{
    QStringList out;
    if (folder.isEmpty() || kind == FileKind::Unknown)
        return out;
    QDir dir(folder);
    if (!dir.exists())
        return out;
    dir.setNameFilters({kind == FileKind::Pfx ? QStringLiteral("*.pfx") : QStringLiteral("*.crt")});
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name);
    for (const QFileInfo& info : dir.entryInfoList()) {
        // Hidden names are skipped, and the list stops at kFilesPerFolder entries in name order.
        if (info.fileName().startsWith(QLatin1Char('.')) || !info.isFile())
            continue;
        out.append(info.filePath());
        if (out.size() >= kFilesPerFolder)
            break;
    }
    return out;
}

} // namespace qln::cert
