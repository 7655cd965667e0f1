// The update list: what a line must hold to be offered, where its file may
// go, the rules by version, and the row search of the update message.

#include "firmware/update_list.h"
#include "firmware/update_list_model.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace qln;

TEST(UpdateList, LinesAcceptedOrRefused)
{
    // Accepted folders are normalised: backslashes become slashes, "./", doubled and trailing
    // separators are dropped, and spaces around separators are trimmed. The file name is the
    // address's last segment decoded, so "f%20b.zip" gives "f b.zip", while the ";" inside the
    // query stays part of the address.
    const struct {
        const char* line;
        bool accepted;
        const char* folder;
        const char* fileName;
    } cases[] = {
        {"QLN Console;1.9.00;Console;http://127.0.0.1/a/QLNConsole-1.9.00.tar.gz", true, "Console",
         "QLNConsole-1.9.00.tar.gz"},
        {"  Manual ; 1.0 ; Manuais ; https://127.0.0.1/m.pdf  ", true, "Manuais", "m.pdf"},
        {"Ferramenta;2.0;;http://127.0.0.1/t.zip", true, "", "t.zip"},
        {"Firmware;08.10;Firmware\\Quillonex;http://127.0.0.1/f.hex", true, "Firmware/Quillonex", "f.hex"},
        {"Firmware;08.10;./a//b/;http://127.0.0.1/f.hex", true, "a/b", "f.hex"},
        {"Firmware;08.10;Ferramentas \\ Rede \\;http://127.0.0.1/f.hex", true, "Ferramentas/Rede", "f.hex"},
        {"Com ponto e vírgula;1.0;x;http://127.0.0.1/get/f%20b.zip?a=1;b=2", true, "x", "f b.zip"},
        // The destination stays inside the Downloads folder.
        {"Fora;1.0;../x;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;a/../../x;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;a\\..\\b;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;a/ .. /b;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;/etc;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;C:\\Temp;http://127.0.0.1/f", false, "", ""},
        {"Fora;1.0;\\\\servidor\\pasta;http://127.0.0.1/f", false, "", ""},
        // The address names an http(s) file.
        {"Sem arquivo;1.0;x;http://127.0.0.1/pasta/", false, "", ""},
        {"Ponto ponto;1.0;x;http://127.0.0.1/a/%2E%2E", false, "", ""},
        {"Barra;1.0;x;http://127.0.0.1/a%2Fb", false, "", ""},
        {"FTP;1.0;x;ftp://127.0.0.1/f.zip", false, "", ""},
        {"Local;1.0;x;file:///etc/passwd", false, "", ""},
        {"Sem host;1.0;x;http:///f.zip", false, "", ""},
        // Every field is there.
        {"Três campos;1.0;http://127.0.0.1/f.zip", false, "", ""},
        {";1.0;x;http://127.0.0.1/f.zip", false, "", ""},
        {"Sem versão;;x;http://127.0.0.1/f.zip", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const UpdateList list = parseUpdateList(QByteArray(c.line));
        // ASSERT ends the case before entries or problems are indexed when a count is wrong.
        ASSERT_EQ(list.entries.size(), c.accepted ? 1 : 0);
        ASSERT_EQ(list.problems.size(), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(list.problems[0].line, 1);
            EXPECT_FALSE(list.problems[0].reason.isEmpty());
            continue;
        }
        EXPECT_EQ(list.entries[0].folder, QString::fromUtf8(c.folder));
        EXPECT_EQ(list.entries[0].fileName, QString::fromUtf8(c.fileName));
    }
}

TEST(UpdateList, CommentsBlankLinesEncodingsAndLineNumbers)
{
    // Windows-1252 by default: "Versão" is one byte for "ã".
    const QByteArray latin = "# Nome;Vers\xE3o;Pasta de Destino;URL\r\n"
                             "\r\n"
                             "   # indented comment\r\n"
                             "Atualiza\xE7\xE3o;1.0;A;http://127.0.0.1/a.zip\r\n"
                             "Ruim;1.0;..;http://127.0.0.1/b.zip\r\n"
                             "B;2.0;B;http://127.0.0.1/b.zip"; // no line end on the last line
    // Lines are counted with comments and blank lines included: 1 a comment, 2 blank, 3 an
    // indented comment, 4 the first entry, 5 the ".." folder refused, and 6 the last entry without
    // a line end.
    const UpdateList list = parseUpdateList(latin);
    ASSERT_EQ(list.entries.size(), 2);
    EXPECT_EQ(list.entries[0].name, QStringLiteral("Atualização"));
    EXPECT_EQ(list.entries[0].line, 4);
    EXPECT_EQ(list.entries[1].line, 6);
    ASSERT_EQ(list.problems.size(), 1);
    EXPECT_EQ(list.problems[0].line, 5);
    EXPECT_TRUE(list.problems[0].text().startsWith(QStringLiteral("Linha 5: ")));

    // UTF-8 when it says so with a byte-order mark.
    const UpdateList utf8 =
        parseUpdateList(QByteArray("\xEF\xBB\xBF") + "Atualização;1.0;Ação;http://127.0.0.1/a.zip\n");
    ASSERT_EQ(utf8.entries.size(), 1);
    EXPECT_EQ(utf8.entries[0].name, QStringLiteral("Atualização"));
    EXPECT_EQ(utf8.entries[0].folder, QStringLiteral("Ação"));

    // A list that never ends stops at its limit, and says so.
    QByteArray huge;
    // kMaxUpdateEntries + 50 lines: entries stop at the limit, and the excess is reported as a
    // single problem, not fifty.
    for (int i = 0; i < kMaxUpdateEntries + 50; ++i)
        huge += "F;1.0;x;http://127.0.0.1/f" + QByteArray::number(i) + ".zip\n";
    const UpdateList capped = parseUpdateList(huge);
    EXPECT_EQ(capped.entries.size(), kMaxUpdateEntries);
    EXPECT_EQ(capped.problems.size(), 1);
}

TEST(UpdateList, DownloadRulesByVersion)
{
    const QString console = QStringLiteral("1.8.00");
    // newer is 1 for a newer console row, 2 for newer firmware and 0 otherwise, compared against
    // console 1.8.00.
    const struct {
        const char* name;
        const char* url;
        const char* version;
        const char* firmwareText; // the concentrator's, "" with none connected
        int firmwareNumber;
        bool enabled;
        int newer;
    } cases[] = {
        {"QLN Console", "http://h/QLNConsole-1.9.00.zip", "1.9.00", "", 0, true, 1},
        {"QLN Console", "http://h/QLNConsole-1.8.01.zip", "1.8.01", "", 0, true, 1},
        {"QLN Console", "http://h/QLNConsole-1.8.00.zip", "1.8.00", "", 0, false, 0},
        {"QLN Console", "http://h/QLNConsole-1.7.20.zip", "1.7.20", "", 0, false, 0},
        {"QLN Console", "http://h/QLNConsole-1.8.00b.zip", "1.8.00b", "", 0, true, 1},
        {"QLN Console", "http://h/QLNConsole-1.8.00a.zip", "1.8.00a", "", 0, false, 0},
        {"qln console", "http://h/qlnconsole.zip", "2.0", "", 0, true, 1},
        {"MXR Manager", "http://h/MxrManager.zip", "1.7.00", "", 0, false, 0},
        {"MXR Manager", "http://h/MxrManager.zip", "1.9.00", "", 0, true, 1},
        {"QLN Console", "http://h/outro.zip", "1.0.00", "", 0, true, 0},        // not the console's address
        {"Quillonex", "http://h/Firmware-08.10.hex", "08.10", "", 0, false, 0}, // nothing connected
        {"Quillonex", "http://h/Firmware-08.10.hex", "08.10", "08.08", 808, true, 2},
        {"Quillonex", "http://h/Firmware-08.10.hex", "8.10", "08.08", 808, true, 2},
        {"Quillonex", "http://h/Firmware-08.08.hex", "08.08", "08.08", 808, false, 0},
        {"Quillonex", "http://h/Firmware-06.02.hex", "06.02", "08.08", 808, false, 0},
        {"Quillonex", "http://h/outro.hex", "01.00", "08.08", 808, true, 0}, // not a firmware address
        {"Manual", "http://h/Manual.pdf", "0.1", "", 0, true, 0},
    };
    // Traced from the table: 1.8.01 is newer than 1.8.00, and equal or older is disabled. 1.8.00b
    // counts as newer but 1.8.00a does not, and the console name matches in any case. A
    // console-named row whose address is not the console's is enabled with 0, and firmware rows
    // are disabled with nothing connected. "8.10" and "08.10" both beat 08.08, and rows such as
    // the manual are always enabled.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version + " on " + c.firmwareText);
        UpdateEntry e;
        e.name = QString::fromUtf8(c.name);
        e.url = QString::fromUtf8(c.url);
        e.version = QString::fromUtf8(c.version);
        // The context is the console version, the concentrator's firmware text and its number;
        // empty text and 0 stand for no concentrator.
        const VersionContext context{console, QString::fromUtf8(c.firmwareText), c.firmwareNumber};
        EXPECT_EQ(downloadEnabled(e, context), c.enabled);
        EXPECT_EQ(newerKindOf(e, context), c.newer);
    }
}

