#pragma once
// The console's working folders: "_QLN Files" with its logs, downloads and
// library folders and the library file. They live in the user's data folder
// (an installed program's own folder is not writable) and are made at start
// when missing. Folder texts end with '/'.

#include <QString>
#include <QStringList>

namespace qln {

struct AppFiles {
    QString appFolder;       // folder of the program file, no trailing '/'
    QString dataFolder;      // <data root>/_QLN Files/
    QString logsFolder;      // dataFolder + "Logs/"
    QString downloadsFolder; // dataFolder + "Downloads/"
    QString libraryFolder;   // dataFolder + "Biblioteca/"
    QString userFolder;      // libraryFolder + "Usuário/"
    QString settingsFile;    // always empty: no setting survives a run
    QString certificateFile; // certificate found by the automatic search, else empty
    QString deviceLogFolder; // logsFolder + device key + "/", or empty
    QString libraryIni;      // libraryFolder + "Library.ini"
};

// The folder texts for a data root (the user's data folder when empty).
AppFiles makeAppFiles(const QString& appFolder, const QString& dataRoot = QString());

// The console's own folders where a certificate is looked for, in order: the
// program, data, library and user folders.
QStringList certificateFolders(const AppFiles& files);

// Makes the folders and an empty "Library.ini" where they are missing.
// Returns false, with the path that could not be made, when one failed.
bool createAppFiles(const AppFiles& files, QString* failedPath = nullptr);

// Makes the connected device's folder, one level under the logs folder, and
// returns it; empty when the key is not a plain name or the folder cannot be
// made.
QString makeDeviceLogFolder(const AppFiles& files, const QString& deviceKey);

} // namespace qln
