// The firmware transfer end to end against the simulator over loopback TCP:
// the concentrator's boot monitor rebuilds the image from the Intel HEX
// records, the wireless server's receiver keeps the records, and both are
// compared byte for byte with the file.

#include "../session/e2e_fixture.h"
#include "firmware/firmware_transfer.h"

#include <QProcess>
#include <QTemporaryDir>

namespace qln::test {
namespace {

// Deterministic pseudo-random image of n bytes. The seed is scaled into the start state, then each
// byte is taken from bits 16 to 23 of a linear congruential step. The same (n, seed) always gives
// the same bytes, so the rebuilt image can be compared with a fresh call.
QByteArray image(int n, int seed = 1)
{
    QByteArray b(n, '\0');
    std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<char>(x >> 16);
    }
    return b;
}

class Upgrade : public E2E {
protected:
    // Built on the session of core, so it must be destroyed before core; the loops below reset it
    // first.
    std::unique_ptr<FirmwareTransfer> transfer;
    // Counts finished signals. With endedOk (the last result) and asked (failure questions), the
    // tests use these to wait and check outcomes.
    int ended = 0;
    bool endedOk = false;
    int asked = 0;
    QStringList windowMessages;

    void startUpgrade(const sim::Options& options = {})
    {
        start(options);
        // Sets the simulated device's boot version to 01.00 before polling identifies it. load()
        // passes the identified boot version on, and the program test shows that a different
        // monitor version is refused.
        sim->station().info.bootVersion = "01.00";
        transfer = std::make_unique<FirmwareTransfer>(core->session());
        QObject::connect(transfer.get(), &FirmwareTransfer::finished, [this](bool ok) {
            ++ended;
            endedOk = ok;
        });
        QObject::connect(transfer.get(), &FirmwareTransfer::failureAsked, [this] { ++asked; });
        QObject::connect(transfer.get(), &FirmwareTransfer::message,
                         [this](const QString& t, quint32) { windowMessages << t; });
        ASSERT_TRUE(polling());
    }
    // Loads a boot file checked against what the session identified: the device's boot version and
    // firmware text.
    BootLoad load(const QByteArray& file)
    {
        const Identification& id = core->models().device.identification();
        return transfer->load(file, QStringLiteral("teste.bin"), id.bootVersion, id.firmwareText);
    }
    bool waitEnd(int timeoutMs = 60000)
    {
        return waitUntil([this] { return ended > 0; }, timeoutMs);
    }
};

TEST_F(Upgrade, ConcentratorImageArrivesWholeWithAnAddressRecordPerSegment)
{
    // 200 KiB and 77 bytes: the last record is short. Faults: none, a refused
    // group (the same 256 bytes go again at the same addresses: the monitor
    // dropped the refused ones), a group left without an answer.
    struct Case {
        const char* name;
        int refuse;
        int silent;
    };
    // refuse and silent are copied into the simulated boot monitor; zero leaves that fault off.
    for (const Case& c : {Case{"clean", 0, 0}, Case{"refused group", 3, 0}, Case{"silent group", 0, 300}}) {
        SCOPED_TRACE(c.name);
        startUpgrade();
        sim::BootMonitor& monitor = sim->responder().bootMonitor();
        monitor.refuseGroup = c.refuse;
        monitor.silentGroup = c.silent;
        // 204877 bytes. With 64 KiB Intel HEX address segments, this spans segments 0 to 3, which
        // explains the four address records checked below, and the last data record is short.
        const QByteArray img = image(200 * 1024 + 77);
        const BootLoad l = load(makeBracketBootFile(2, "09.00", img));
        ASSERT_TRUE(l.ok) << l.message.toStdString();
        EXPECT_FALSE(l.downgrade);
        EXPECT_EQ(l.startCaption, QStringLiteral("Iniciar 'Upgrade'"));
        EXPECT_EQ(l.shownLength, img.size());
        qint64 lastDone = 0;
        int lastPercent = -1;
        // Keeps only the latest progress report, which must end at the full image size and 100%.
        QObject::connect(transfer.get(), &FirmwareTransfer::progress, [&](qint64 done, qint64, int percent) {
            lastDone = done;
            lastPercent = percent;
        });
        transfer->requestStart();
        ASSERT_TRUE(waitEnd());
        EXPECT_TRUE(endedOk);
        EXPECT_TRUE(monitor.ended());
        EXPECT_EQ(monitor.image().size(), img.size());
        EXPECT_TRUE(monitor.image() == img);
        // One address record per 64 KiB segment, in order, even when a group is sent again after a
        // refusal.
        EXPECT_EQ(monitor.addressRecords, (std::vector<std::uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(monitor.badRecords, 0);
        EXPECT_EQ(monitor.groupsRefused, c.refuse ? 1 : 0);
        EXPECT_EQ(transfer->resends(), 0); // cleared with the job
        EXPECT_EQ(lastDone, img.size());
        EXPECT_EQ(lastPercent, 100);
        EXPECT_TRUE(windowMessages.contains(QStringLiteral("Bootloader realizado com êxito!!!!")));
        EXPECT_FALSE(transfer->bootFileOpen());
        // The session goes back to polling the device.
        const int polls = count("01");
        EXPECT_TRUE(waitUntil([&] { return count("01") > polls; }, 15000));
        // Teardown order for the next case: the transfer first, since it refers to core's session,
        // then core, then the simulator. Then the counters are cleared.
        transfer.reset();
        core.reset();
        sim.reset();
        ended = 0;
        windowMessages.clear();
    }
}

TEST_F(Upgrade, AFileChosenForOneDeviceNeverStartsOnAnother)
{
    startUpgrade();
    ASSERT_TRUE(load(makeBracketBootFile(2, "08.08", image(1000, 5))).ok);
    // The loaded file is bound to the serial of the device connected when it was chosen.
    EXPECT_EQ(transfer->chosenFor(), core->session().deviceSerial());
    int dropped = 0;
    QObject::connect(transfer.get(), &FirmwareTransfer::droppedForAnotherDevice, [&dropped] { ++dropped; });
    // Another concentrator answers at the same address.
    sim->station().info.serial = "QL99887766";
    const QString before = core->session().deviceSerial();
    core->link().closeLink();
    ASSERT_TRUE(waitUntil([&] { return core->session().deviceSerial() != before; }, 20000));
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(transfer->bootFileOpen()) << "the file is dropped";
    EXPECT_TRUE(windowMessages.contains(boot_text::anotherDevice()));
    // With the file dropped, a start request sends nothing: no "1CBE" frame goes out and no
    // address record reaches the monitor.
    transfer->requestStart();
    ASSERT_TRUE(polling());
    EXPECT_EQ(count("1CBE"), 0);
    EXPECT_EQ(sim->responder().bootMonitor().addressRecords.size(), 0u) << "nothing reached the other device";
    EXPECT_EQ(ended, 0);
}

TEST_F(Upgrade, SilentDeviceEndsInTheQuestionAndYesErasesAndStartsAgain)
{
    startUpgrade();
    const QByteArray img = image(1000, 3);
    ASSERT_TRUE(load(makeBracketBootFile(2, "08.08", img)).ok);
    sim::Faults f;
    f.silent = true;
    // A silent device stops answering everything, so the start is never acknowledged.
    sim->setFaults(f);
    transfer->requestStart();
    // After three resends without an answer, the transfer asks what to do. The session stays in
    // kFirmwareFinish and finished has not been emitted.
    ASSERT_TRUE(waitUntil([this] { return asked > 0; }, 15000));
    EXPECT_EQ(core->session().state(), sm::kFirmwareFinish);
    EXPECT_TRUE(windowMessages.contains(QStringLiteral("Erro: Quillonex não respondeu ao comando 'boot 0x04'.")));
    EXPECT_EQ(transfer->resends(), 3);
    EXPECT_EQ(ended, 0);

    // Held in its state while nobody answers: no poll goes out.
    const int before = static_cast<int>(seen.size());
    // A wait on a predicate that is never true works as a 300 ms pause that still runs the event
    // loop, so any polling would show up in seen.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(static_cast<int>(seen.size()), before);

    sim->setFaults({});
    // Answering yes makes the monitor erase once and the transfer start over, so exactly one
    // "1CBE" frame is counted in the whole test.
    transfer->answerFailure(true);
    ASSERT_TRUE(waitEnd(30000));
    EXPECT_TRUE(endedOk);
    EXPECT_EQ(sim->responder().bootMonitor().erases, 1);
    EXPECT_TRUE(sim->responder().bootMonitor().image() == img);
    EXPECT_EQ(count("1CBE"), 1);
}

TEST_F(Upgrade, SilenceIsBoundedForBothTargetsAndNoDropsTheJob)
{
    // The server's start wait is bounded like every other: four silent
    // attempts, then the question.
    BootFileInfo info;
    info.targetType = 1;
    // One loop for each target: a bracket file for the concentrator and a tagged file with target
    // type 1 for the wireless server.
    for (const QByteArray& file : {makeBracketBootFile(2, "08.08", image(300)), makeTaggedBootFile(info, image(300))}) {
        startUpgrade();
        ASSERT_TRUE(load(file).ok);
        sim::Faults f;
        f.silent = true;
        sim->setFaults(f);
        transfer->requestStart();
        ASSERT_TRUE(waitUntil([this] { return asked > 0; }, 15000));
        EXPECT_EQ(transfer->resends(), 3);
        // Answering no ends the job at once: finished(false) is emitted synchronously, the file
        // closes and nothing is started.
        transfer->answerFailure(false);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(endedOk);
        EXPECT_FALSE(transfer->bootFileOpen());
        EXPECT_EQ(count("1CBE"), 0);
        transfer.reset();
        core.reset();
        sim.reset();
        // seen is cleared as well, so the next target's frame counts start from zero.
        ended = asked = 0;
        seen.clear();
    }
}

TEST_F(Upgrade, RefusalsCountTowardTheResendLimit)
{
    // A boot monitor or a server that refuses every group or block: three
    // resends, then the question; never an endless resend.
    BootFileInfo info;
    info.targetType = 1;
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "monitor");
        startUpgrade();
        if (server) {
            // A server version of 0x25 sets the transfer on the wireless server path; refuseAlways
            // makes the receiver refuse from block 1 onward, every time.
            transfer->setServerVersion([] { return 0x25; });
            sim->responder().wireless().firmware.refuseBlock = 1;
            sim->responder().wireless().firmware.refuseAlways = true;
        } else {
            sim->responder().bootMonitor().refuseGroup = 1;
            sim->responder().bootMonitor().refuseAlways = true;
        }
        ASSERT_TRUE(
            load(server ? makeTaggedBootFile(info, image(40 * 32)) : makeBracketBootFile(2, "08.08", image(3000))).ok);
        transfer->requestStart();
        // Waits for either outcome, so a transfer that wrongly succeeded ends the wait instead of
        // timing out.
        ASSERT_TRUE(waitUntil([this] { return asked > 0 || ended > 0; }, 30000));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(transfer->resends(), 3);
        transfer->answerFailure(false);
        EXPECT_FALSE(endedOk);
        transfer.reset();
        core.reset();
        sim.reset();
        ended = asked = 0;
        seen.clear();
    }
}

TEST_F(Upgrade, ALateServerAnswerIsNeverTakenForAnotherStep)
{
    // The server answers every step late: a block's answer arrives while the
    // end is awaited. It answers the block, not the end: the end, refused,
    // ends in the question and never in success.
    startUpgrade();
    transfer->setServerVersion([] { return 0x25; });
    sim::FirmwareReceiver& rx = sim->responder().wireless().firmware;
    // A 400 ms delay is longer than a block's wait and shorter than the end's wait, so each
    // block's answer lands during the following step.
    rx.lateMs = 400; // past the block's wait, within the end's
    // On entering kFirmwareEnd, the receiver is marked as not started, so its real answer to the
    // end is a refusal.
    QObject::connect(&core->session(), &Session::stateChanged, [&rx](int state) {
        if (state == sm::kFirmwareEnd)
            rx.started = false; // the end will be refused
    });
    BootFileInfo info;
    info.targetType = 1;
    ASSERT_TRUE(load(makeTaggedBootFile(info, image(3 * 32))).ok);
    transfer->requestStart();
    ASSERT_TRUE(waitUntil([this] { return asked > 0 || ended > 0; }, 60000));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(asked, 1);
    // A late block acknowledgement arriving during the end must not be read as the end's success.
    EXPECT_FALSE(windowMessages.contains(boot_text::success()));
}

TEST_F(Upgrade, TaggedImageReachesTheServerReceiver)
{
    // With the check byte (server 2.5) and a refused block; without it (1.6).
    struct Case {
        int version;
        int refuse;
    };
    // Server 2.5 (0x25) with block 2 refused, and server 1.6 (0x16) with no fault.
    for (const Case& c : {Case{0x25, 2}, Case{0x16, 0}}) {
        SCOPED_TRACE(c.version);
        startUpgrade();
        transfer->setServerVersion([v = c.version] { return v; });
        sim::FirmwareReceiver& rx = sim->responder().wireless().firmware;
        rx.refuseBlock = c.refuse;
        BootFileInfo info;
        info.firmwareVersion = 0x26;
        info.targetType = 3;
        // 40 * 32 + 5 bytes, so the image does not end on a whole multiple of 32.
        const QByteArray file = makeTaggedBootFile(info, image(40 * 32 + 5, 7));
        const BootLoad l = load(file);
        ASSERT_TRUE(l.ok);
        EXPECT_TRUE(l.tagged);
        EXPECT_EQ(l.message, QStringLiteral("Arquivo 'BootFile Creator' carregado!"));
        transfer->requestStart();
        ASSERT_TRUE(waitEnd());
        EXPECT_TRUE(endedOk);
        EXPECT_TRUE(rx.ended);
        EXPECT_EQ(rx.targetType, 3);
        // Every record but the checksum record, as stored.
        const qsizetype start = file.indexOf('}') + 1;
        const QByteArray records = file.mid(start, file.size() - start - 36);
        EXPECT_EQ(rx.records.size(), records.size());
        EXPECT_TRUE(rx.records == records);
        EXPECT_EQ(rx.badChecks, 0);
        // Check bytes are expected only above 0x1F: true for 0x25, false for 0x16.
        EXPECT_EQ(rx.withCheckByte > 0, c.version > 0x1F);
        transfer.reset();
        core.reset();
        sim.reset();
        ended = 0;
    }
}

} // namespace
} // namespace qln::test

