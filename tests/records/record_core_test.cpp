// The record-file line reader, the fuelling store and its filters, the
// summary, the CSV files and the grid model, without a device.
#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/file_fuellings.h"
#include "records/fuelling_record.h"
#include "records/fuelling_summary.h"
#include "records/live_columns.h"
#include "records/live_fuelling_csv.h"
#include "records/live_fuellings.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"
#include "records/record_table_model.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

using namespace qln;

namespace {

// The fuelling file's heading, 19 fields each ending in ';', in the wire encoding so the accented
// letters arrive as the device sends them.
const QByteArray kFuellingHeading =
    toWire(QStringLiteral("Registro;Bico;Comb;Tanq;Total;Volume;Preço;Tempo;Data;Hora;Enc Inicial;Enc Final;"
                          "ID Frentista;ID Cliente;Odômetro;Auth/Info 1;Res./Info 2;Brand/Info 3;Nível;\r\n"));

// A fuelling line of 19 fields, each followed by ';'.
QByteArray fuellingLine(int record, const char* nozzle, const char* date, const char* total = "0045,67",
                        const char* volume = "007,500")
{
    // The record number is zero-padded to six digits, so 17 becomes 000017. The nozzle is copied
    // as given, so "7" and "07" give different lines. Every field except the nozzle, date, total
    // and volume is fixed.
    return QByteArray::number(record).rightJustified(6, '0') + ';' + nozzle + ";01;01;" + total + ';' + volume
           + ";6,090;0035;" + date
           + ";14:05;00012345,00;00012352,50;04A1B2C3D4E5F601;0000000000000000;00012345;"
             "AUTH1;RES02;BRD03;7;\r\n";
}

// Reads one record kind as the application does. The parser fills a grid sized from the kind's
// headings, reports each stored line through the callback, and sets done and longWait in transfer.
struct Reader {
    RecordTable table;
    RecordLineParser parser;
    RecordTransfer transfer;
    FuellingStore store;

    explicit Reader(char kind)
    {
        const RecordKindInfo* k = recordKind(kind);
        table = RecordTable(k->headings, static_cast<int>(k->headings.size()));
        // Only fuelling lines ('A') reach the store; other kinds fill just the grid.
        parser.setLineStored([this](char kd, const RecordTable& t, int row) {
            if (kd == 'A')
                store.append(t, row);
        });
        parser.begin(kind, &table);
    }
    // Feeds the bytes in pieces of `piece` bytes (0: at once).
    void feed(const QByteArray& bytes, int piece = 0)
    {
        if (piece <= 0) {
            parser.parse(bytes, transfer);
            return;
        }
        // Each step sends at most piece bytes and the last step sends what is left, so ten bytes
        // in pieces of 3 go as 3, 3, 3 and 1.
        for (qsizetype i = 0; i < bytes.size(); i += piece)
            parser.parse(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(piece, bytes.size() - i)), transfer);
    }
    QString cell(int row, int column) const { return table.text(row, column); }
};

} // namespace

TEST(RecordLineParser, ZeroRecordsHeadingThenEndOfFile)
{
    Reader r('A');
    // A heading with no records still ends the transfer, and the heading alone sets longWait.
    r.feed(kFuellingHeading + "#EndOfFile\r\n");
    EXPECT_TRUE(r.transfer.done);
    EXPECT_TRUE(r.transfer.longWait) << "a heading lengthens the wait for the data";
    EXPECT_EQ(r.table.rowCount(), 0);
    EXPECT_EQ(r.parser.rows(), 0);
    EXPECT_EQ(r.store.size(), 0);
}

