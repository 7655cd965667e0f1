// What the downloader tells the operator: status texts and colours, the
// progress texts in the desktop's number format, and the HTML 404 page.

#include "firmware/download_texts.h"
#include "link/colours.h"
#include "sim/http_files.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace qln;

namespace {

// The folder-error text names this path's parent directory, /dados/Downloads/Console.
const QString kFile = QStringLiteral("/dados/Downloads/Console/QLNConsole.tar.gz");

struct StatusCase {
    int status;
    bool completed;
    QString text;
    std::uint32_t rgb;
};

} // namespace

// Every error status is shown in red; idle is empty and black until a download has completed, and
// then shows the success text, a CRLF and the path, in green.
TEST(DownloadTexts, StatusTextsAndColours)
{
    const StatusCase cases[] = {
        {dl::kIdle, false, QString(), rgb::kBlack},
        {dl::kIdle, true, QStringLiteral("Download concluído!\r\n") + kFile, rgb::kGreen},
        {dl::kDownloading, false, QStringLiteral("Baixando o arquivo '") + kFile + QLatin1Char('\''), rgb::kBlack},
        {dl::kFolderNotMade, false,
         QStringLiteral("Erro, o diretório '/dados/Downloads/Console' não existe e não pode ser criado."), rgb::kRed},
        {dl::kNoConnection, false, QStringLiteral("Erro, a conexão não pode ser estabelecida."), rgb::kRed},
        {dl::kBadLink, false, QStringLiteral("Erro, o link não pode ser baixado."), rgb::kRed},
        {dl::kNoFileInfo, false, QStringLiteral("Erro, não foi possível obter informações do arquivo..."), rgb::kRed},
        {dl::kFileNotWritten, false,
         QStringLiteral("Erro, não foi possível criar/acessar o arquivo. Talvez ele já esteja aberto..."), rgb::kRed},
        {dl::kCutShort, false,
         QStringLiteral("Erro ao fazer o download, talvez a conexão tenha caído ou foi bloqueada..."), rgb::kRed},
        {dl::kNotOnServer, false,
         QStringLiteral("Erro ao fazer o download, o arquivo '") + kFile
             + QStringLiteral("' não existe no servidor ..."),
         rgb::kRed},
        {dl::kHttpError, false,
         QStringLiteral("Erro ao fazer o download, o servidor respondeu HTTP 503 Service Unavailable."), rgb::kRed},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case gets the same HTTP code 503 and reason, but only kHttpError puts them into its
        // text.
        EXPECT_EQ(downloadStatusText(c.status, c.completed, kFile, 503, QStringLiteral("Service Unavailable")), c.text);
        EXPECT_EQ(downloadStatusColour(c.status, c.completed), c.rgb);
    }
}

// The percentage is truncated and never rounded. For example, 1.25 MB of 10 MB is 12.5, shown as
// 12, and 60 of 121 bytes is 49.6, shown as 49. An unknown total (-1) or a zero total gives -1, so
// no division by zero happens.
TEST(DownloadTexts, PercentAndSizesInTheLocalesNumberFormat)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const QLocale c(QLocale::C);
    // MB is 2^20 bytes; KB values use 1024, so 289371 bytes is 282.59 KB, shown as "282,6 KB".
    constexpr qint64 MB = 1048576;
    const struct {
        qint64 received, total;
        QLocale locale;
        int percent;
        QString size;
    } cases[] = {
        {0, 10 * MB, br, 0, QStringLiteral("0 bytes / 10,00 MB")},
        {MB + MB / 4, 10 * MB, br, 12, QStringLiteral("1,25 MB / 10,00 MB")},
        {MB + MB / 4, 10 * MB, c, 12, QStringLiteral("1.25 MB / 10.00 MB")},
        {10 * MB - 1, 10 * MB, br, 99, QStringLiteral("10,00 MB / 10,00 MB")},        // truncated, never 100 early
        {5120 * MB, 5120 * MB, br, 100, QStringLiteral("5.120,00 MB / 5.120,00 MB")}, // thousands separated
        {3 * MB, -1, br, -1, QStringLiteral("3,00 MB")},                              // no Content-Length
        {0, 0, br, -1, QStringLiteral("0 bytes / 0 bytes")},                          // empty file: no division
        {60, 121, br, 49, QStringLiteral("60 bytes / 121 bytes")},                    // a small file in bytes
        {20480, 289371, br, 7, QStringLiteral("20,0 KB / 282,6 KB")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.size.toStdString());
        EXPECT_EQ(downloadPercent(t.received, t.total), t.percent);
        EXPECT_EQ(downloadSizeText(t.received, t.total, t.locale), t.size);
    }
}

// A 404 page is recognised when it starts with the XHTML doctype and its fifth line holds the
// title or its 24th line holds the h2 heading.
TEST(DownloadTexts, NotFoundPageByItsFifthOrTwentyFourthLine)
{
    const QByteArray doctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">\n";
    auto page = [&](int titleLine, int headingLine) {
        QByteArray p = doctype;
        for (int line = 1; line < 30; ++line) {
            if (line == titleLine)
                p += "<title>404 - File or directory not found.</title>\n";
            else if (line == headingLine)
                p += "  <h2>404 - File or directory not found.</h2>\n";
            else
                p += "<p>text</p>\n";
        }
        return p;
    };
    const struct {
        const char* name;
        QByteArray head;
        bool notFound;
    } cases[] = {
        {"the server's page", sim::HttpFiles::notFoundPage(), true},
        {"title on the fifth line", page(4, -1), true},
        {"heading on the 24th line", page(-1, 23), true},
        {"both a line off", page(5, 22), false},
        {"no doctype", page(4, 23).mid(doctype.size()), false},
        {"a page of another kind", doctype + "<html><title>Manual</title></html>\n", false},
        {"cut before the title", page(4, 23).left(doctype.size() + 20), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNotFoundPage(c.head), c.notFound);
    }
}
