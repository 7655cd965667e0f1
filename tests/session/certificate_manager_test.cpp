// The certificate manager over a session and a scripted device: loading,
// pasting, the automatic search when the device has no certificate, the
// locked device, the login's stored copy and the logoff that leaves the
// loaded certificate as it was.

#include "session/certificate_manager.h"
#include "session/procedures/certificate_login.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace qln;
using namespace qln::test;

namespace {

// A minimal certificate: a bracketed header carrying the code, then 256 fill bytes. Varying the
// code or the fill keeps the files apart, and chopping one byte gives a short file.
QByteArray pfxWithCode(const QByteArray& code, char fill = 'c')
{
    return "[Certificado Quillon: " + code + " Tecnico]" + QByteArray(256, fill);
}

class CertificateManagerTest : public ::testing::Test {
protected:
    SessionHarness h;
    // Members are built in declaration order, so h exists before the manager binds to its session.
    CertificateManager m{h.session};
    QTemporaryDir dir;
    int logins = 0;

    void SetUp() override
    {
        // No search folders, so no automatic search can find files outside a test. Tests that want
        // a search set their own folders.
        m.setSearchFolders({}, {});
        // The device takes blocks and logins; a login installs the certificate.
        h.device.override = [this](const QByteArray& r) -> std::optional<QByteArray> {
            if (r.startsWith("22"))
                return QByteArray("2200");
            if (r == "215B") {
                ++logins;
                h.device.ident.certificate = "15/06/27";
                return QByteArray("2100");
            }
            if (r == "215D") {
                h.device.ident.certificate = "00/00/00";
                return QByteArray("2100");
            }
            return std::nullopt;
        };
    }
    // The QFile closes when the function returns, so the bytes are on disk before the caller uses
    // the path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    int sent(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& r : h.requests)
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Waits for `times` more requests starting with "12" than were sent so far. With 5 sent and
    // times 2, it waits until 7.
    bool identifiedAgain(int times = 1)
    {
        const int target = sent("12") + times;
        return h.runUntil([&] { return sent("12") >= target; });
    }
};

} // namespace

TEST_F(CertificateManagerTest, LoadingSaysWhatIsWrongAndKeepsTheStore)
{
    ASSERT_TRUE(m.loadFile(file(QStringLiteral("bom.pfx"), pfxWithCode("11112222"))));
    // A good load queues a certificate intent. Withdrawing it lets each refusal below be checked
    // for queueing nothing new.
    EXPECT_TRUE(h.session.pending(IntentKind::Certificate));
    h.session.withdraw(IntentKind::Certificate, QString());
    const CertificateStore before = m.store();

    // Refused for the extension, for being one byte short, and for passing the 4999-byte limit.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } bad[] = {
        {"nota.txt", pfxWithCode("33334444"), "Este arquivo não corresponde a um certificado digital."},
        {"curto.pfx", pfxWithCode("33334444").chopped(1), "Erro: O certificado não pôde ser carregado ..."},
        {"grande.crt", QByteArray(5000, 'x'),
         "Erro: O certificado não pôde ser carregado ... o arquivo passa de 4999 bytes."},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(m.loadFile(file(QString::fromLatin1(c.name), c.bytes))) << c.name;
        // Each refusal is the last message, in red, and leaves the store's header and body as they
        // were.
        EXPECT_EQ(h.messages.texts.last(), QString::fromUtf8(c.message));
        EXPECT_EQ(h.messages.colourOf(QString::fromUtf8(c.message)), rgb::kRed);
        EXPECT_EQ(m.store().header, before.header) << c.name;
        EXPECT_EQ(m.store().body, before.body) << c.name;
        EXPECT_FALSE(h.session.pending(IntentKind::Certificate) || h.session.pending(IntentKind::CertificateText));
    }

    // A good file in consult mode: edit mode again, the status line cleared.
    h.session.setAccessMode(AccessMode::Consult);
    int cleared = 0;
    QObject::connect(&m, &CertificateManager::statusCleared, [&cleared] { ++cleared; });
    // A plain-text .crt queues a CertificateText intent instead of Certificate.
    ASSERT_TRUE(m.loadFile(file(QStringLiteral("controlador.crt"), "texto do certificado")));
    EXPECT_TRUE(h.session.pending(IntentKind::CertificateText));
    EXPECT_EQ(h.session.accessMode(), AccessMode::Edit);
    EXPECT_EQ(cleared, 1);
}