TEST(RecordLineParser, NineteenFieldFuellingFillsTheGridAndTheStoreKeepsThemAll)
{
    Reader r('A');
    r.feed(kFuellingHeading + fuellingLine(17, "07", "03/05/24") + "#EndOfFile\r\n");
    ASSERT_EQ(r.table.rowCount(), 1);
    // The grid has 20 columns for the 19 fields of a fuelling line.
    EXPECT_EQ(r.table.columnCount(), 20);
    EXPECT_EQ(r.cell(0, 0), QStringLiteral("000017"));
    EXPECT_EQ(r.cell(0, 15), QStringLiteral("AUTH1"));
    EXPECT_EQ(r.cell(0, 18), QStringLiteral("7"));
    ASSERT_EQ(r.store.size(), 1);
    // The store keeps each line's raw fields, read by named index, including the information
    // fields and the level at the end of the line.
    EXPECT_EQ(r.store.at(0).field(FileFuelling::kNozzle), QByteArrayView("07"));
    EXPECT_EQ(r.store.at(0).field(FileFuelling::kInfo1), QByteArrayView("AUTH1"));
    EXPECT_EQ(r.store.at(0).field(FileFuelling::kInfo2), QByteArrayView("RES02"));
    EXPECT_EQ(r.store.at(0).field(FileFuelling::kInfo3), QByteArrayView("BRD03"));
    EXPECT_EQ(r.store.at(0).field(FileFuelling::kLevel), QByteArrayView("7"));
}

TEST(RecordLineParser, AnyReadBoundariesGiveTheSameRows)
{
    // Forty lines whose nozzles alternate between 12 and 01, so a split that shifts a field would
    // show.
    QByteArray file = kFuellingHeading;
    for (int i = 0; i < 40; ++i)
        file += fuellingLine(i, i % 2 ? "01" : "12", "01/02/24");
    file += "#EndOfFile\r\n";
    Reader whole('A');
    whole.feed(file);
    ASSERT_EQ(whole.table.rowCount(), 40);
    // Piece sizes run from one byte up to more than the whole file, and every cut must give the
    // same rows and set done. Rows 0, 17 and 39 are compared across the 19 data columns.
    for (int piece : {1, 2, 3, 7, 64, 5000}) {
        Reader cut('A');
        cut.feed(file, piece);
        ASSERT_TRUE(cut.transfer.done) << piece;
        ASSERT_EQ(cut.table.rowCount(), 40) << piece;
        for (int row : {0, 17, 39})
            for (int c = 0; c < 19; ++c)
                ASSERT_EQ(cut.cell(row, c), whole.cell(row, c)) << piece << " " << row << " " << c;
    }
}

TEST(RecordLineParser, KindsTheirHeadingsAndLastFields)
{
    struct Case {
        char kind;
        QByteArray bytes;
        int rows;
        int column;
        QString text; // row 0, column
        bool longWait;
    };
    // Each case gives the row count, one cell of row 0 to check and the expected longWait.
    // longWait is set only where the bytes begin with a heading.
    const std::vector<Case> cases = {
        // Nozzle codes have no heading, and the last field has no ';'.
        {'B', "05;1;A;1A\r\n06;1;A;1B\r\n#EndOfFile\r\n", 2, 3, QStringLiteral("1A"), false},
        // A configuration heading begins "DD"; a saved grid's line has an empty first field.
        {'C', "DD/MM/AA HH:MM;Nozzle;Protocol;\r\n;05;01;1;A1;\r\n#EndOfFile\r\n", 1, 1, QStringLiteral("05"), true},
        // Events that begin with a digit have no heading.
        {'E', "000001;01;01/02/24;10:00:00;MXR C;;\r\n#EndOfFile\r\n", 1, 4, QStringLiteral("MXR C"), false},
        // Only fields followed by ';' reach an event grid.
        {'E', "000001;01;01/02/24;10:00:00;logged;tail\r\n", 1, 5, QString(), false},
        // Identifiers: the heading's first field is a word.
        {'I', toWire(QStringLiteral("Posição;ID Cartão;\r\n000003;04A1B2C3D4E5F601;27;\r\n")), 1, 1,
         QStringLiteral("04A1B2C3D4E5F601"), true},
        // Control characters, blank lines and what follows the end line carry nothing.
        {'B',
         "\x01"
         "05;1;\tA;1A\r\n\r\n\r\n#EndOfFile\r\n07;1;A;1C\r\n",
         1, 2, QStringLiteral("A"), false},
    };
    for (const Case& c : cases) {
        Reader r(c.kind);
        r.feed(c.bytes);
        EXPECT_EQ(r.table.rowCount(), c.rows) << c.bytes.toStdString();
        EXPECT_EQ(r.cell(0, c.column), c.text) << c.bytes.toStdString();
        EXPECT_EQ(r.transfer.longWait, c.longWait) << c.bytes.toStdString();
    }
}

