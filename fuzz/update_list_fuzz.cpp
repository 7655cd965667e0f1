// The update list, read from any bytes a server may send: every entry it
// keeps has a name, a version, an http(s) address that names a plain file,
// and a destination folder that stays inside the Downloads folder; the list
// never grows past its limit. The HTML 404 page check reads the same bytes.

#include "fuzz_support.h"

#include "firmware/download_texts.h"
#include "firmware/update_list.h"

#include <QByteArrayView>
#include <QUrl>

using namespace qln;
using qln::fuzz::keep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 200000)
        return 0;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    keep(isNotFoundPage(bytes));

    const UpdateList list = parseUpdateList(bytes);
    QLN_FUZZ_CHECK(list.entries.size() <= kMaxUpdateEntries);
    const VersionContext context{QStringLiteral("1.8.00"), QStringLiteral("08.08"), 808};
    int lastLine = 0;
    for (const UpdateEntry& e : list.entries) {
        QLN_FUZZ_CHECK(e.line > lastLine);
        lastLine = e.line;
        QLN_FUZZ_CHECK(!e.name.isEmpty() && !e.version.isEmpty() && !e.fileName.isEmpty());
        QLN_FUZZ_CHECK(!e.fileName.contains(QLatin1Char('/')) && !e.fileName.contains(QLatin1Char('\\')));
        QLN_FUZZ_CHECK(e.fileName != QLatin1String("..") && e.fileName != QLatin1String("."));
        // The folder is already in its safe form, and stays inside.
        const std::optional<QString> folder = safeDownloadFolder(e.folder);
        QLN_FUZZ_CHECK(folder && *folder == e.folder);
        QLN_FUZZ_CHECK(!e.folder.startsWith(QLatin1Char('/')) && !e.folder.contains(QLatin1Char(':')));
        for (const QString& segment : e.folder.split(QLatin1Char('/')))
            QLN_FUZZ_CHECK(segment != QLatin1String("..") && segment != QLatin1String("."));
        const QUrl url(e.url);
        QLN_FUZZ_CHECK(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        QLN_FUZZ_CHECK(downloadFileName(url) == e.fileName);
        const int newer = newerKindOf(e, context);
        QLN_FUZZ_CHECK(newer >= 0 && newer <= 2);
        QLN_FUZZ_CHECK(newer == 0 || downloadEnabled(e, context));
    }
    const int newest = newestConsoleUpdate(list.entries, context);
    QLN_FUZZ_CHECK(newest < static_cast<int>(list.entries.size()));
    for (const UpdateListProblem& p : list.problems)
        QLN_FUZZ_CHECK(p.line > 0 && !p.reason.isEmpty());
    return 0;
}
