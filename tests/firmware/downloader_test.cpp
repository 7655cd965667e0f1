// The downloader against the simulator's web server on loopback: whole
// files, the server's refusals, bodies cut short, no Content-Length, files
// that cannot be written, and transfers into memory. A failed transfer never
// leaves a file under the final name, and leaves an older file there alone.

#include "firmware/downloader.h"
#include "sim/http_files.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

using namespace qln;
using qln::sim::HttpFile;
using qln::test::waitUntil;

namespace {

// Builds an n-byte body in a fixed, reproducible pattern, so a copy that went through the server
// can be compared byte for byte. The i / 251 term adds one more every 251 bytes, so the pattern
// does not simply repeat the 256-byte cycle that i * 7 alone would give.
QByteArray bytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// A missing file and an empty one both give an empty array. For the empty-file case this shows
// only that the ten bytes of "older file" are gone, not how they went.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when every byte of data was written. Callers assert on it, so a setup failure stops
// the case instead of passing for a downloader result.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Holds what the downloader's signals report during one run: every status in the order it was
// emitted, every announced total, and the last received count. The -1 start value means no
// progress was ever reported.
struct Seen {
    QList<int> statuses;
    QList<qint64> totals;
    qint64 lastReceived = -1;
};

class DownloaderTest : public ::testing::Test {
protected:
    // Stops the test before any case when the temporary directory could not be made or the
    // server's listen() gave zero.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(server.listen(), 0);
    }

    // Runs one transfer to its end.
    bool run(const DownloadJob& job, Seen* seen = nullptr)
    {
        // The local context owns every connection made here. They are all dropped when run
        // returns, so a later run never fills an earlier Seen or sets a flag that no longer
        // exists.
        QObject context;
        if (seen) {
            QObject::connect(&downloader, &Downloader::statusChanged, &context, [seen](int s) { seen->statuses << s; });
            QObject::connect(&downloader, &Downloader::progressChanged, &context, [seen](qint64 r, qint64 t) {
                seen->lastReceived = r;
                seen->totals << t;
            });
        }
        bool ended = false;
        // Finished is the only end signal. If start() refuses the job, the && skips the wait and
        // run returns false. Otherwise run returns whether finished came within 20000 ms, so a
        // hung transfer also fails the caller's assertion.
        QObject::connect(&downloader, &Downloader::finished, &context, [&] { ended = true; });
        return downloader.start(job) && waitUntil([&] { return ended; }, 20000);
    }

    // The name is relative to the temporary directory and may hold subfolders, as in
    // out/whole.bin.
    DownloadJob toFile(const QString& path, const QString& name)
    {
        DownloadJob job;
        job.url = server.url(path);
        job.fileName = dir.filePath(name);
        return job;
    }

    // Members are destroyed in reverse order, so the downloader goes first, before the server it
    // talks to and the directory it writes into.
    QTemporaryDir dir;
    sim::HttpFiles server;
    Downloader downloader;
};

} // namespace