TEST(RecordLineParser, OverlongFieldIsCutAndTheReadingGoesOn)
{
    Reader r('E');
    // Far longer than kMaxFieldChars, and fed in 997-byte pieces so the field spans many parse
    // calls.
    const QByteArray huge(12000, 'x');
    r.feed("000001;01;01/02/24;10:00:00;" + huge + ";info;\r\n000002;01;01/02/24;10:00:01;MXR C;;\r\n", 997);
    r.feed("#EndOfFile\r\n");
    EXPECT_TRUE(r.transfer.done);
    ASSERT_EQ(r.table.rowCount(), 2) << "the record after the long field is not lost";
    // The cell keeps exactly kMaxFieldChars characters, the next field lands in its own column,
    // and the cut is counted once.
    EXPECT_EQ(r.table.cell(0, 4).size(), RecordLineParser::kMaxFieldChars);
    EXPECT_EQ(r.cell(0, 5), QStringLiteral("info"));
    EXPECT_EQ(r.cell(1, 4), QStringLiteral("MXR C"));
    EXPECT_EQ(r.parser.cutFields(), 1);
}

TEST(RecordLineParser, FirstLineWiderThanTheGridWidensIt)
{
    Reader r('B');
    // The first line has four fields ended by ';' and a last one without, six in all; the second
    // line has eight.
    r.feed("05;1;A;1A;extra;more\r\n06;1;A;1B;x;y;z;w\r\n");
    EXPECT_EQ(r.table.columnCount(), 6) << "four fields and a ';' after each, then the last one";
    EXPECT_EQ(r.cell(0, 4), QStringLiteral("extra"));
    EXPECT_EQ(r.cell(0, 5), QStringLiteral("more"));
    EXPECT_EQ(r.cell(1, 5), QStringLiteral("y")) << "later lines keep what fits";
    // The second line is cut to the six columns the first line set and does not widen the grid
    // again.
    EXPECT_EQ(r.table.cellsIn(1), 6);
}

// ------------------------------------------------------------ filters

TEST(FuellingFilters, KeepWhatTheirFieldHolds)
{
    // Nozzles "07", "7" and "12", on two dates: two fuellings on 03/05/24 and one on 04/05/24.
    Reader r('A');
    r.feed(kFuellingHeading + fuellingLine(1, "07", "03/05/24") + fuellingLine(2, "7", "03/05/24")
           + fuellingLine(3, "12", "04/05/24") + "#EndOfFile\r\n");
    ASSERT_EQ(r.store.size(), 3);
    struct Case {
        FuellingFilter by;
        QString text;
        std::vector<int> kept;
        FuellingStore::FilterError error;
    };
    // A nozzle filter must be a number, yet it matches the text exactly, so "07" and "7" find
    // different rows. A date with a four-digit year matches the file's two-digit year. Every line
    // carries the same attendant and a zero customer, so the attendant matches all three rows and
    // the customer none. Empty text is an error of its own.
    const std::vector<Case> cases = {
        {FuellingFilter::Nozzle, QStringLiteral("07"), {0}, FuellingStore::FilterError::None},
        {FuellingFilter::Nozzle, QStringLiteral("7"), {1}, FuellingStore::FilterError::None},
        {FuellingFilter::Nozzle, QStringLiteral("sete"), {}, FuellingStore::FilterError::NozzleNotNumber},
        {FuellingFilter::Nozzle, QString(), {}, FuellingStore::FilterError::EmptyText},
        {FuellingFilter::Date, QStringLiteral("03/05/2024"), {0, 1}, FuellingStore::FilterError::None},
        {FuellingFilter::Date, QStringLiteral("04/05/24"), {2}, FuellingStore::FilterError::None},
        {FuellingFilter::Attendant, QStringLiteral("04A1B2C3D4E5F601"), {0, 1, 2}, FuellingStore::FilterError::None},
        {FuellingFilter::Customer, QStringLiteral("04A1B2C3D4E5F601"), {}, FuellingStore::FilterError::None},
    };
    for (const Case& c : cases) {
        // filter() sets this for every case, None included.
        FuellingStore::FilterError error{};
        EXPECT_EQ(r.store.filter(c.by, c.text, &error), c.kept) << c.text.toStdString();
        EXPECT_EQ(error, c.error) << c.text.toStdString();
    }
    RecordTable shown(recordKind('A')->headings, 20);
    // fill() rebuilds the grid from the listed store rows only, here the one fuelling of 04/05/24.
    r.store.fill(shown, r.store.filter(FuellingFilter::Date, QStringLiteral("04/05/2024")));
    ASSERT_EQ(shown.rowCount(), 1);
    EXPECT_EQ(shown.text(0, 0), QStringLiteral("000003"));
    // A filtered grid, and the file saved from it, lose nothing.
    for (int c : {15, 16, 17, 18})
        EXPECT_EQ(shown.cell(0, c), r.table.cell(2, c)) << c;
    // fillAll puts every stored row back; comparing the CSV bytes checks all cells at once.
    r.store.fillAll(shown);
    EXPECT_EQ(csvBytes(shown), csvBytes(r.table)) << "\"Limpar Filtro\" gives the grid back as it was read";
}

