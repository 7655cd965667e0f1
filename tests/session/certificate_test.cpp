// The certificate files and texts: what a ".pfx" and a ".crt" must hold,
// the clipboard text both ways, the stored copy and the files the automatic
// search tries.

#include "session/certificate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qln;

namespace {

// A header whose characters 23 to 30 are `code`.
QByteArray headerWith(const QByteArray& code)
{
    // The fixed prefix is 22 characters, so an 8-character code sits at indices 22 to 29, which
    // PfxHeaderAndBody checks with mid(22, 8); with " Tecnico]" the whole header is 22 + 8 + 9 =
    // 39 bytes.
    return "[Certificado Quillon: " + code + " Tecnico]";
}

// Byte i is (7i + 3) mod 256, so byte 0 is 3 and byte 1 is 10. Because 7 is odd, every run of 256
// bytes holds each value once. Equal n gives equal arrays, so a parsed body can be compared
// against a fresh call.
QByteArray body(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>((i * 7 + 3) & 0xFF)); // zero bytes, '[' and ']' included
    return b;
}

// Succeeds only when the file opens and every byte is written. The QFile closes on leaving scope,
// so the bytes are written before the code under test opens the path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Group and other read and write bits; the stored copy must end with none of them set.
constexpr QFileDevice::Permissions kOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

} // namespace

// A .pfx is a '[' to ']' header of at most 256 bytes, brackets included, followed by exactly 256
// body bytes. Text ahead of the first '[' is allowed.
TEST(CertificateFiles, PfxHeaderAndBody)
{
    const QByteArray header = headerWith("20240815");
    ASSERT_EQ(header.mid(22, 8), "20240815");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"256 body bytes", header + body(256), true},
        {"255 body bytes", header + body(255), false},
        {"257 body bytes", header + body(257), false},
        {"text before the bracket", "{qualquer texto: }" + header + body(256), true},
        {"no '['", QByteArray("sem colchete") + body(256), false},
        {"no ']'", "[sem fim" + body(10), false},
        {"header of 256", "[" + QByteArray(254, 'h') + "]" + body(256), true},
        {"header of 257", "[" + QByteArray(255, 'h') + "]" + body(256), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cert::parsePfx(c.bytes).has_value(), c.ok) << c.name;
    // Text before the '[' is not kept.
    const std::optional<cert::Certificate> got = cert::parsePfx("lixo" + header + body(256));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->header, header);
    EXPECT_EQ(got->body, body(256));
    EXPECT_EQ(got->code, QStringLiteral("20240815"));
}

// readFile picks the kind by extension in any case. A .crt gets a zero byte appended, so 4999
// bytes give a 5000-byte body and 5000 bytes are TooLong. An empty .crt, a bad .pfx and a missing
// file are Unreadable. Any other name, or none, is WrongType.
TEST(CertificateFiles, KindsAndControllerFiles)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        cert::ReadError error;
        int bodyLength;
    } cases[] = {
        {"c.pfx", headerWith("11112222") + body(256), cert::ReadError::None, 256},
        {"C.PFX", headerWith("11112222") + body(256), cert::ReadError::None, 256},
        {"c.crt", body(4999), cert::ReadError::None, 5000}, // and its zero byte
        {"grande.crt", body(5000), cert::ReadError::TooLong, 0},
        {"vazio.crt", QByteArray(), cert::ReadError::Unreadable, 0},
        {"curto.pfx", headerWith("11112222") + body(100), cert::ReadError::Unreadable, 0},
        {"nota.txt", body(256), cert::ReadError::WrongType, 0},
        {"px", body(256), cert::ReadError::WrongType, 0},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        const cert::ReadResult r = cert::readFile(path);
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.error == cert::ReadError::None) {
            EXPECT_EQ(r.certificate.body.size(), c.bodyLength) << c.name;
            if (r.kind == cert::FileKind::Crt) {
                EXPECT_EQ(r.certificate.body.back(), '\0');
            }
        }
    }
    // A directory path ending in '.' has no .pfx or .crt extension, so it is WrongType rather than
    // Unreadable.
    EXPECT_EQ(cert::readFile(dir.filePath(QStringLiteral("nao_existe.pfx"))).error, cert::ReadError::Unreadable);
    EXPECT_EQ(cert::readFile(dir.path() + QStringLiteral("/.")).error, cert::ReadError::WrongType);
}

// The text is the 19-character marker, the header, then two upper-case hex digits per body byte.
// Body byte 0 is 3, hence "03" after the header, and the total is 19 + 39 + 512 = 570 characters.
TEST(CertificateFiles, ClipboardTextBothWays)
{
    CertificateStore store;
    cert::put(store, *cert::parsePfx(headerWith("20240815") + body(256)));
    const QString text = cert::clipboardText(store);
    EXPECT_TRUE(text.startsWith(QStringLiteral("{QUILLON CLIPBOARD}[Certificado Quillon: 20240815 Tecnico]03")));
    EXPECT_EQ(text.size(), 19 + store.header.size() + 512);

    // Storing the pasted certificate must rebuild every field the file path filled, code included.
    const cert::PasteResult back = cert::parseClipboard(text);
    ASSERT_EQ(back.error, cert::PasteError::None);
    CertificateStore pasted;
    cert::put(pasted, back.certificate);
    EXPECT_EQ(pasted.header, store.header);
    EXPECT_EQ(pasted.body, store.body);
    EXPECT_EQ(pasted.bodyLength, store.bodyLength);
    EXPECT_EQ(pasted.certificateCode, QStringLiteral("20240815"));
}

