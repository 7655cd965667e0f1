#pragma once
// Configuration files written back to the concentrator: the configuration
// grid saved by the Files window, or the concentrator's own configuration
// dump. One line per nozzle slot; the lines of one logical address fill one
// of the 48 positions. The whole file is read and checked before anything
// is sent: a file with any fault is refused with the number of its line.

#include "session/requests.h"

#include <QByteArrayView>
#include <QString>

namespace qln {

struct ConfigFile {
    ImportConfiguration positions;
    int lines = 0;     // data lines taken
    int used = 0;      // positions the file fills
    int errorLine = 0; // 1-based line of the first fault, 0 when none
    QString errorText; // what is wrong with it
    bool ok() const { return errorLine == 0 && errorText.isEmpty(); }
};

// Reads a whole file (Windows-1252 bytes).
ConfigFile parseConfigFile(QByteArrayView bytes);

// Position index 0..47 of a board (1..3), connector ('A'..'D') and logical
// address (1..4); -1 when out of range.
int positionIndexOf(int icom, char connector, int address);

// The refusal of a file for the operator: the box's text and the line.
QString configFileErrorText(const ConfigFile& f);

} // namespace qln