TEST(FuellingSummary, SumsPerNozzleAndPerDay)
{
    Reader r('A');
    // Totals 10,00 and 20,50 on nozzle 02, and an unreadable "err" total on nozzle 01.
    r.feed(kFuellingHeading + fuellingLine(1, "02", "03/05/24", "0010,00", "002,000")
           + fuellingLine(2, "02", "04/05/24", "0020,50", "003,500")
           + fuellingLine(3, "01", "04/05/24", "err", "001,000") + "#EndOfFile\r\n");
    const FuellingSummary s = summarise(r.store);
    // The line with the unreadable total still counts as a fuelling, and it is counted once in
    // unreadable.
    EXPECT_EQ(s.fuellings, 3);
    EXPECT_EQ(s.unreadable, 1);
    ASSERT_EQ(s.perNozzle.size(), 2u);
    // Nozzles are sorted by key, so 01 comes first. Nozzle 02 sums 10,00 + 20,50 = 30.5 and 2,000
    // + 3,500 = 5.5.
    EXPECT_EQ(s.perNozzle[0].key, QStringLiteral("01"));
    EXPECT_EQ(s.perNozzle[1].fuellings, 2);
    EXPECT_DOUBLE_EQ(s.perNozzle[1].amount, 30.5);
    EXPECT_DOUBLE_EQ(s.perNozzle[1].volume, 5.5);
    ASSERT_EQ(s.perDay.size(), 2u);
    // Days come in date order. 04/05/24 sums 3,500 + 1,000 = 4.5, so the line with the unreadable
    // total still adds its volume.
    EXPECT_EQ(s.perDay[0].day, QDate(2024, 5, 3));
    EXPECT_DOUBLE_EQ(s.perDay[1].volume, 4.5);
}

// ------------------------------------------------------------ decimal text and live rows

TEST(DecimalText, FieldsAsTheLiveListShowsThem)
{
    // The Brazilian Portuguese locale gives the comma as the decimal separator.
    const QLocale comma(QLocale::Portuguese, QLocale::Brazil);
    struct Case {
        QByteArray field;
        int places;
        QString shown;
    };
    // With two places the last two digits go after the comma, so "001234" gives 0012,34. Ten
    // digits or an empty field give "err dec", a non-digit gives "err", and -1 places turn "1234"
    // into "01234".
    const std::vector<Case> cases = {
        {"000000", 2, QStringLiteral("0000,00")},     {"001234", 2, QStringLiteral("0012,34")},
        {"0012345678", 2, QStringLiteral("err dec")}, {"", 2, QStringLiteral("err dec")},
        {"00A1", 2, QStringLiteral("err")},           {"1234", -1, QStringLiteral("01234")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimalText(c.field, c.places, comma), c.shown) << c.field.toStdString();
}

TEST(LiveFuellings, KeepsTheNewestRowsAndCountsWhatLeft)
{
    LiveFuellings list;
    // Three rows at most: adding five keeps records 2, 3 and 4 and counts two as dropped, while
    // shown() counts all five added.
    list.setMaxRows(3);
    for (int i = 0; i < 5; ++i) {
        LiveFuelling f;
        f.record = QString::number(i);
        f.recordNumber = i;
        list.add(f);
    }
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows().front().record, QStringLiteral("2"));
    EXPECT_EQ(list.shown(), 5);
    EXPECT_EQ(list.dropped(), 2);
    // clear() empties the rows and the count of shown records, but lastRecordNumber stays 4.
    list.clear();
    EXPECT_EQ(list.shown(), 0);
    EXPECT_EQ(list.lastRecordNumber(), 4) << "the pointer check keeps the last record";
}

