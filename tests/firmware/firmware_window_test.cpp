// The firmware window against the simulated concentrator: loading both kinds
// of boot file with their checks, the transfer with its progress, the
// failure question without a nested loop, the gates of old firmware and the
// seeding stages of the wireless server.

#include "../ui/live_window_fixture.h"
#include "firmware/firmware_window.h"
#include "platform/number_format.h"
#include "ui/main/message_window.h"
#include "wireless/mxr_engine.h"
#include "wireless/wireless_network.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace qln;
using namespace qln::test;

namespace {

// An n-byte image in a fixed pattern, so what the simulated boot monitor received can be compared
// with it byte for byte.
QByteArray image(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 131 + 7) >> 2);
    return b;
}

} // namespace

// Each test opens its own live fixture and cleanup closes it; files holds the boot files written
// during a test.
class FirmwareWindowTest : public QObject {
    Q_OBJECT
    LiveWindowFixture f;
    QTemporaryDir files;

    FirmwareWindow& window() { return f.win->child<FirmwareWindow>(); }
    QString text(const char* name) { return window().field(name)->text(); }
    // Writes bytes under the temporary directory and returns the full path, or an empty string
    // when the file cannot be opened.
    QString write(const char* name, const QByteArray& bytes)
    {
        QFile file(files.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }
    // Opens the simulator with the given firmware number, then sets its boot version. Returns true
    // once the window's boot-version field shows that version, and false if it does not within
    // 15000 ms.
    bool openWithBoot(const QByteArray& bootVersion, int firmware = 808)
    {
        sim::Options o;
        o.firmware = firmware;
        if (!f.openLive(o))
            return false;
        f.sim->station().info.bootVersion = bootVersion;
        return waitUntil([&] { return text("Lbl_AutVersaoBoot") == QString::fromLatin1(bootVersion); }, 15000);
    }

private Q_SLOTS:
    void cleanup() { f.close(); }

    void nameRule()
    {
        // Only names without an extension are expected to get ".bin": "boot" becomes "boot.bin",
        // ".hex" is kept, and "a.b" becomes "a.b.bin".
        QCOMPARE(FirmwareWindow::withBinExtension(QStringLiteral("/x/boot")), QStringLiteral("/x/boot.bin"));
        QCOMPARE(FirmwareWindow::withBinExtension(QStringLiteral("/x/boot.hex")), QStringLiteral("/x/boot.hex"));
        QCOMPARE(FirmwareWindow::withBinExtension(QStringLiteral("/x/a.b")), QStringLiteral("/x/a.b.bin"));
    }

    void upgradeFromTheWindow()
    {
        QVERIFY(openWithBoot("01.00"));
        FirmwareWindow& w = window();
        // Nothing is loaded yet, so start is disabled; the device's 808 shows as 08.08.
        QVERIFY(!w.startButton()->isEnabled());
        QCOMPARE(text("Lbl_AutVersaoFirmw"), QStringLiteral("08.08"));

        const QByteArray img = image(40000);
        // File version 9.00 is newer than the device's 08.08, so the button below offers an
        // upgrade.
        QVERIFY(w.loadBootFile(write("fw.bin", makeBracketBootFile(1, "9.00", img, '0', "01/02/26", 'B'))));
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("Arquivo de boot carregado com êxito!"));
        QCOMPARE(text("Lbl_ArqVersaoFirmw"), QStringLiteral("9.00"));
        QCOMPARE(text("Lbl_ArqDataFirmw"), QStringLiteral("01/02/26"));
        QCOMPARE(text("Lbl_ArqRevFirmw"), QStringLiteral("B"));
        QCOMPARE(text("Lbl_Tamanho"), shown::integer(img.size())); // "289.371"
        QCOMPARE(w.startButton()->text(), QStringLiteral("Iniciar 'Upgrade'"));
        QVERIFY(w.startButton()->isEnabled());

        // The window is shown so that close() has something to hide while the transfer keeps
        // running.
        f.win->show();
        w.show();
        QVERIFY(w.startUpgrade());
        // Loading another file is blocked while the transfer runs.
        QVERIFY(!w.loadButton()->isEnabled());
        // Closing hides the window; the transfer goes on.
        w.close();
        QVERIFY(!w.isVisible());
        // Up to 30000 ms for the success text, which still arrives with the window hidden.
        QVERIFY(waitUntil([&] { return w.messageLabel()->text() == boot_text::success(); }, 30000));
        QCOMPARE(text("Lbl_Transferido"), shown::integer(img.size()));
        QCOMPARE(text("Lbl_Percentual"), QStringLiteral("100 %"));
        QCOMPARE(w.progressBar()->value(), w.progressBar()->maximum());
        QCOMPARE(text("Lbl_TempoRestante"), QStringLiteral("0:00"));
        // The simulated boot monitor holds exactly the image that was loaded.
        QVERIFY(f.sim->responder().bootMonitor().image() == img);
        QVERIFY(w.loadButton()->isEnabled());
        QVERIFY(!w.startButton()->isEnabled()); // the job is done
    }

