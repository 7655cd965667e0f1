#pragma once
// The six kinds of record file the concentrator streams, with what the Files
// window and the CSV files need to know of each: the letter and code of the
// request, the grid's headings and widths, the name suffix of a saved file.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qln {

namespace kind {
constexpr char kConfiguration = 'C';
constexpr char kFuellings = 'A';
constexpr char kEvents = 'E';
constexpr char kIdentifiers = 'I';
constexpr char kNozzleCodes = 'B';
constexpr char kDetailedEvents = 'D';
} // namespace kind

struct RecordKindInfo {
    char letter;
    int code;            // sent after 0x1F
    bool countAllowed;   // the request may ask for the newest N records
    bool hasHeading;     // the file may begin with a heading line
    const char* cliName; // --export NAME
    QString tabTitle;
    QString fileSuffix; // of the default name of a saved file
    QStringList headings;
    std::vector<int> widths;
};

// The kinds in the order of the Files window's tabs.
const std::array<RecordKindInfo, 6>& recordKinds();
// The kind of a letter, or nullptr.
const RecordKindInfo* recordKind(char letter);
// The kind of an --export name, or nullptr.
const RecordKindInfo* recordKindByName(const QString& cliName);
// Position of a kind in recordKinds() (0..5), or -1.
int recordKindIndex(char letter);

} // namespace qln