TEST(LiveFuellings, UnreadableIntegrityMarksTheRow)
{
    // An "A1" record: variant, record number, nozzle, four characters, total,
    // volume, price, decimals, duration, date, time, two, totalisers,
    // identifiers, odometer, then the integrity characters.
    QByteArray a1 = "1000123074444"
                    "00004567"
                    "00007500"
                    "006090"
                    "233"
                    "0035"
                    "030524"
                    "1405"
                    "00"
                    "0001234500"
                    "0001235250"
                    "04A1B2C3D4E5F601"
                    "0000000000000000"
                    "00012345";
    // 114 bytes before the two integrity characters that each case appends.
    ASSERT_EQ(a1.size(), 114);
    struct Case {
        QByteArray integrity;
        QString shown;
        bool error;
    };
    // Integrity "00" is sound and shown as 0. "03" is shown as 3 and marks an error, and
    // characters that are not digits are shown as they are and mark an error too.
    for (const Case& c : {Case{"03", QStringLiteral("3"), true}, Case{"00", QStringLiteral("0"), false},
                          Case{"x?", QStringLiteral("x?"), true}}) {
        const LiveFuelling f = decodeLiveFuelling(a1 + c.integrity, FuellingLayout::A1);
        EXPECT_EQ(liveCell(f, 0), c.shown);
        EXPECT_EQ(f.integrityError, c.error);
        // The date column reads "030524" as 03/05/24 whatever the integrity.
        EXPECT_EQ(liveCell(f, 8), QStringLiteral("03/05/24"));
    }
}

namespace {

// An "A2" record: as the "A1" one above, then the three information fields,
// the level and the integrity characters.
QByteArray a2Record(const QByteArray& attendant = "04A1B2C3D4E5F601", const QByteArray& number = "000123")
{
    // The A1 fields, then three five-character information fields, a one-character level and two
    // integrity characters: 114 + 5 + 5 + 5 + 1 + 2 = 132 bytes. The attendant and the record
    // number can be replaced to spoil a field.
    QByteArray r = "1" + number + "074444" + "00004567" + "00007500" + "006090" + "233" + "0035" + "030524" + "1405"
                   + "00" + "0001234500" + "0001235250" + attendant + "0000000000000000" + "00012345" + "AUTH1"
                   + "RES02" + "BRD03" + "7" + "00";
    return r;
}

} // namespace

