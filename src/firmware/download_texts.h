#pragma once
// What the downloader tells the operator: the status of a transfer with its
// message text and colour, the progress texts (percentage and "1,25 MB /
// 10,00 MB", each size in its own unit), and the recognition of the HTML
// "404" page that some web servers send in place of a missing file.

#include "platform/number_format.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace qln {

namespace dl {
// Status of a transfer. 1 while the body arrives; 0 when idle (with
// `completed` after a good transfer); any other value is the failure that
// ended the last transfer.
enum Status : int {
    kIdle = 0,
    kDownloading = 1,
    kFolderNotMade = 7,   // the destination folder is missing and cannot be made
    kNoConnection = 8,    // no connection to the server
    kBadLink = 9,         // the address cannot be fetched (not http/https, refused target)
    kNoFileInfo = 10,     // the server's answer cannot be read (a broken Content-Length)
    kFileNotWritten = 11, // the destination cannot be created, written or renamed
    kCutShort = 12,       // the body ended before its announced length, or the line dropped
    kNotOnServer = 13,    // the server has no such file (404, 410 or its HTML 404 page)
    kHttpError = 14,      // any other HTTP status than success
    kTooLarge = 15,       // a text read into memory is larger than its limit
    kBodyMismatch = 16,   // the body is not the file as stored: an encoding other than identity
                          // (a compressed answer), or more bytes than its announced length
};
} // namespace dl

// What the message label shows for a transfer's end or state. `fileName` is
// the destination path, `httpCode` and `httpReason` the server's status line
// (only for kHttpError). Line breaks are "\r\n".
QString downloadStatusText(int status, bool completed, const QString& fileName, int httpCode = 0,
                           const QString& httpReason = QString());
// Its colour as 0xRRGGBB: red for failures, black while downloading, green
// for a completed download.
std::uint32_t downloadStatusColour(int status, bool completed);
// Whether a status ends a transfer with a failure.
constexpr bool isDownloadFailure(int status)
{
    return status >= dl::kFolderNotMade && status <= dl::kBodyMismatch;
}

// Percentage of `received` in `total`, truncated; -1 when the total is
// unknown (no Content-Length) or 0.
int downloadPercent(qint64 received, qint64 total);
// "1,25 MB / 10,00 MB", "60 bytes / 121 bytes": each size in the unit its
// magnitude calls for (bytes, KB with one decimal, MB with two; 1 024 bytes
// a KB), in the locale's number style (the pt-BR one by default); only the
// first size when the total is unknown.
QString downloadSizeText(qint64 received, qint64 total, const QLocale& locale = qln::shown::locale());

// Whether the first bytes of a body are a web server's HTML "404 - File or
// directory not found" page sent in place of the file: they begin with
// "<!DOCTYPE html PUBLIC" and the fifth line begins with "<title>404 - File
// or directory not found" or the 24th with "  <h2>404 - File or directory not
// found".
bool isNotFoundPage(QByteArrayView head);
// How many leading bytes isNotFoundPage() needs at most to decide.
constexpr qsizetype kNotFoundPageHead = 8192;

} // namespace qln