namespace qln::test {
namespace {

// qlnconsole --upgrade against qlnsim: 0 only when the device acknowledged
// the end (and the image it rebuilt is the file's), non-zero otherwise.
TEST(UpgradeProgram, ExitCodeTellsWhetherTheDeviceTookTheImage)
{
    QTemporaryDir dir;
    const QByteArray img = image(70000, 9);
    // Writes bytes into the temporary directory and returns the full file name. A failed open or
    // short write fails the test without stopping it.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName();
    };
    BootFileInfo info;
    info.targetType = 1;
    info.firmwareVersion = 0x26;
    const QByteArray tagged = makeTaggedBootFile(info, image(3000, 4));
    QByteArray corrupt = tagged;
    // Flips bits in a byte 40 from the end, inside the records just before the 36-byte checksum
    // record. The console must refuse this file with exit code 3.
    corrupt[corrupt.size() - 40] = static_cast<char>(corrupt.at(corrupt.size() - 40) ^ 0x55);
    const QString bracketFile = write("fw.bin", makeBracketBootFile(2, "09.00", img));
    const QString taggedFile = write("mxr.bin", tagged);
    const QString corruptFile = write("ruim.bin", corrupt);
    // Start of the tagged file's records, used to build the image the server should rebuild:
    // everything after '}' except the last 36 bytes.
    const qsizetype taggedStart = tagged.indexOf('}') + 1;

