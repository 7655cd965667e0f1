#pragma once
// `qlnconsole --download URL --out FILE`: fetches one file with the same
// downloader as the Downloads window, telling its progress on standard error.

#include <QLocale>
#include <QString>

class QTextStream;

namespace qln {

struct DownloadCommandOptions {
    bool loopbackOnly = false;
    int progressEveryMs = 1000; // one progress line at most this often
    QLocale locale;             // number format of the sizes
};

// Runs the event loop until the transfer ends. Progress lines ("Baixando:
// 45% 4,50MB / 10,00MB") and the result's text go to `err`. Returns 0 when
// the file arrived whole under `outFile`, 1 on any failure; SIGINT or
// SIGTERM stop the transfer (1, its ".part" removed).
int runDownloadCommand(const QString& url, const QString& outFile, QTextStream& err,
                       const DownloadCommandOptions& options = {});

} // namespace qln
