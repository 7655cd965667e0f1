#pragma once
// The update list: the files that can be fetched over HTTP (the console
// itself, concentrator firmware, other tools) with their versions. It is a
// text file, one file per line:
//
//     Nome;Versão;Pasta de Destino;URL
//
// Lines whose first non-blank character is '#' and blank lines are skipped.
// The text is Windows-1252 (UTF-8 when it starts with a byte-order mark).
// The destination folder is relative to the Downloads working folder and
// must stay inside it; the file takes the last segment of the address as its
// name. A line that breaks a rule is left out and reported; the others stay.
//
// Also here: which entries may be downloaded against the console's own
// version and the connected concentrator's firmware, and which one is a
// newer console.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace qln {

struct UpdateEntry {
    QString name;
    QString version;
    QString folder;   // relative to the Downloads folder, '/' separated, "" for the folder itself
    QString url;      // as written in the list
    QString fileName; // last segment of the address
    int line = 0;     // 1-based line of the list
};

struct UpdateListProblem {
    int line = 0;
    QString reason;
    QString text() const;
};

struct UpdateList {
    QList<UpdateEntry> entries;
    QList<UpdateListProblem> problems;
};

constexpr int kMaxUpdateEntries = 1000;
constexpr int kMaxUpdateLineLength = 4096;

UpdateList parseUpdateList(QByteArrayView bytes);

// The destination folder of a list line, made safe: '\' read as '/', the
// spaces around each name trimmed, empty and "." segments dropped. Nothing when it would leave the Downloads folder
// (absolute paths, drive letters, "..") or holds control characters or ':'.
std::optional<QString> safeDownloadFolder(QStringView folder);
// The file name an address gives a download (its last path segment); empty
// when there is none or it is not a plain file name.
QString downloadFileName(const QUrl& url);

// What the running console and the connected concentrator are.
struct VersionContext {
    QString consoleVersion; // "1.8.00"
    QString firmwareText;   // the concentrator's firmware as the information window shows it ("08.08")
    int firmwareNumber = 0; // 0 while no concentrator reported one
};
VersionContext currentVersionContext();

enum class UpdateKind { Other, Console, Firmware };
// A console entry names "QLN Console" (or the older "MXR Manager") and its
// address "QLNConsole" (or "MxrManager"); a firmware entry names "Quillonex"
// and its address "Firmware". Compared without regard to case.
UpdateKind updateKindOf(const UpdateEntry& entry);
// Whether "Iniciar Download" may fetch the entry: a console only when it is
// newer than this one, firmware only when it is newer than the concentrator's
// (and one is connected), anything else always.
bool downloadEnabled(const UpdateEntry& entry, const VersionContext& context);
// 1 when the entry is a newer console, 2 newer concentrator firmware, else 0.
int newerKindOf(const UpdateEntry& entry, const VersionContext& context);
// The newest console entry newer than the running console, or -1.
int newestConsoleUpdate(const QList<UpdateEntry>& entries, const VersionContext& context);

} // namespace qln
