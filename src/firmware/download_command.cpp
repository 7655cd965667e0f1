/*
 * Runs one download from the command line. It builds a DownloadJob with the absolute destination
 * path and connects the Downloader's status, progress and end signals to lambdas that write to
 * `err`. A local event loop then runs until the end signal or a stop signal quits it, and the exit
 * code comes from the end signal's result, so a stop or a refused start gives 1.
 */
#include "firmware/download_command.h"

#include "firmware/downloader.h"
#include "platform/stop_signals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

namespace qln {

namespace {

QString oneLine(QString text)
{
    // Status texts put the file name on a second line after "\r\n", so "Download
    // concluído!\r\n/tmp/fw.bin" becomes "Download concluído! /tmp/fw.bin".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

QString progressLine(qint64 received, qint64 total, const QLocale& locale)
{
    // With 450 of 1000 bytes this gives "Baixando: 45% " and then the sizes; with an unknown total
    // (-1) the percentage is left out.
    const int percent = downloadPercent(received, total);
    QString line = QStringLiteral("Baixando: ");
    if (percent >= 0)
        line += QString::number(percent) + QStringLiteral("% ");
    return line + downloadSizeText(received, total, locale);
}

} // namespace

int runDownloadCommand(const QString& url, const QString& outFile, QTextStream& err,
                       const DownloadCommandOptions& options)
{
    Downloader downloader;
    downloader.setLoopbackOnly(options.loopbackOnly);
    DownloadJob job;
    job.url = QUrl(url.trimmed(), QUrl::StrictMode);
    job.fileName = QFileInfo(outFile).absoluteFilePath();

    QEventLoop loop;
    QElapsedTimer sinceLine;
    bool completed = false;
    // Each connection has the loop as its context, so it is removed when the loop is destroyed,
    // before the downloader and the captured locals go.
    QObject::connect(&downloader, &Downloader::statusChanged, &loop, [&](int status) {
        if (status == dl::kDownloading) {
            err << downloader.statusText() << '\n';
            err.flush();
        }
    });
    QObject::connect(&downloader, &Downloader::progressChanged, &loop, [&](qint64 received, qint64 total) {
        // The first progress line always prints because the timer starts invalid; each later one
        // waits progressEveryMs after the last printed line.
        if (sinceLine.isValid() && sinceLine.elapsed() < options.progressEveryMs)
            return;
        sinceLine.start();
        err << progressLine(received, total, options.locale) << '\n';
        err.flush();
    });
    QObject::connect(&downloader, &Downloader::finished, &loop, [&](bool ok) {
        completed = ok;
        // The closing size line is printed even inside the throttle interval, so the final size
        // always shows.
        if (ok)
            err << progressLine(downloader.received(), downloader.total(), options.locale) << '\n';
        err << oneLine(downloader.statusText()) << '\n';
        err.flush();
        loop.quit();
    });
    // SIGINT or SIGTERM: the transfer stops and its ".part" goes with the
    // downloader; the file of the final name is left as it was.
    bool stopped = false;
    if (StopSignals* stops = StopSignals::install()) {
        QObject::connect(stops, &StopSignals::stopRequested, &loop, [&] {
            stopped = true;
            loop.quit();
        });
    }
    // start() refuses only while the downloader is busy; the loop is never entered then.
    if (!downloader.start(job))
        return 1;
    loop.exec();
    if (stopped) {
        err << "Download interrompido a pedido; o arquivo parcial foi apagado" << '\n';
        err.flush();
    }
    return completed ? 0 : 1;
}

} // namespace qln