TEST(LiveFuellings, HostileFieldBytesKeepTheColumnsAndMarkTheRecord)
{
    ASSERT_EQ(a2Record().size(), 132);
    struct Case {
        const char* what;
        QByteArray record;
        FuellingLayout layout;
        QString attendant; // as shown and written
        bool faulty;
    };
    // Every case keeps every field's width. In the attendant, ';' becomes ',', CR, LF and NUL are
    // dropped, and '"' becomes an apostrophe. Any such change marks the record faulty, and so does
    // a record number that is not digits or a record shorter than its layout. The Basic record is
    // 6 + 59 + 16 + 24 = 105 bytes, with the attendant after the first 65.
    const Case cases[] = {
        {"sound", a2Record(), FuellingLayout::A2, QStringLiteral("04A1B2C3D4E5F601"), false},
        {"separator", a2Record("04A1;2C3D4E5F601"), FuellingLayout::A2, QStringLiteral("04A1,2C3D4E5F601"), true},
        {"line feed and CR", a2Record("04A1\n2C3D4E5\rF60"), FuellingLayout::A2, QStringLiteral("04A12C3D4E5F60"),
         true},
        {"NUL and quote", a2Record(QByteArray("04A1\0002C3\"4E5F60", 16)), FuellingLayout::A2,
         QStringLiteral("04A12C3'4E5F60"), true},
        {"record number not digits", a2Record("04A1B2C3D4E5F601", "??????"), FuellingLayout::A2,
         QStringLiteral("04A1B2C3D4E5F601"), true},
        {"basic record number not digits", "??????" + QByteArray(59, '0') + "04A1B2C3D4E5F601" + QByteArray(24, '0'),
         FuellingLayout::Basic, QStringLiteral("04A1B2C3D4E5F601"), true},
        {"short record", a2Record().left(120), FuellingLayout::A2, QStringLiteral("04A1B2C3D4E5F601"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LiveFuelling f = decodeLiveFuelling(c.record, c.layout);
        EXPECT_EQ(f.attendant, c.attendant);
        EXPECT_EQ(f.integrityError, c.faulty);
        // Column 0 shows "?" for a faulty record and otherwise the integrity value, here 0.
        EXPECT_EQ(liveCell(f, 0), c.faulty ? QStringLiteral("?") : QStringLiteral("0"));
        // Whatever the bytes, the saved line has one ';' per live column, a single CR LF at its
        // end, and no NUL or double quote, so a record cannot split or shift the file's columns.
        const QByteArray line = LiveFuellingCsv::line(f);
        EXPECT_EQ(line.count(';'), kLiveColumns);
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(line.count('\r'), 1);
        EXPECT_TRUE(line.endsWith(";\r\n"));
        EXPECT_EQ(line.count('\0'), 0);
        EXPECT_EQ(line.count('"'), 0);
    }
    // Any cell of any grid saved to a file follows the same rule.
    QByteArray out;
    // appendCsvLine cleans grid cells the same way: "c\r\nd" becomes "cd", and the quotes around e
    // become apostrophes.
    const std::array<QByteArrayView, 3> cells = {"a;b", "c\r\nd", "\"e\""};
    appendCsvLine(out, cells, 3);
    EXPECT_EQ(out, QByteArray("a,b;cd;'e';\r\n"));
}

namespace {

// A file size limit for this process, lifted again when it goes out of
// scope. Writes beyond it fail with EFBIG (the signal it would raise is
// ignored).
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit read first is kept, so the destructor can
    // raise the soft limit again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        // Restores the limit first, then the previous SIGXFSZ handler.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    // The limit and the SIGXFSZ handler in force before, restored by the destructor.
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives empty bytes, which then fail the comparisons.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LiveFuellingCsv, ALineIsOnDiskWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.csv"));
    QByteArray heading;
    {
        LiveFuellingCsv csv;
        ASSERT_TRUE(csv.open(path));
        // open() writes the heading at once; it is read here to measure one record's line by
        // difference.
        heading = fileBytes(path);
        ASSERT_TRUE(heading.endsWith(";\r\n"));
        QString why;
        ASSERT_TRUE(csv.take(a2Record(), FuellingLayout::A2, &why)) << why.toStdString();
    }
    const QByteArray one = fileBytes(path);
    // The size of one record's line: the file after one take minus the heading.
    const qsizetype lineSize = one.size() - heading.size();

    // A crash left half a line: opening again cuts it and writes no heading.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The first 40 bytes of a line with no CR LF, as a crash would leave them.
        f.write(LiveFuellingCsv::line(decodeLiveFuelling(a2Record(), FuellingLayout::A2)).left(40));
    }
    LiveFuellingCsv csv;
    ASSERT_TRUE(csv.open(path));
    // Reopening cuts the partial line and adds no second heading, so the file is back to the
    // heading plus one line.
    EXPECT_EQ(fileBytes(path), one);

    // A disk with room for half a line: the record is refused with the reason
    // and the file stays as it was; with room again it goes on.
    QString why;
    const QByteArray next = a2Record("04A1B2C3D4E5F601", "000124");
    {
        // Room for the heading, one line and half of the next, so the second record's write would
        // be cut short.
        const FileSizeLimit limit(static_cast<rlim_t>(one.size() + lineSize / 2));
        EXPECT_FALSE(csv.take(next, FuellingLayout::A2, &why));
    }
    EXPECT_TRUE(why.startsWith(QStringLiteral("Abastecimento não gravado em "))) << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral("A leitura de abastecimentos parou."))) << why.toStdString();
    // take() left no partial line behind: the file is exactly as it was before the refusal.
    EXPECT_EQ(fileBytes(path), one);
    // With the limit gone the same record goes through, adding exactly one line.
    ASSERT_TRUE(csv.take(next, FuellingLayout::A2, &why));
    EXPECT_EQ(fileBytes(path).size(), one.size() + lineSize);

    // A crash between the line's write and the increment's answer: started
    // again, the record read again is taken without a second line; another
    // record gets its line.
    {
        // A fresh writer opened on the file, as after a restart; record 000124 is already its last
        // line.
        LiveFuellingCsv again;
        ASSERT_TRUE(again.open(path));
        const QByteArray before = fileBytes(path);
        ASSERT_TRUE(again.take(next, FuellingLayout::A2, &why));
        EXPECT_EQ(fileBytes(path), before);
        // take() reports success for the record already on disk and counts it in alreadyThere()
        // instead of writing it twice.
        EXPECT_EQ(again.alreadyThere(), 1);
        ASSERT_TRUE(again.take(a2Record("04A1B2C3D4E5F601", "000125"), FuellingLayout::A2, &why));
        EXPECT_EQ(fileBytes(path).size(), before.size() + lineSize);
    }

    // A file that cannot be opened says why.
    LiveFuellingCsv nowhere;
    // The folder does not exist, so open() fails and fills in the reason.
    EXPECT_FALSE(nowhere.open(dir.filePath(QStringLiteral("missing/live.csv")), &why));
    EXPECT_FALSE(why.isEmpty());
}