TEST_F(CertificateManagerTest, PastingTooMuchOrTooLittle)
{
    const QString header = QStringLiteral("[Certificado Quillon: 11112222 Tecnico]");
    // The hex after the header becomes the body: "0102" gives two bytes, 0x01 and 0x02.
    ASSERT_EQ(m.paste(cert::clipboardMarker() + header + QStringLiteral("0102")), cert::PasteError::None);
    EXPECT_EQ(m.store().bodyLength, 2);
    EXPECT_TRUE(h.session.pending(IntentKind::Certificate));

    const int said = static_cast<int>(h.messages.texts.size());
    // A header without its closing bracket is refused silently, so the message count must not
    // change.
    EXPECT_EQ(m.paste(cert::clipboardMarker() + QStringLiteral("[sem fim 0303")), cert::PasteError::Incomplete);
    EXPECT_EQ(h.messages.texts.size(), said) << "an incomplete header says nothing";
    // 2002 hex digits would be 1001 bytes. It is refused as too long, and the body stays the two
    // bytes pasted first.
    EXPECT_EQ(m.paste(cert::clipboardMarker() + header + QString(2002, QLatin1Char('3'))), cert::PasteError::TooLong);
    EXPECT_EQ(h.messages.texts.last(),
              QStringLiteral("Erro: O certificado da área de transferência é grande demais e não foi carregado."));
    EXPECT_EQ(m.store().body, QByteArray("\x01\x02"));
}

TEST_F(CertificateManagerTest, ADeviceWithoutCertificateGetsTheOneFoundAndItIsKept)
{
    QTemporaryDir own, data, user;
    // Three files share the user folder: a dot-named one, one that is no certificate, and the one
    // expected to be found.
    QFile hidden(user.filePath(QStringLiteral(".QLN_Console.pfx")));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write(pfxWithCode("99990000"));
    hidden.close();
    QFile bad(user.filePath(QStringLiteral("A.pfx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("não é certificado");
    bad.close();
    const QString found = user.filePath(QStringLiteral("QLN_Console.pfx"));
    QFile good(found);
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(pfxWithCode("55556666", 'k'));
    good.close();
    // A folder that does not exist must not stop the search from reaching the user folder.
    m.setSearchFolders({own.path(), QStringLiteral("/nao/existe")}, {user.path()});
    m.setDataFolder(data.path());
    QStringList written;
    QObject::connect(&m, &CertificateManager::storedCopyWritten, [&written](const QString& p) { written << p; });

    h.device.ident.certificate = "00/00/00";
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return m.prompt().shown; }));
    EXPECT_EQ(m.store().certificateFile, found);
    EXPECT_EQ(m.store().certificateCode, QStringLiteral("55556666"));
    ASSERT_TRUE(h.runUntil([&] { return h.session.certificateValid(); }));
    EXPECT_FALSE(m.prompt().shown) << "the certificate window closes";
    // The found certificate was uploaded as exactly 16 block requests and logged in once.
    EXPECT_EQ(sent("22"), 16);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(h.messages.has(QStringLiteral("Logado com êxito!!!")));

    // Found under the stored copy's name: the copy goes to the data folder,
    // readable by its owner only.
    const QString copy = data.filePath(QStringLiteral("QLN_Console.pfx"));
    EXPECT_EQ(written, QStringList{copy});
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored copy is the found file's bytes behind a brace-delimited header.
    EXPECT_EQ(f.readAll(), "{Certificado Digital do Usuario: }" + pfxWithCode("55556666", 'k'));
    // No group or other read bits on the copy.
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(CertificateManagerTest, NoSearchNorWindowInConsultModeOrAfterALogoff)
{
    // A valid certificate is findable here, so only the mode and the logoff keep the search from
    // running.
    m.setSearchFolders({}, {dir.path()});
    file(QStringLiteral("QLN_Console.pfx"), pfxWithCode("55556666"));
    h.device.ident.certificate = "00/00/00";
    h.session.setAccessMode(AccessMode::Consult);
    h.connect();
    // Two identifications pass with no window, no upload and nothing found.
    ASSERT_TRUE(identifiedAgain(2));
    EXPECT_FALSE(m.prompt().shown);
    EXPECT_EQ(sent("22"), 0);
    EXPECT_TRUE(m.store().certificateFile.isEmpty());

    h.session.setAccessMode(AccessMode::Edit);
    // Emitting the login procedure's signal directly stands for an accepted logoff.
    Q_EMIT h.session.certificateLogin().logoffAccepted();
    EXPECT_TRUE(m.loggedOff());
    ASSERT_TRUE(identifiedAgain(2));
    EXPECT_FALSE(m.prompt().shown);
    EXPECT_EQ(sent("22"), 0);
}

TEST_F(CertificateManagerTest, ARefusedCertificateIsNotOfferedAgainAndAgain)
{
    m.setSearchFolders({}, {dir.path()});
    file(QStringLiteral("recusado.pfx"), pfxWithCode("55556666"));
    h.device.ident.certificate = "00/00/00";
    // The device refuses every login with "211D" but accepts blocks.
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        if (r.startsWith("22"))
            return QByteArray("2200");
        if (r == "215B")
            return QByteArray("211D");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return sent("215B") == 1; }));
    // Three identifications after the refusal bring no second login, so the refused file is
    // dropped and the window stays open.
    ASSERT_TRUE(identifiedAgain(3));
    EXPECT_EQ(sent("215B"), 1);
    EXPECT_TRUE(m.store().certificateFile.isEmpty());
    EXPECT_TRUE(m.prompt().shown);
}