    void loadChecks()
    {
        QVERIFY(openWithBoot("01.00"));
        FirmwareWindow& w = window();

        // An older file than the device: a downgrade, said in orange.
        QVERIFY(w.loadBootFile(write("old.bin", makeBracketBootFile(2, "08.00", image(500)))));
        QCOMPARE(w.messageLabel()->text(), boot_text::downgradeWarning());
        QCOMPARE(w.startButton()->text(), QStringLiteral("Iniciar 'Downgrade'"));
        QVERIFY(w.startButton()->isEnabled());

        // Another boot monitor: refused, fields back to "not read".
        QVERIFY(!w.loadBootFile(write("k1.bin", makeBracketBootFile(1, "9.00", image(500), '3'))));
        QCOMPARE(w.messageLabel()->text(), boot_text::bootMismatch());
        QCOMPARE(text("Lbl_ArqVersaoFirmw"), QStringLiteral("—"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lbl_ArqVersaoFirmw"))->toolTip(),
                 QStringLiteral("ainda não lido"));
        QVERIFY(!w.startButton()->isEnabled());

        // A tagged file shows its header block.
        BootFileInfo info;
        // The shown fields follow from these values: 0x31 is shown digit by digit as "3.1", date
        // {3, 4, 25} as "03/04/25", target 4 as "04: " plus its name, and the 640-byte size
        // without a separator.
        info.firmwareVersion = 0x31;
        info.bootVersion = 0x10;
        info.targetType = 4;
        info.date = {3, 4, 25};
        info.description = QStringLiteral("CPU mestre");
        QVERIFY(w.loadBootFile(write("cpu.bin", makeTaggedBootFile(info, image(640)))));
        QCOMPARE(w.messageLabel()->text(), boot_text::loadedTagged());
        QCOMPARE(text("Lbl_ArqTarget"), QStringLiteral("04: KTB01 CPU Master"));
        QCOMPARE(text("Lbl_ArqVersaoFirmw"), QStringLiteral("3.1"));
        QCOMPARE(text("Lbl_ArqDataFirmw"), QStringLiteral("03/04/25"));
        QCOMPARE(text("Lbl_ArqInfo"), QStringLiteral("CPU mestre"));
        QCOMPARE(text("Lbl_Tamanho"), QStringLiteral("640"));

        // A key of the wrong length is refused before reading.
        w.keyEdit()->setText(QStringLiteral("1234"));
        QVERIFY(!w.loadBootFile(write("cpu2.bin", makeTaggedBootFile(info, image(64)))));
        w.keyEdit()->setText(bootKeyText(kDefaultBootKey));

        // Plain text is not a boot file and gets the incompatible message; a file that does not
        // exist is also refused.
        QVERIFY(!w.loadBootFile(write("x.bin", "nada disso")));
        QCOMPARE(w.messageLabel()->text(), boot_text::incompatible());
        QVERIFY(!w.loadBootFile(files.filePath(QStringLiteral("faltando.bin"))));
    }

    void failureQuestionIsAskedWithoutWaiting()
    {
        QVERIFY(openWithBoot("01.00"));
        FirmwareWindow& w = window();
        QVERIFY(w.loadBootFile(write("fw.bin", makeBracketBootFile(2, "09.00", image(600)))));
        // With the boot monitor muted the transfer fails, and the attempts field shows 3 when the
        // question appears.
        f.sim->responder().bootMonitor().mute = true;
        QVERIFY(w.startUpgrade());
        // The question is polled for, not waited on. The box does not block in a nested loop, so
        // events keep flowing and the session can be seen sitting in kFirmwareFinish.
        QVERIFY(waitUntil([&] { return w.failureBox() != nullptr; }, 15000));
        QCOMPARE(w.failureBox()->text(), boot_text::failureQuestion());
        QCOMPARE(w.failureBox()->windowTitle(), boot_text::failureCaption());
        QCOMPARE(text("Lbl_Tentativas"), QStringLiteral("3"));
        QCOMPARE(f.core->session().state(), sm::kFirmwareFinish);
        // "Sim": erase, then the whole image again.
        f.sim->responder().bootMonitor().mute = false;
        // The monitor answers again before "Sim", and the one erase counted afterwards is followed
        // by the whole image.
        w.failureBox()->button(QMessageBox::Yes)->click();
        QVERIFY(waitUntil([&] { return w.messageLabel()->text() == boot_text::success(); }, 30000));
        QCOMPARE(f.sim->responder().bootMonitor().erases, 1);
        QVERIFY(f.sim->responder().bootMonitor().image() == image(600));
    }

    void oldFirmwareGatesTheButtons()
    {
        sim::Options o;
        // Firmware 507, shown as 05.07, gets the gate message with both load and start disabled.
        o.firmware = 507;
        QVERIFY(f.openLive(o));
        FirmwareWindow& w = window();
        QVERIFY(waitUntil([&] { return text("Lbl_AutVersaoFirmw") == QStringLiteral("05.07"); }, 15000));
        QCOMPARE(w.messageLabel()->text(), boot_text::gate());
        QVERIFY(!w.loadButton()->isEnabled());
        QVERIFY(!w.startButton()->isEnabled());
    }

    void upgradeMessageOpensTheWindow()
    {
        QVERIFY(f.openLive());
        // The session's signal alone brings up the message, and its "Atualizar" button opens the
        // firmware window within 2000 ms.
        Q_EMIT f.core->session().firmwareUpgradeNeeded();
        MessageWindow* message = f.win->findChild<MessageWindow*>();
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->firstButton()->text(), QStringLiteral("Atualizar"));
        message->firstButton()->click();
        QVERIFY(waitUntil([&] { return window().isVisible(); }, 2000));
    }

    void seedingStagesHideTheButtons()
    {
        QVERIFY(f.openLive());
        FirmwareWindow& w = window();
        w.show();
        MxrEngine& engine = f.win->wireless().engine();
        // A distribution stage of 3 at 40 hides both buttons, puts that stage's text first in the
        // message and shows "40 %". The later (0, -1) brings the buttons back with the success
        // text.
        Q_EMIT engine.distributionChanged(3, 40);
        QVERIFY(!w.loadButton()->isVisible());
        QVERIFY(!w.startButton()->isVisible());
        QVERIFY(w.messageLabel()->text().startsWith(ServerStatus::distributionText(3)));
        QCOMPARE(text("Lbl_Percentual"), QStringLiteral("40 %"));
        Q_EMIT engine.distributionChanged(0, -1);
        QVERIFY(w.loadButton()->isVisible());
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("O MXR Servidor enviou a atualização com sucesso!!!"));
    }
};

QTEST_MAIN(FirmwareWindowTest)
#include "firmware_window_test.moc"