// ------------------------------------------------------------ CSV

TEST(CsvFiles, NamesFollowTheirRules)
{
    // A save name keeps a lowercase ".csv" ending and otherwise gets one added, so report.CSV gets
    // a second ending. A load name keeps .CSV as it is and adds .csv to anything else, such as
    // a.txt. The names abc and ab give no value.
    EXPECT_EQ(csvSaveName(QStringLiteral("report.CSV")), QStringLiteral("report.CSV.csv"));
    EXPECT_EQ(csvSaveName(QStringLiteral("dados.csv")), QStringLiteral("dados.csv"));
    EXPECT_EQ(csvSaveName(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(csvLoadName(QStringLiteral("report.CSV")), QStringLiteral("report.CSV"));
    EXPECT_EQ(csvLoadName(QStringLiteral("dados")), QStringLiteral("dados.csv"));
    EXPECT_EQ(csvLoadName(QStringLiteral("a.txt")), QStringLiteral("a.txt.csv"));
    EXPECT_EQ(csvLoadName(QStringLiteral("ab")), std::nullopt);
    // The default name keeps the first nine characters of the first text, then appends the suffix.
    EXPECT_EQ(csvDefaultName(QStringLiteral("123456789012"), QStringLiteral("_Eventos")),
              QStringLiteral("123456789_Eventos"));
}

TEST(CsvFiles, EventsSavedAndLoadedBackComeOneRowLower)
{
    Reader r('E');
    // Three events, one of them logged, read with their heading, so the grid holds seven columns
    // including the description.
    r.feed(toWire(QStringLiteral("Registro;Versão;Data;Hora;Evento;Info;\r\n"))
           + "000001;01;01/02/24;10:00:00;MXR C;;\r\n000002;01;01/02/24;10:00:05;logged; 00 00 01 23;\r\n"
             "000003;01;02/02/24;08:00:00;Liga Sistema;;\r\n#EndOfFile\r\n");
    ASSERT_EQ(r.table.rowCount(), 3);
    const QByteArray bytes = csvBytes(r.table);
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 5); // heading, three rows, and nothing after the last CR LF
    // Saving adds the description column to the heading that was read, and each row has seven
    // fields, each ended by ';'.
    EXPECT_EQ(lines[0], toWire(QStringLiteral("Registro;Versão;Data;Hora;Evento;Info;Descrição;\r")));
    EXPECT_EQ(lines[1].count(';'), 7);

    RecordTable loaded(recordKind('E')->headings, 7);
    // Loading keeps the file's heading as row 0 and counts only the three data lines in total, so
    // every saved row comes back one row lower.
    const CsvLoad load = loadCsv(bytes, 'E', loaded);
    ASSERT_TRUE(load.ok());
    EXPECT_EQ(load.total, 3);
    ASSERT_EQ(loaded.rowCount(), 4);
    EXPECT_EQ(loaded.text(0, 4), QStringLiteral("Evento")) << "the file's heading line is the first row";
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(loaded.text(row + 1, c), r.table.text(row, c));
}

TEST(CsvFiles, LoadChecksTheHeadingAndKeepsALastLineWithoutLineFeed)
{
    struct Case {
        char kind;
        QByteArray bytes;
        bool ok;
        int total;
    };
    // An 'A' file starting Bico;Registro is refused, while one starting Registro;Bico is accepted,
    // and its last line still counts without a line feed. For 'E' the heading text itself is not
    // compared, so a;b;c;d;xVx; passes, but three fields or an empty file are refused.
    const std::vector<Case> cases = {
        {'A', "Bico;Registro;\r\n01;000001;\r\n", false, 0},
        {'A', "Registro;Bico;\r\n000001;01;\r\n000002;02;", true, 2},
        {'B', "Bico;Icom;Conector;Cod;\r\n05;1;A;1A;\r\n", true, 1},
        {'B', "Xbico;\r\n", false, 0},
        {'E', "Registro;Versão;Data;Hora;EVENTO;Info;\r\n", true, 0},
        {'E', "a;b;c;d;xVx;\r\n", true, 0},
        {'E', "a;b;c;\r\n", false, 0},
        {'E', "", false, 0},
    };
    for (const Case& c : cases) {
        RecordTable t(recordKind(c.kind)->headings, 7);
        const CsvLoad load = loadCsv(c.bytes, c.kind, t);
        EXPECT_EQ(load.ok(), c.ok) << c.bytes.toStdString();
        EXPECT_EQ(load.total, c.total) << c.bytes.toStdString();
        if (!c.ok) {
            EXPECT_EQ(t.rowCount(), 0) << "a refused file leaves the grid empty";
        }
    }
    // The refusal text names the kind, Abastecimentos for 'A'.
    EXPECT_EQ(csvIncompatibleText('A'), QStringLiteral("O conteúdo do arquivo é incompatível com 'Abastecimentos'..."));
}

TEST(CsvFiles, SavingWritesWholeFilesInWindows1252)
{
    QTemporaryDir dir;
    RecordTable t(recordKind('B')->headings, 4);
    t.appendRow({"05", "1", "A", "1A"});
    const QString path = dir.filePath(QStringLiteral("codigos.csv"));
    ASSERT_TRUE(saveCsv(path, t));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Headings are written in Windows-1252, with the ó of Cód as the single byte F3. Every field,
    // the last included, ends with ';' before CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("Bico;Icom;Conector;C\xF3"
                                      "d Bico;\r\n05;1;A;1A;\r\n"));
    QString why;
    // Saving into a missing folder fails with a reason and leaves no file behind.
    EXPECT_FALSE(saveCsv(dir.filePath(QStringLiteral("nowhere/x.csv")), t, {}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere/x.csv"))));
}

// ------------------------------------------------------------ the grid model

TEST(RecordTableModel, SortsNumbersDatesAndTextAndFollowsTheTable)
{
    // These rows fill only the first nine columns; the rest stay empty.
    RecordTable t(recordKind('A')->headings, 20);
    t.appendRow({"000003", "10", "", "", "0100,00", "", "", "", "01/02/24"});
    t.appendRow({"000001", "9", "", "", "0020,50", "", "", "", "31/12/23"});
    t.appendRow({"000002", "x", "", "", "", "", "", "", "15/01/24"});
    RecordTableModel m(t);
    ASSERT_EQ(m.rowCount(), 3);
    auto column = [&m](int c) {
        QStringList l;
        for (int r = 0; r < m.rowCount(); ++r)
            l << m.index(r, c).data().toString();
        return l;
    };
    // Totals sort as numbers, 20,50 before 100,00, and the row with an empty total goes last.
    m.sort(4);
    EXPECT_EQ(column(0), (QStringList{"000001", "000003", "000002"})) << "empty cells last";
    // Dates sort by day, month and year rather than as text. Descending order puts 01/02/24 before
    // 15/01/24 before 31/12/23, where text order would put 31/12/23 first.
    m.sort(8, Qt::DescendingOrder);
    EXPECT_EQ(column(8), (QStringList{"01/02/24", "15/01/24", "31/12/23"}));
    // Nozzles compare as numbers, 9 before 10, and text that is not a number comes after them.
    m.sort(1);
    EXPECT_EQ(column(1), (QStringList{"9", "10", "x"}));

    t.appendRow({"000004"});
    // sync() picks up rows added to the table and drops the sort order; after clear() it empties
    // the model.
    m.sync();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_TRUE(m.order().empty()) << "new rows come in the table's order";
    t.clear(20);
    m.sync();
    EXPECT_EQ(m.rowCount(), 0);
}