TEST_F(CertificateManagerTest, ALockedDeviceTakesOnlyItsOwnOrTheMasterCertificate)
{
    const struct {
        const char* code;
        bool uploaded;
    } cases[] = {{"11112222", false}, {"99999999", true}, {"12345678", true}};
    for (const auto& c : cases) {
        // Each case gets its own harness, so requests from one case never count in another.
        SessionHarness local;
        CertificateManager manager(local.session);
        manager.setSearchFolders({}, {});
        local.device.ident.certificate = "00/00/00";
        local.device.ident.lock = 'T'; // locked to "12345678"
        ASSERT_TRUE(manager.loadFile(file(QStringLiteral("c.pfx"), pfxWithCode(c.code))));
        local.connect();
        ASSERT_TRUE(local.runUntil([&] { return manager.prompt().shown; })) << c.code;
        // Lets a few requests pass, so an upload would already have started if it were going to.
        local.runRequests(3);
        bool blocks = false;
        for (const QByteArray& r : local.requests)
            blocks = blocks || r.startsWith("22");
        EXPECT_EQ(blocks, c.uploaded) << c.code;
        // A refused code shows the locked window naming the code the device is locked to.
        EXPECT_EQ(manager.prompt().lockedShown, !c.uploaded) << c.code;
        if (!c.uploaded) {
            EXPECT_EQ(manager.prompt().lockedCode, QStringLiteral("12345678"));
        }
    }

    // Loaded while connected to a locked device that holds a certificate.
    h.device.ident.lock = 'T';
    h.connect();
    ASSERT_TRUE(identifiedAgain());
    ASSERT_TRUE(m.loadFile(file(QStringLiteral("mestre.pfx"), pfxWithCode("99999999"))));
    // The master code is queued for upload without opening a window.
    EXPECT_FALSE(m.prompt().shown) << "the master certificate opens no window";
    EXPECT_TRUE(m.uploadPending());
    h.session.withdraw(IntentKind::Certificate, QString());
    // After withdrawing it, another code opens the locked window and queues nothing.
    ASSERT_TRUE(m.loadFile(file(QStringLiteral("outro.pfx"), pfxWithCode("11112222"))));
    EXPECT_TRUE(m.prompt().shown);
    EXPECT_TRUE(m.prompt().lockedShown);
    EXPECT_FALSE(m.uploadPending());
}

TEST_F(CertificateManagerTest, TheLogoffLeavesTheLoadedCertificateAsItWas)
{
    ASSERT_TRUE(m.loadFile(file(QStringLiteral("meu.pfx"), pfxWithCode("11112222"))));
    const std::optional<QString> copied = m.copyText();
    ASSERT_TRUE(copied);
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.messages.has(QStringLiteral("Logado com êxito!!!")); }));

    // Only the requests sent after the logoff are looked at.
    const std::size_t from = h.requests.size();
    m.logoff();
    ASSERT_TRUE(h.runUntil([&] { return h.messages.has(QStringLiteral("Logoff executado.")); }));
    QByteArrayList blocks;
    for (std::size_t i = from; i < h.requests.size(); ++i) {
        if (h.requests[i].startsWith("22"))
            blocks << h.requests[i];
    }
    // The logoff sends exactly two blocks of 32 '5' characters and does not touch the loaded body,
    // as the unchanged copy text shows.
    EXPECT_EQ(blocks, (QByteArrayList{"2200" + QByteArray(32, '5'), "2210" + QByteArray(32, '5')}));
    EXPECT_TRUE(m.loggedOff());
    EXPECT_EQ(m.copyText(), copied) << "a later copy still has the certificate";

    // Logged in again with the same certificate.
    h.session.submit(makeIntent(IntentKind::Certificate, CertificateUpload{m.store().body, m.store().bodyLength},
                                QStringLiteral("Login"), QStringLiteral("teste")));
    ASSERT_TRUE(h.runUntil([&] { return logins == 2; }));
    EXPECT_FALSE(m.loggedOff());
}

TEST_F(CertificateManagerTest, CopyReadsTheFoundFileWhenNothingIsLoaded)
{
    // With nothing loaded and no file found, copyText gives nothing.
    EXPECT_FALSE(m.copyText()) << "nothing loaded, nothing found";
    m.store().certificateFile = file(QStringLiteral("achado.pfx"), pfxWithCode("11112222"));
    const std::optional<QString> text = m.copyText();
    ASSERT_TRUE(text);
    // The copy reads the found file: the marker, the header, then the body in hex, so fill 'c'
    // (0x63) appears as "6363".
    EXPECT_TRUE(text->startsWith(QStringLiteral("{QUILLON CLIPBOARD}[Certificado Quillon: 11112222 Tecnico]6363")));
    m.store() = CertificateStore{};
    m.store().certificateFile = dir.filePath(QStringLiteral("sumiu.pfx"));
    // A found path whose file is missing also gives nothing.
    EXPECT_FALSE(m.copyText());
}
