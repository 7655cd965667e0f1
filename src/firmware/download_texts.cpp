/*
 * Maps a transfer's status to the text and colour of the message label, computes the percentage
 * and the size text of progress lines, and tells a web server's HTML 404 page from a file by its
 * first lines. The Downloader calls the text and colour functions with its mirrored state; the
 * worker calls isNotFoundPage() on the bytes it holds back.
 */
#include "firmware/download_texts.h"

#include "link/colours.h"
#include "platform/number_format.h"

#include <algorithm>

namespace qln {

QString downloadStatusText(int status, bool completed, const QString& fileName, int httpCode, const QString& httpReason)
{
    switch (status) {
    // Idle without a completed transfer, as start() sets it, shows no text.
    case dl::kIdle: return completed ? QStringLiteral("Download concluído!\r\n") + fileName : QString();
    case dl::kDownloading: return QStringLiteral("Baixando o arquivo '") + fileName + QLatin1Char('\'');
    case dl::kFolderNotMade: {
        // For "/data/fw/x.bin" the folder is "/data/fw"; a name whose only slash is its first
        // character gives "/".
        const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash > 0 ? fileName.left(slash) : QStringLiteral("/");
        return QStringLiteral("Erro, o diretório '") + folder + QStringLiteral("' não existe e não pode ser criado.");
    }
    case dl::kNoConnection: return QStringLiteral("Erro, a conexão não pode ser estabelecida.");
    case dl::kBadLink: return QStringLiteral("Erro, o link não pode ser baixado.");
    case dl::kNoFileInfo: return QStringLiteral("Erro, não foi possível obter informações do arquivo...");
    case dl::kFileNotWritten:
        return QStringLiteral("Erro, não foi possível criar/acessar o arquivo. Talvez ele já esteja aberto...");
    case dl::kCutShort:
        return QStringLiteral("Erro ao fazer o download, talvez a conexão tenha caído ou foi bloqueada...");
    case dl::kNotOnServer:
        return QStringLiteral("Erro ao fazer o download, o arquivo '") + fileName
               + QStringLiteral("' não existe no servidor ...");
    case dl::kHttpError: {
        // Code 503 with reason "Service Unavailable" reads "...HTTP 503 Service Unavailable.";
        // with an empty reason it reads "...HTTP 503.".
        QString text = QStringLiteral("Erro ao fazer o download, o servidor respondeu HTTP %1").arg(httpCode);
        if (!httpReason.isEmpty())
            text += QLatin1Char(' ') + httpReason;
        return text + QLatin1Char('.');
    }
    case dl::kTooLarge: return QStringLiteral("Erro, o arquivo é maior do que o esperado.");
    case dl::kBodyMismatch:
        return QStringLiteral("Erro ao fazer o download, o servidor não enviou o arquivo como ele é (codificação ou "
                              "tamanho diferentes do anunciado).");
    // Status values without a case give no text.
    default: return QString();
    }
}

std::uint32_t downloadStatusColour(int status, bool completed)
{
    if (status == dl::kIdle)
        return completed ? rgb::kGreen : rgb::kBlack;
    // kDownloading, and any value outside 7 to 16, falls through to black.
    return isDownloadFailure(status) ? rgb::kRed : rgb::kBlack;
}

int downloadPercent(qint64 received, qint64 total)
{
    // Testing the total first means the division below never divides by zero.
    if (total <= 0)
        return -1;
    // More bytes than announced are clamped to 100. Example: 4 718 592 of 10 485 760 bytes gives
    // 471 859 200 / 10 485 760 = 45.
    if (received >= total)
        return 100;
    if (received <= 0)
        return 0;
    // received < total here, so the product stays far from overflowing for
    // any size a file system holds.
    return static_cast<int>((received * 100) / total);
}

QString downloadSizeText(qint64 received, qint64 total, const QLocale& locale)
{
    // Each size in the unit its magnitude calls for: a small file reads
    // "121 bytes", not "0,00MB".
    const QString got = shown::bytes(std::max<qint64>(received, 0), locale);
    // Unlike downloadPercent(), only a negative total hides the second size; a total of 0 is still
    // shown.
    if (total < 0)
        return got;
    return got + QStringLiteral(" / ") + shown::bytes(total, locale);
}

bool isNotFoundPage(QByteArrayView head)
{
    static constexpr QByteArrayView kDoctype("<!DOCTYPE html PUBLIC");
    static constexpr QByteArrayView kTitle("<title>404 - File or directory not found");
    static constexpr QByteArrayView kHeading("  <h2>404 - File or directory not found");
    // Only the first kNotFoundPageHead bytes are looked at, so a long body costs at most 8192
    // bytes of scanning.
    head = head.first(std::min(head.size(), kNotFoundPageHead));
    if (!head.startsWith(kDoctype))
        return false;
    qsizetype start = 0;
    for (int line = 0; line <= 23 && start <= head.size(); ++line) {
        const qsizetype end = head.indexOf('\n', start);
        const QByteArrayView text = head.sliced(start, (end < 0 ? head.size() : end) - start);
        if ((line == 4 && text.startsWith(kTitle)) || (line == 23 && text.startsWith(kHeading)))
            return true;
        if (end < 0)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace qln