    struct Case {
        const char* name;
        QStringList simArgs;
        QString file;
        QStringList extra;
        int exit;
        QByteArray expected; // what the device rebuilt, when it ended
    };
    const QString sameBoot = QStringLiteral("--boot-version=01.00");
    // Exit codes used here: 0 when the device took the image, 1 when the device was silent or kept
    // refusing, 3 for a bad, missing or mismatched file, and 2 for a bad boot key.
    const Case cases[] = {
        {"concentrator, a refused group", {sameBoot, QStringLiteral("--boot-refuse=4")}, bracketFile, {}, 0, img},
        {"wireless server", {sameBoot}, taggedFile, {}, 0, tagged.mid(taggedStart, tagged.size() - taggedStart - 36)},
        {"monitor never answers", {sameBoot, QStringLiteral("--boot-mute")}, bracketFile, {}, 1, {}},
        {"monitor refuses every group", {sameBoot, QStringLiteral("--boot-refuse-always=2")}, bracketFile, {}, 1, {}},
        {"server refuses every block", {sameBoot, QStringLiteral("--boot-refuse-always=2")}, taggedFile, {}, 1, {}},
        {"other boot monitor version", {QStringLiteral("--boot-version=01.07")}, bracketFile, {}, 3, {}},
        {"corrupt file", {sameBoot}, corruptFile, {}, 3, {}},
        {"missing file", {sameBoot}, dir.filePath(QStringLiteral("nada.bin")), {}, 3, {}},
        {"bad key", {sameBoot}, taggedFile, {QStringLiteral("--boot-key=51XX4E31")}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = dir.filePath(QStringLiteral("recebido.bin"));
        // Removes the previous case's image, so a failing case cannot pass on a leftover file, and
        // a passing case cannot either.
        QFile::remove(got);
        QProcess sim;
        sim.start(QStringLiteral(QLNSIM_PATH), QStringList{QStringLiteral("--port=0"), QStringLiteral("--still"),
                                                           QStringLiteral("--boot-image=") + got}
                                                   + c.simArgs);
        ASSERT_TRUE(sim.waitForStarted(10000));
        QByteArray simOut;
        ASSERT_TRUE(waitUntil(
            [&] {
                simOut += sim.readAllStandardOutput();
                return simOut.contains("listening on ");
            },
            20000));
        // Skips the 13 characters of "listening on " and keeps the rest of the line as the address
        // for --connect.
        const QByteArray address = simOut.mid(simOut.indexOf("listening on ") + 13).split('\n').value(0).trimmed();

        QProcess console;
        console.start(QStringLiteral(QLNCONSOLE_PATH),
                      QStringList{QStringLiteral("--connect"), QStringLiteral("tcp:") + QString::fromLatin1(address),
                                  QStringLiteral("--upgrade"), c.file}
                          + c.extra);
        const bool ended =
            console.waitForStarted(10000) && waitUntil([&] { return console.state() == QProcess::NotRunning; }, 90000);
        const QByteArray err = console.readAllStandardError();
        ASSERT_TRUE(ended) << err.toStdString();
        EXPECT_EQ(console.exitCode(), c.exit) << err.toStdString();
        if (c.exit == 0) {
            EXPECT_TRUE(err.contains("(100%)")) << err.toStdString();
            QFile f(got);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << err.toStdString();
            EXPECT_TRUE(f.readAll() == c.expected);
        } else {
            // Only an acknowledged end makes the simulator write the rebuilt image, so every
            // failing case leaves no file.
            EXPECT_FALSE(QFile::exists(got));
        }
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(10000));
    }
}

} // namespace
} // namespace qln::test
