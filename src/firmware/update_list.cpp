/*
 * Reads the update list line by line into entries and refusal reports, keeps each destination
 * folder inside the Downloads folder, and takes the file name from the address. parseUpdateList
 * calls safeDownloadFolder and downloadFileName for each line it accepts. Sorting entries builds
 * up in layers: updateKindOf decides the kind, downloadEnabled compares versions against a
 * VersionContext, newerKindOf turns that into 1 or 2, and newestConsoleUpdate picks among the
 * console entries.
 */
#include "firmware/update_list.h"

#include "network/net_text.h"
#include "platform/text_codec.h"
#include "platform/version.h"

#include <QStringList>

namespace qln {

namespace {

// Limits are counted in characters and applied after trimming.
constexpr int kMaxName = 100;
constexpr int kMaxVersion = 32;
constexpr int kMaxFolder = 200;
constexpr int kMaxUrl = 2048;

// Tab and other characters below 0x20 count as control characters, as does DEL.
bool hasControl(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

bool contains(const QString& text, QLatin1String part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

} // namespace

QString UpdateListProblem::text() const
{
    return QStringLiteral("Linha %1: %2").arg(line).arg(reason);
}

std::optional<QString> safeDownloadFolder(QStringView folder)
{
    QString text = folder.trimmed().toString();
    // Backslashes become '/' before the checks, so "..\x" is caught as a ".." segment.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A ':' anywhere is refused, which covers drive letters such as "C:".
    if (text.size() > kMaxFolder || text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char(':'))
        || hasControl(text))
        return std::nullopt;
    QStringList kept;
    // " a/./b/ " gives "a/b", an empty text gives "", the folder itself, and "a/../b" is refused
    // rather than resolved.
    for (const QString& part : text.split(QLatin1Char('/'))) {
        const QString segment = part.trimmed();
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String(".."))
            return std::nullopt;
        kept << segment;
    }
    return kept.join(QLatin1Char('/'));
}

QString downloadFileName(const QUrl& url)
{
    // The last segment as written, decoded afterwards: an encoded '/' must
    // not split it.
    const QString path = url.path(QUrl::FullyEncoded);
    // Without a '/', lastIndexOf returns -1 and the whole path is taken. "%2F" inside the last
    // segment decodes to '/' and is then refused.
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || hasControl(name))
        return QString();
    return name;
}

