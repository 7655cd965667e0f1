#pragma once
// Identifier and configuration files come back from a technician's computer,
// often saved again by a spreadsheet: in Windows-1252 as the console writes
// them, or in UTF-8 (with a byte order mark or without). A file is UTF-8
// when it starts with the mark, or when it holds bytes above 127 and all of
// them form valid UTF-8; it is then converted to Windows-1252, and a
// character that Windows-1252 cannot carry refuses the file by its line.
// Any other file is taken as Windows-1252 as it stands.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qln {

struct ImportText {
    QByteArray wire;   // the file's bytes in Windows-1252
    bool utf8 = false; // the file was UTF-8 and was converted
    int badLine = 0;   // 1-based line of a character Windows-1252 lacks; 0 when none
    QString badReason; // what the line holds
    bool ok() const { return badLine == 0; }
};

ImportText importText(QByteArrayView bytes);

} // namespace qln
