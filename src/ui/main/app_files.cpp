/*
 * Builds the console's folder texts from a program folder and a data root, makes those folders and
 * the library file on disk, and gives a connected device its own log folder. makeAppFiles only
 * computes strings and touches nothing on disk. createAppFiles and makeDeviceLogFolder then work
 * from its result, and they rely on every folder text it produced ending in '/'.
 */
#include "ui/main/app_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qln {

namespace {

// Adds one '/' only when it is missing, so that names appended later join correctly; "C:/data"
// becomes "C:/data/", and "C:/data/" stays as it is.
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

AppFiles makeAppFiles(const QString& appFolder, const QString& dataRoot)
{
    AppFiles f;
    f.appFolder = appFolder;
    // Strips every trailing '/' but keeps a lone "/", so that a root folder is still a path:
    // "/opt/qln//" becomes "/opt/qln", and "/" stays "/".
    while (f.appFolder.size() > 1 && f.appFolder.endsWith(QLatin1Char('/')))
        f.appFolder.chop(1);
    // An empty data root falls back to the platform's writable application data location.
    const QString root =
        dataRoot.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataRoot;
    f.dataFolder = withSlash(root) + QStringLiteral("_QLN Files/");
    f.logsFolder = f.dataFolder + QStringLiteral("Logs/");
    f.downloadsFolder = f.dataFolder + QStringLiteral("Downloads/");
    f.libraryFolder = f.dataFolder + QStringLiteral("Biblioteca/");
    f.userFolder = f.libraryFolder + QStringLiteral("Usuário/");
    f.libraryIni = f.libraryFolder + QStringLiteral("Library.ini");
    return f;
}

QStringList certificateFolders(const AppFiles& files)
{
    return {files.appFolder, files.dataFolder, files.libraryFolder, files.userFolder};
}

bool createAppFiles(const AppFiles& files, QString* failedPath)
{
    // Only the deepest folders are listed, because mkpath also makes their parents (the data and
    // library folders) on the way; the first failure stops the loop and is the one reported.
    for (const QString& folder : {files.logsFolder, files.downloadsFolder, files.userFolder}) {
        if (!QDir().mkpath(folder)) {
            if (failedPath)
                *failedPath = folder;
            return false;
        }
    }
    // An existing library file is left untouched; opening it WriteOnly creates it empty, and the
    // QFile closes it when it leaves scope.
    if (!QFileInfo::exists(files.libraryIni)) {
        QFile ini(files.libraryIni);
        if (!ini.open(QIODevice::WriteOnly)) {
            if (failedPath)
                *failedPath = files.libraryIni;
            return false;
        }
    }
    return true;
}

QString makeDeviceLogFolder(const AppFiles& files, const QString& deviceKey)
{
    // The key names a folder: only a plain name, never a path.
    if (deviceKey.isEmpty() || deviceKey.contains(QLatin1Char('/')) || deviceKey.contains(QLatin1Char('\\'))
        || deviceKey == QLatin1String(".") || deviceKey == QLatin1String(".."))
        return {};
    // The logs folder must already exist, since createAppFiles makes it; only the single level
    // below it is made here.
    QDir logs(files.logsFolder);
    if (files.logsFolder.isEmpty() || !logs.exists())
        return {};
    // An existing entry of that name is reused; mkdir runs only when there is none.
    if (!logs.exists(deviceKey) && !logs.mkdir(deviceKey))
        return {};
    // A plain file with the key's name passes the exists check above, so the entry is checked to
    // be a folder before its path is returned.
    if (!QFileInfo(logs.filePath(deviceKey)).isDir())
        return {};
    return files.logsFolder + deviceKey + QLatin1Char('/');
}

} // namespace qln