UpdateList parseUpdateList(QByteArrayView bytes)
{
    UpdateList list;
    QString text;
    static constexpr QByteArrayView kBom("\xEF\xBB\xBF");
    // The BOM is removed before decoding; any other text goes through fromWire.
    if (bytes.startsWith(kBom))
        text = QString::fromUtf8(bytes.sliced(kBom.size()));
    else
        text = fromWire(bytes);

    // Every line is counted, blank and '#' lines too, so the reported numbers match the file.
    int lineNumber = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        auto refuse = [&](const QString& reason) { list.problems.append({lineNumber, reason}); };
        // The cap is checked only when a further usable line comes after 1000 accepted entries.
        // Refused lines do not count toward it.
        if (list.entries.size() >= kMaxUpdateEntries) {
            refuse(QStringLiteral("a lista passa de %1 arquivos; o resto foi ignorado").arg(kMaxUpdateEntries));
            break;
        }
        // The length is taken before trimming, in UTF-16 units.
        if (line.size() > kMaxUpdateLineLength) {
            refuse(QStringLiteral("linha longa demais"));
            continue;
        }
        // The address takes whatever follows the third ';'.
        QList<QStringView> fields;
        qsizetype from = 0;
        for (int i = 0; i < 3; ++i) {
            const qsizetype semi = line.indexOf(QLatin1Char(';'), from);
            if (semi < 0)
                break;
            fields << line.sliced(from, semi - from).trimmed();
            from = semi + 1;
        }
        // "A;1.0;fw" has two ';' and gives two fields, so it is refused.
        if (fields.size() < 3) {
            refuse(QStringLiteral("esperados 4 campos separados por ';' (Nome;Versão;Pasta de Destino;URL)"));
            continue;
        }
        UpdateEntry e;
        e.line = lineNumber;
        e.name = fields[0].toString();
        e.version = fields[1].toString();
        e.url = line.sliced(from).trimmed().toString();
        if (e.name.isEmpty() || e.name.size() > kMaxName || hasControl(e.name)) {
            refuse(QStringLiteral("nome vazio ou inválido"));
            continue;
        }
        if (e.version.isEmpty() || e.version.size() > kMaxVersion || hasControl(e.version)) {
            refuse(QStringLiteral("versão vazia ou inválida"));
            continue;
        }
        const std::optional<QString> folder = safeDownloadFolder(fields[2]);
        if (!folder) {
            // The message quotes the field as written, before it was cleaned.
            refuse(QStringLiteral("a pasta de destino '%1' sai da pasta Downloads").arg(fields[2]));
            continue;
        }
        e.folder = *folder;
        const QUrl url(e.url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // The scheme is compared in lower case, so "HTTPS" is accepted. An address without a host
        // is refused.
        if (e.url.size() > kMaxUrl || !url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            refuse(QStringLiteral("endereço inválido (use http:// ou https://)"));
            continue;
        }
        e.fileName = downloadFileName(url);
        if (e.fileName.isEmpty()) {
            refuse(QStringLiteral("o endereço não termina com o nome de um arquivo"));
            continue;
        }
        list.entries.append(e);
    }
    return list;
}

VersionContext currentVersionContext()
{
    // firmwareNumber starts at 0, so firmware entries stay off until a concentrator's firmware is
    // set.
    return VersionContext{versionText(), QString(), 0};
}

UpdateKind updateKindOf(const UpdateEntry& e)
{
    // Both the name and the address must match; "QLN Console" with an address lacking "QLNConsole"
    // counts as Other.
    if ((contains(e.name, QLatin1String("QLN Console")) && contains(e.url, QLatin1String("QLNConsole")))
        || (contains(e.name, QLatin1String("MXR Manager")) && contains(e.url, QLatin1String("MxrManager"))))
        return UpdateKind::Console;
    if (contains(e.name, QLatin1String("Quillonex")) && contains(e.url, QLatin1String("Firmware")))
        return UpdateKind::Firmware;
    return UpdateKind::Other;
}

bool downloadEnabled(const UpdateEntry& e, const VersionContext& c)
{
    switch (updateKindOf(e)) {
    // Only a strictly greater version number enables it; an equal version does not.
    case UpdateKind::Console: return versionToNumber(c.consoleVersion) < versionToNumber(e.version);
    case UpdateKind::Firmware:
        return c.firmwareNumber != 0 && versionToNumber(c.firmwareText) < versionToNumber(e.version);
    case UpdateKind::Other: break;
    }
    return true;
}

int newerKindOf(const UpdateEntry& e, const VersionContext& c)
{
    switch (updateKindOf(e)) {
    case UpdateKind::Console: return downloadEnabled(e, c) ? 1 : 0;
    case UpdateKind::Firmware: return downloadEnabled(e, c) ? 2 : 0;
    case UpdateKind::Other: break;
    }
    return 0;
}

int newestConsoleUpdate(const QList<UpdateEntry>& entries, const VersionContext& c)
{
    int best = -1;
    std::uint32_t bestVersion = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (newerKindOf(entries[i], c) != 1)
            continue;
        const std::uint32_t v = versionToNumber(entries[i].version);
        // On equal versions the first entry wins. The best < 0 test lets a first match with number
        // 0 be taken.
        if (best < 0 || v > bestVersion) {
            best = static_cast<int>(i);
            bestVersion = v;
        }
    }
    return best;
}

} // namespace qln