TEST(UpdateList, FindRowAndTheNewestConsole)
{
    const UpdateList list = parseUpdateList("Manual;1.0;Docs;http://127.0.0.1/Manual.pdf\n"
                                            "QLN Console;1.8.05;Console;http://127.0.0.1/QLNConsole-1.8.05.zip\n"
                                            "QLN Console;1.9.00;Console;http://127.0.0.1/QLNConsole-1.9.00.zip\n"
                                            "QLN Console;1.7.00;Console;http://127.0.0.1/QLNConsole-1.7.00.zip\n");
    // The search returns the first matching row in list order and ignores case. "qlnconsole" gives
    // row 1 although rows 2 and 3 also match. Empty text and columns outside 0 to 3 give -1.
    UpdateListModel model;
    model.setEntries(list.entries);
    const struct {
        int column;
        const char* text;
        int row;
    } cases[] = {
        {UpdateListModel::AddressColumn, "qlnconsole", 1},
        {UpdateListModel::NameColumn, "MANUAL", 0},
        {UpdateListModel::VersionColumn, "1.9", 2},
        {UpdateListModel::FolderColumn, "nada", -1},
        {UpdateListModel::AddressColumn, "", -1},
        {4, "Manual", -1},
        {-1, "Manual", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
        EXPECT_EQ(model.findUpdateRow(c.column, QString::fromUtf8(c.text)), c.row);
    }

    // The update message fetches the newest console, wherever it stands.
    EXPECT_EQ(newestConsoleUpdate(list.entries, {QStringLiteral("1.8.00"), {}, 0}), 2);
    EXPECT_EQ(newestConsoleUpdate(list.entries, {QStringLiteral("1.9.00"), {}, 0}), -1);
}