TEST_F(DownloaderTest, FilesAndRefusalsOverHttp)
{
    // 300 * 1024 = 307200 bytes, so the cut at 40000 falls well inside the body.
    const QByteArray body = bytes(300 * 1024);
    HttpFile noLength;
    noLength.body = body;
    // Without the header, the only end of the body is the server closing the connection; the table
    // expects a total of -1 for it.
    noLength.contentLength = false;
    HttpFile cut;
    cut.body = body;
    cut.cutAfter = 40000;
    HttpFile pageAsFile;
    // The same HTML the server returns for unknown paths, but served under a path of its own. Its
    // expected kNotOnServer shows the downloader recognises the page by its content, not only by
    // the status.
    pageAsFile.body = sim::HttpFiles::notFoundPage();
    pageAsFile.contentType = "text/html";
    HttpFile otherPage;
    // An HTML page that is not the 404 page. Its expected kIdle shows that HTML alone does not
    // count as a refusal.
    otherPage.body = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>Notas da versão</title>\n";
    HttpFile broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    broken.body = "falhou";
    HttpFile gzipped; // a server that compresses whatever it was asked
    // qCompress puts four length bytes before the compressed data, and mid(4) drops them. The
    // remaining compressed bytes differ from body and are labelled gzip, and the table expects
    // kBodyMismatch.
    gzipped.body = qCompress(body).mid(4);
    gzipped.contentEncoding = "gzip";
    HttpFile moved;
    // The redirect points at whole.bin on the same server. The table expects body.size() as the
    // total, the length of the file that was reached.
    moved.status = 302;
    moved.reason = "Found";
    moved.location = "/files/whole.bin";

    server.put(QStringLiteral("/files/whole.bin"), body);
    server.put(QStringLiteral("/files/no-length.bin"), noLength);
    server.put(QStringLiteral("/files/cut.bin"), cut);
    server.put(QStringLiteral("/files/page.html"), pageAsFile);
    server.put(QStringLiteral("/files/notes.html"), otherPage);
    server.put(QStringLiteral("/files/broken.bin"), broken);
    server.put(QStringLiteral("/files/moved.bin"), moved);
    server.put(QStringLiteral("/files/gzipped.bin"), gzipped);
    // A zero-length body, expected to finish with a total of 0 and an empty final file.
    server.put(QStringLiteral("/files/empty.txt"), QByteArray());

    // Only rows ending in kIdle have expected and total checked; failure rows leave them empty or
    // zero.
    const struct {
        const char* name;
        const char* path;
        int status;
        QByteArray expected; // the final file's bytes when completed
        qint64 total;        // as announced; -1 without Content-Length
    } cases[] = {
        {"whole file with Content-Length", "/files/whole.bin", dl::kIdle, body, body.size()},
        {"no Content-Length: the close ends it", "/files/no-length.bin", dl::kIdle, body, -1},
        {"redirected on loopback", "/files/moved.bin", dl::kIdle, body, body.size()},
        {"an HTML file that is not the 404 page", "/files/notes.html", dl::kIdle, otherPage.body,
         otherPage.body.size()},
        {"empty file", "/files/empty.txt", dl::kIdle, QByteArray(), 0},
        {"404 with the server's HTML page", "/files/missing.bin", dl::kNotOnServer, {}, 0},
        {"the 404 page sent as a file", "/files/page.html", dl::kNotOnServer, {}, 0},
        {"body cut short", "/files/cut.bin", dl::kCutShort, {}, 0},
        {"a compressed answer to a request for identity", "/files/gzipped.bin", dl::kBodyMismatch, {}, 0},
        {"server error", "/files/broken.bin", dl::kHttpError, {}, 0},
    };
    // Each case writes to out/ plus the last segment of its path, so each gets its own target, and
    // that target holds "older file" before the run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of the final name from before: replaced by a whole new one,
        // left alone by a failure.
        const QString target = dir.filePath(QStringLiteral("out/") + QString::fromLatin1(c.path).section('/', -1));
        // The first case creates out; later calls find it already there.
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        ASSERT_TRUE(writeFile(target, "older file"));
        Seen seen;
        ASSERT_TRUE(run(
            toFile(QString::fromLatin1(c.path), QStringLiteral("out/") + QString::fromLatin1(c.path).section('/', -1)),
            &seen));

        // The downloader's own status text is streamed with a failing comparison, so the trace
        // shows its reason.
        EXPECT_EQ(downloader.status(), c.status) << downloader.statusText().toStdString();
        EXPECT_EQ(downloader.completed(), c.status == dl::kIdle);
        // Data is held under target + ".part" while it arrives. Neither a finished nor a failed
        // case may leave that file behind.
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        // The first emitted status is kIdle, because the previous case's status is cleared before
        // the new transfer.
        EXPECT_EQ(seen.statuses.value(0), dl::kIdle); // cleared at the start
        if (c.status == dl::kIdle) {
            EXPECT_EQ(readFile(target), c.expected);
            EXPECT_TRUE(seen.statuses.contains(dl::kDownloading));
            // For the empty file this needs a progress report of 0, since Seen starts at -1.
            EXPECT_EQ(seen.lastReceived, c.expected.size());
            EXPECT_EQ(downloader.total(), c.total);
            // The size check rules out an empty list, for which count == size would hold
            // trivially. With no Content-Length, every reported total must be -1.
            EXPECT_TRUE(seen.totals.size() > 0 && seen.totals.count(c.total) == seen.totals.size());
            // The completion text is the message, a CRLF, then the full path of the final file.
            EXPECT_EQ(downloader.statusText(), QStringLiteral("Download concluído!\r\n") + target);
        } else {
            // A failure leaves the file that was there before untouched.
            EXPECT_EQ(readFile(target), QByteArray("older file"));
        }
    }
    // The server-error row runs last, so the downloader still reports that transfer: code 500 with
    // the reason phrase in its text.
    EXPECT_EQ(downloader.httpCode(), 500);
    EXPECT_EQ(downloader.statusText(),
              QStringLiteral("Erro ao fazer o download, o servidor respondeu HTTP 500 Internal Server Error."));
}