// The marker and a later ']' are required. Text before the '[' is skipped, white space is ignored
// and either case is accepted. A trailing odd digit is dropped: "A0 b1\r\nF" gives 2 bytes. Other
// characters fail, as do a 257-byte header and more than 2000 digits, even when the extra digit is
// odd.
TEST(CertificateFiles, PastedTexts)
{
    const QString marker = cert::clipboardMarker();
    const QString header = QString::fromLatin1(headerWith("20240815"));
    struct Case {
        const char* name;
        QString text;
        cert::PasteError error;
        int bodyLength;
    } cases[] = {
        {"no marker", header + QStringLiteral("0011"), cert::PasteError::NoMarker, 0},
        {"marker, no ']'", marker + QStringLiteral("[sem fim 0011"), cert::PasteError::Incomplete, 0},
        {"marker only", marker, cert::PasteError::Incomplete, 0},
        {"text before the header", marker + QStringLiteral("xx") + header + QStringLiteral("A0b1"),
         cert::PasteError::None, 2},
        {"white space and an odd digit", marker + header + QStringLiteral("A0 b1\r\nF"), cert::PasteError::None, 2},
        {"not hexadecimal", marker + header + QStringLiteral("A0G1"), cert::PasteError::NotHex, 0},
        {"header of 257", marker + QStringLiteral("[") + QString(255, QLatin1Char('h')) + QStringLiteral("]00"),
         cert::PasteError::TooLong, 0},
        {"2000 digits", marker + header + QString(2000, QLatin1Char('5')), cert::PasteError::None, 1000},
        {"2001 digits", marker + header + QString(2001, QLatin1Char('5')), cert::PasteError::TooLong, 0},
    };
    for (const Case& c : cases) {
        const cert::PasteResult r = cert::parseClipboard(c.text);
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.error == cert::PasteError::None) {
            EXPECT_EQ(r.certificate.body.size(), c.bodyLength) << c.name;
        }
    }
}

// The leading text has no '[', so parsePfx skips it and reads the copy back. An earlier copy
// readable by others is overwritten and loses its group and other bits.
TEST(CertificateFiles, StoredCopyIsTheOwnersOnly)
{
    QTemporaryDir dir;
    CertificateStore store;
    cert::put(store, *cert::parsePfx(headerWith("20240815") + body(256)));
    const QString path = dir.filePath(cert::storedCopyName());
    // An earlier copy that others could read is replaced and narrowed.
    ASSERT_TRUE(writeFile(path, "antigo"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther));
    ASSERT_TRUE(cert::writeStoredCopy(path, store));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_EQ(written, "{Certificado Digital do Usuario: }" + store.header + store.body);
    EXPECT_FALSE(QFile::permissions(path) & kOthers);
    // It reads back as a concentrator certificate.
    EXPECT_EQ(cert::parsePfx(written)->body, store.body);
    QString why;
    EXPECT_FALSE(cert::writeStoredCopy(dir.filePath(QStringLiteral("nao/existe.pfx")), store, &why));
    EXPECT_FALSE(why.isEmpty());
}

// Only regular, visible, non-link files whose extension matches the kind in any case are listed,
// sorted by name. A missing folder gives an empty list.
TEST(CertificateFiles, SearchCandidates)
{
    QTemporaryDir dir;
    for (const char* name : {"b.pfx", "a.PFX", ".oculto.pfx", "c.crt", "d.txt"})
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.pfx")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("b.pfx")), dir.filePath(QStringLiteral("e.pfx"))));
    QStringList names;
    for (const QString& p : cert::candidates(dir.path(), cert::FileKind::Pfx))
        names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{"a.PFX", "b.pfx"})) << "plain files only, no hidden ones, no links";
    EXPECT_EQ(cert::candidates(dir.path(), cert::FileKind::Crt).size(), 1);
    EXPECT_TRUE(cert::candidates(dir.filePath(QStringLiteral("nao")), cert::FileKind::Pfx).isEmpty());

    QTemporaryDir many;
    // Zero-padded names such as c0007.pfx keep numeric order; five files past the cap are written
    // and exactly the cap comes back.
    for (int i = 0; i < cert::kFilesPerFolder + 5; ++i)
        ASSERT_TRUE(writeFile(many.filePath(QStringLiteral("c%1.pfx").arg(i, 4, 10, QLatin1Char('0'))), "x"));
    EXPECT_EQ(cert::candidates(many.path(), cert::FileKind::Pfx).size(), cert::kFilesPerFolder);
}