TEST_F(DownloaderTest, WhatCannotBeFetchedOrWritten)
{
    server.put(QStringLiteral("/f.bin"), bytes(1000));
    // plain-file is an ordinary file, so the folder plain-file/sub cannot be created under it.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("plain-file")), "x"));
    // a-folder exists as a directory. Using it as the file name fails at writing
    // (kFileNotWritten), not at making folders.
    QDir().mkpath(dir.filePath(QStringLiteral("a-folder")));
    // Binds a loopback port and closes it again, leaving a port number that nothing listens on for
    // the "nobody listens" case.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const struct {
        const char* name;
        QString url;
        QString file;
        bool loopbackOnly;
        int status;
    } cases[] = {
        {"folder under a file cannot be made", server.url(QStringLiteral("/f.bin")).toString(),
         QStringLiteral("plain-file/sub/f.bin"), false, dl::kFolderNotMade},
        {"the name is a folder", server.url(QStringLiteral("/f.bin")).toString(), QStringLiteral("a-folder"), false,
         dl::kFileNotWritten},
        {"nobody listens", QStringLiteral("http://127.0.0.1:%1/f.bin").arg(closedPort), QStringLiteral("f1.bin"), false,
         dl::kNoConnection},
        {"not http", QStringLiteral("ftp://127.0.0.1/f.bin"), QStringLiteral("f2.bin"), false, dl::kBadLink},
        {"not loopback while only loopback may be fetched", QStringLiteral("http://192.0.2.1/f.bin"),
         QStringLiteral("f3.bin"), true, dl::kBadLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, because the setting stays on the shared downloader from one case to
        // the next.
        downloader.setLoopbackOnly(c.loopbackOnly);
        DownloadJob job;
        job.url = QUrl(c.url);
        job.fileName = dir.filePath(c.file);
        // run() is asserted true in every case, so each refusal is reported through finished and
        // status() rather than by start() returning false.
        ASSERT_TRUE(run(job));
        EXPECT_EQ(downloader.status(), c.status) << downloader.statusText().toStdString();
        EXPECT_FALSE(downloader.completed());
        // No .part remains, whether the job failed before opening a file or after.
        EXPECT_FALSE(QFile::exists(job.fileName + QStringLiteral(".part")));
    }
    // The non-loopback case runs last, so the text is the bad-link message from that case.
    EXPECT_EQ(downloader.statusText(), QStringLiteral("Erro, o link não pode ser baixado."));
    // Refused before anything left: the server saw none of those.
    EXPECT_TRUE(server.requests().isEmpty());

    // A missing destination folder is made.
    downloader.setLoopbackOnly(true);
    // new/deeper does not exist yet, and the loopback server is still allowed with loopback-only
    // on. Success here shows the missing parent folders are created.
    ASSERT_TRUE(run(toFile(QStringLiteral("/f.bin"), QStringLiteral("new/deeper/f.bin"))));
    EXPECT_TRUE(downloader.completed());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("new/deeper/f.bin"))), bytes(1000));
}

// The console closing in the middle of a transfer: the worker stops and
// takes its partial file with it.
TEST_F(DownloaderTest, EndingMidwayLeavesNothingBehind)
{
    // 400000 bytes at 100000 bytes per second take about four seconds, so the transfer is still
    // going when the first bytes are seen.
    server.put(QStringLiteral("/slow.bin"), bytes(400000));
    server.setBytesPerSecond(100000);
    const DownloadJob job = toFile(QStringLiteral("/slow.bin"), QStringLiteral("slow.bin"));
    {
        // A downloader of its own in an inner scope, so its destructor runs at the closing brace
        // while the transfer is live.
        Downloader leaving;
        ASSERT_TRUE(leaving.start(job));
        // Once bytes have arrived, the partial file exists, which the next line checks before the
        // destructor runs.
        ASSERT_TRUE(waitUntil([&] { return leaving.received() > 0; }));
        EXPECT_TRUE(QFile::exists(job.fileName + QStringLiteral(".part")));
    }
    // After destruction, neither the partial file nor a final file remains.
    EXPECT_FALSE(QFile::exists(job.fileName + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(job.fileName));
}

TEST_F(DownloaderTest, IntoMemoryUpToItsLimit)
{
    // 5000 bytes with no Content-Length, so the 4096-byte limit can only be caught while reading.
    // This differs from big.txt, whose announced length already exceeds it.
    HttpFile unannounced;
    unannounced.body = bytes(5000);
    unannounced.contentLength = false;
    server.put(QStringLiteral("/list.txt"), bytes(3000));
    server.put(QStringLiteral("/big.txt"), bytes(5000));
    server.put(QStringLiteral("/big-unannounced.txt"), unannounced);

    const struct {
        const char* path;
        int status;
    } cases[] = {{"/list.txt", dl::kIdle}, {"/big.txt", dl::kTooLarge}, {"/big-unannounced.txt", dl::kTooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadJob job;
        job.url = server.url(QString::fromLatin1(c.path));
        // A job with a memory limit and no file name keeps the body in memory: 3000 bytes fit
        // under 4096, 5000 do not.
        job.memoryLimit = 4096;
        ASSERT_TRUE(run(job));
        EXPECT_EQ(downloader.status(), c.status);
        // When too large, body() is empty rather than holding the first 4096 bytes.
        EXPECT_EQ(downloader.body(), c.status == dl::kIdle ? bytes(3000) : QByteArray());
    }

    // One transfer at a time.
    DownloadJob job;
    job.url = server.url(QStringLiteral("/list.txt"));
    ASSERT_TRUE(downloader.start(job));
    // A second start while the first transfer is busy is refused. The wait lets the first transfer
    // end before teardown.
    EXPECT_FALSE(downloader.start(job));
    EXPECT_TRUE(waitUntil([&] { return !downloader.busy(); }));
}
