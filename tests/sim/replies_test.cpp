// Replies compared with frames and field positions written out by hand from
// the protocol's layouts (not produced by the console's code), so that the
// simulator and the console cannot share a mistake unnoticed.
#include "sim/responder.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

using namespace qln::sim;
using namespace qln::sim::test;

namespace {

// Frame characters `len` from `pos` (positions count from the '>').
QByteArray at(const QByteArray& frame, int pos, int len)
{
    // QByteArray::mid returns a shorter or empty array when the span runs past the end, so a field
    // asked for beyond a short reply makes the comparison fail instead of reading out of bounds.
    return frame.mid(pos, len);
}

// The frame is a well-formed reply: '>' '!', length, checksum, CR.
::testing::AssertionResult wellFormed(const QByteArray& f)
{
    // Eleven characters is the smallest reply: '>' '!', four length digits, a two-character
    // payload, two checksum digits and the CR, as in the empty read reply ">!00020245\r".
    if (f.size() < 11 || !f.startsWith(">!") || !f.endsWith('\r'))
        return ::testing::AssertionFailure() << "not a reply frame: " << f.toStdString();
    bool ok = false;
    // The length field is hexadecimal and counts only the payload, so 9 framing characters are
    // taken off the frame size: 2 for ">!", 4 for the length, 2 for the checksum and 1 for the CR.
    const int len = f.mid(2, 4).toInt(&ok, 16);
    if (!ok || len != f.size() - 9)
        return ::testing::AssertionFailure() << "length field " << f.mid(2, 4).toStdString() << " for " << f.size() - 9;
    unsigned sum = 0;
    // The sum runs from the '!' up to the last payload character and leaves out the '>'. For
    // ">!00020245\r" it is 0x21 + 4 x 0x30 + 2 x 0x32 = 0x145, whose low byte 0x45 is the "45" in
    // the frame.
    for (int i = 1; i < f.size() - 3; ++i)
        sum += static_cast<unsigned char>(f[i]);
    // A checksum field that is not two hex digits leaves ok false and is reported the same way as
    // a wrong sum.
    if (f.mid(f.size() - 3, 2).toUInt(&ok, 16) != (sum & 0xFF) || !ok)
        return ::testing::AssertionFailure() << "checksum of " << f.toStdString();
    return ::testing::AssertionSuccess();
}

// How many ';' a reply holds shows which groups of the identification reply a firmware adds.
int semicolons(const QByteArray& f)
{
    return static_cast<int>(f.count(';'));
}

} // namespace

using Replies = SimFixture;

// Each request is a whole frame with its own checksum, and each expected reply is written out
// whole, CR included.
TEST_F(Replies, LiteralFrames)
{
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        // The clock: year, month, day, an unread character, the weekday
        // ('6' Friday), hours, minutes, seconds.
        {">?00020B73", ">!00100B240503061425361D\r"},
        // 16 nozzles: payload length 18, one status character each.
        {">?00020162", ">!001201LLLLLLLLLLLLLLLL05\r"},
        // Nozzle 5 already sits on 01A2: configuring it in slot A of 01A1 is
        // refused with code '1' (character 8 not '0', character 9 the code).
        {">?001504060101A1233A005010234", ">!00040411AB\r"},
        // Nozzle mode: block nozzle 5.
        {">?000613050331", ">!00041300A9\r"},
        // No URL configured: exactly 14 raw characters.
        {">?00033329A", ">!0005332\"\"C2\r"},
    };
    // The cases run in order on one simulator, so the nozzle block from the fourth case is still
    // in force for the status poll that follows the loop.
    for (const Case& c : cases)
        EXPECT_EQ(sim->exchange(QByteArray(c.request)), QByteArray(c.reply)) << c.request;
    // The block shows in the next status poll.
    EXPECT_EQ(sim->exchange(">?00020162"), ">!001201LLLLBLLLLLLLLLLLFB\r");
}

TEST_F(Replies, ClockIsSetAndEveryCodeIsAnswered)
{
    // "Sincroniza": year, month, day, weekday (5 Thursday), hours, minutes, seconds.
    EXPECT_EQ(at(ask("0A"
                     "25010205080910"),
                 6, 4),
              "0A00");
    // The same digits come back as were set, so the clock reads from the set value and not from
    // the host's time.
    EXPECT_EQ(at(ask("0B"), 6, 16), "0B25010205080910") << "the clock runs from what was set";
    // Each refusal sets character 8 to '1' and character 9 to a code letter: 'C' for a bad
    // parameter and 'E' for a code the device does not know.
    const struct {
        const char* payload;
        const char* result;
    } refused[] = {
        {"0A"
         "2501020508091",
         "0A1C"}, // 13 digits
        {"0A"
         "25023005080910",
         "0A1C"}, // 30 February
        {"0A"
         "25010209080910",
         "0A1C"}, // weekday 9
        {"0A"
         "2501020508096A",
         "0A1C"},       // not digits
        {"3F", "3F1E"}, // a code the device does not know
        {"09"
         "00",
         "091E"},
    };
    // Every case is refused, so none of them may change the clock that was set above.
    for (const auto& c : refused)
        EXPECT_EQ(at(ask(c.payload), 6, 4), c.result) << c.payload;
    // This reading only equals the set value if none of the four bad clock settings got through.
    EXPECT_EQ(at(ask("0B"), 6, 16), "0B25010205080910") << "a refused setting changes nothing";
}

// The length column counts the characters before the checksum, which is the frame size minus the
// checksum and the CR.
TEST_F(Replies, IdentificationFieldsByFirmware)
{
    struct Case {
        int firmware;
        Family family;
        const char* version; // positions 16-20
        int semicolons;
        int length; // characters up to the checksum
    };
    // Firmware 1001 shows its major number 10 as the hex digits "0A"; the other versions keep
    // their two decimal digits.
    const Case cases[] = {
        {602, Family::Quillon, "06.02", 1, 136},   {604, Family::Quillon, "06.04", 2, 136},
        {700, Family::Orvanel, "07.00", 2, 136},   {802, Family::Quillon, "08.02", 2, 139},
        {803, Family::Quillon, "08.03", 9, 188},   {808, Family::Quillon, "08.08", 10, 195},
        {809, Family::Quillon, "08.09", 10, 195},  {812, Family::Orvanel, "08.12", 10, 195},
        {1001, Family::Quillon, "0A.01", 10, 195},
    };
    for (const Case& c : cases) {
        // make rebuilds the simulator for each case, so nothing set by one firmware carries into
        // the next.
        make(c.firmware, c.family);
        // 0x12 is the identification request, sent as a literal frame with its checksum 0x64.
        const QByteArray f = sim->exchange(">?00021264");
        SCOPED_TRACE(c.firmware);
        ASSERT_TRUE(wellFormed(f));
        EXPECT_EQ(at(f, 6, 2), "12");
        EXPECT_EQ(at(f, 16, 5), c.version);
        // The groups added from 802 and 803 on show up as steps in this length: 136, then 139, 188
        // and 195.
        EXPECT_EQ(f.size() - 3, c.length);
        EXPECT_EQ(semicolons(f), c.semicolons);
        EXPECT_EQ(at(f, 46, 10), "QL23004711");
        EXPECT_EQ(at(f, 75, 17), "00:50:C2:8A:11:3F");
        // The address up to the first ';', then the certificate date, and 9
        // characters after it the network mode and the emulated protocol.
        EXPECT_EQ(at(f, 93, 16), "192.168.001.100;");
        EXPECT_EQ(at(f, 109, 8), "31/12/30");
        EXPECT_EQ(at(f, 118, 2), "DD"); // dynamic address, emulation off
        EXPECT_EQ(at(f, 135, 1), c.family == Family::Orvanel ? "O" : "Q");
        // Firmware 602 has just one ';', so the position of the second one is only checked from
        // 604 on.
        if (c.firmware >= 604) {
            EXPECT_EQ(f.indexOf(';', 109), 130) << "the second ';' opens the tail";
        }
        // Both groups hold an address of 15 characters, a port of 5 and a single character,
        // separated by ';'; the second group begins one ';' later.
        if (c.firmware >= 803) {
            // 15 characters after the 3rd ';', 5 after the 4th, 1 after the
            // 5th; the same for the MQTT server after the 7th, 8th and 9th.
            EXPECT_EQ(at(f, 139, 24), ";000.000.000.000;00000;0");
            EXPECT_EQ(at(f, 163, 25), ";;000.000.000.000;00000;0");
        }
        // No case uses 806 itself, so this check runs for 808, 809, 812 and 1001.
        if (c.firmware >= 806) {
            EXPECT_EQ(at(f, 190, 2), "03");
        }
        if (c.firmware >= 808) {
            EXPECT_EQ(at(f, 193, 2), "BS");
        }
    }
}

TEST_F(Replies, IdentificationFollowsTheStation)
{
    Station& st = station();
    // With no login the certificate date reads "00/00/00", and the four flags and the lock code
    // below follow the fields changed here.
    st.loggedIn = false;
    st.info.dhcp = false;
    st.setEmulatedProtocol(3);
    st.locked = true;
    st.lockCode = "12345678";
    const QByteArray f = sim->exchange(">?00021264");
    EXPECT_EQ(at(f, 109, 8), "00/00/00");
    EXPECT_EQ(at(f, 118, 4), "SPPT") << "static, CPI, CPI flag, locked";
    EXPECT_EQ(at(f, 122, 8), "12345678");
}

TEST_F(Replies, FuellingRecordInTheThreeLayouts)
{
    Station& st = station();
    // The write pointer and the common read pointer are both set to 123, so the record added below
    // gets number 123 and is the next to be read.
    st.writePointer = 123;
    st.setReadPointer(QByteArray(), 123);
    FuellingRecord r;
    r.nozzle = 7;
    r.tank = 3;
    r.fuel = 19;
    r.amount = 26618;
    r.volume = 45123;
    r.price = 5899;
    r.durationS = 93;
    r.when = fixedNow();
    r.totalBefore = 1234567;
    r.totalAfter = 1239079;
    r.attendant = "00000000A1B2C301";
    r.odometer = 123456;
    r.level = 1;
    // The record goes in through the station and not through a request, so all three read layouts
    // show the same stored values.
    st.addFuelling(r);

    const QByteArray common = "000123"
                              "07"
                              "0319";
    const QByteArray tail = "0001234567"
                            "0001239079"
                            "00000000A1B2C301"
                            "0000000000000000"
                            "00123456";
    const QByteArray basic = ">!006B02" + common
                             + "026618"
                               "045123"
                               "5899"
                               "233"
                               "0093"
                               "030524"
                               "1425"
                             + tail;
    const QByteArray a1 = "02"
                          "1"
                          + common
                          + "00026618"
                            "00045123"
                            "005899"
                            "233"
                            "0093"
                            "030524"
                            "1425"
                            "36"
                          + tail + "00";
    const QByteArray a2 = "02"
                          "2"
                          + common
                          + "00026618"
                            "00045123"
                            "005899"
                            "233"
                            "0093"
                            "030524"
                            "1425"
                            "36"
                          + tail
                          + "00000"
                            "00000"
                            "00000"
                            "1"
                            "00";
    const QByteArray gotBasic = ask("02");
    ASSERT_TRUE(wellFormed(gotBasic));
    EXPECT_EQ(gotBasic.left(basic.size()), basic);
    // 8 header characters (">!", the length, "02"), 105 payload characters after the code and 3
    // for the checksum and CR; the length field 0x6B is 107, which is 2 + 105.
    EXPECT_EQ(gotBasic.size(), 8 + 105 + 3);
    const QByteArray gotA1 = ask("02A1");
    ASSERT_TRUE(wellFormed(gotA1));
    // The A1 and A2 replies echo their sub-code after "02", which is why they are compared from
    // position 6 and not against a whole frame.
    EXPECT_EQ(gotA1.mid(6, a1.size()), a1);
    EXPECT_EQ(gotA1.size(), 8 + 116 + 3);
    const QByteArray gotA2 = ask("02A2");
    ASSERT_TRUE(wellFormed(gotA2));
    EXPECT_EQ(gotA2.mid(6, a2.size()), a2);
    EXPECT_EQ(gotA2.size(), 8 + 132 + 3);
    // Field positions of the "A2" layout, counted from the character after "02".
    EXPECT_EQ(gotA2.mid(8 + 13, 8), "00026618");
    EXPECT_EQ(gotA2.mid(8 + 35, 3), "233");
    // Character 129 of the A2 layout carries the record's level, which was set to 1.
    EXPECT_EQ(gotA2.mid(8 + 129, 1), "1");
    EXPECT_EQ(gotA2.mid(8 + 130, 2), "00");

    // The read pointer: 0x06 moves past the record; pointer - 1 is its number.
    EXPECT_EQ(ask("06"), ">!00080600012476\r");
    // A read with nothing left gets the bare 11-character frame with no record in it.
    EXPECT_EQ(ask("02"), ">!00020245\r") << "nothing more to read";
    const QByteArray pointers = ask("050006");
    // Both six-digit pointer fields of the 0x05 0x0006 reply read 124 once the record is passed.
    EXPECT_EQ(at(pointers, 12, 6), "000124");
    EXPECT_EQ(at(pointers, 18, 6), "000124");
}

TEST_F(Replies, ReadPointerWrapsAndChannelsAreSeparate)
{
    Station& st = station();
    // The next record takes number 9999, and the write pointer then wraps to 0 rather than
    // reaching 10000.
    st.writePointer = 9999;
    st.setReadPointer(QByteArray(), 9999);
    st.addFuelling(FuellingRecord{});
    EXPECT_EQ(st.writePointer, 0);
    EXPECT_EQ(at(ask("06"), 8, 6), "000000") << "after record 9999 comes 0";
    // The serial line has its own pointer; it can be set back with 0x1C 0xD3.
    const Peer serial{"01", true};
    // Peer serial reads on its own channel, whose pointer did not move when the default channel
    // passed the record.
    EXPECT_EQ(at(ask("02A2", serial), 9, 6), "009999");
    // The "05" names the channel whose pointer is set. It is the channel ask() reads by default,
    // since the next 02A2 shows record 9999 again.
    EXPECT_EQ(ask("1CD3"
                  "05"
                  "009999"),
              ">!00041C00B9\r");
    EXPECT_EQ(at(ask("02A2"), 9, 6), "009999");
    // The pointer value must have six digits; five are refused with 'C'.
    EXPECT_EQ(ask("1CD3"
                  "05"
                  "12345"),
              ">!00041C1CCD\r")
        << "value of 5 digits: invalid parameter";
}

TEST_F(Replies, FuellingsMadeOnRequestAreEachReadOnceInOrder)
{
    // A cleared memory reads from record 0: the first fuelling after it is unread.
    FuellingRecord r;
    // Only the nozzle is set; with every other field at zero, the first record of a cleared memory
    // reads as number 000000 and nozzle 02.
    r.nozzle = 2;
    station().addFuelling(r);
    EXPECT_EQ(at(ask("02A1"), 9, 8), "00000002");

    // Across the wrap of the record numbers, each number once, oldest first.
    make();
    station().writePointer = 9990;
    station().setReadPointer(QByteArray(), 9990);
    // addFuellings returns the number of the first record it adds, here 9990.
    EXPECT_EQ(station().addFuellings(20), 9990);
    EXPECT_EQ(station().unreadFuellings("05"), 20);
    QList<int> numbers;
    // A reply of 11 characters or fewer has no record, which ends the loop; the limit of 30 stops
    // it if the pointer never moved.
    for (QByteArray f = ask("02A1"); f.size() > 11 && numbers.size() < 30; f = ask("02A1")) {
        ASSERT_TRUE(wellFormed(f));
        numbers << at(f, 9, 6).toInt();
        // Each record is passed with 0x06, so the next 02A1 shows the one after it.
        ASSERT_TRUE(wellFormed(ask("06")));
    }
    QList<int> expected;
    // The 20 numbers run 9990 to 9999 and then 0 to 9.
    for (int i = 0; i < 20; ++i)
        expected << (9990 + i) % 10000;
    EXPECT_EQ(numbers, expected);

    // The memory never laps a read pointer: here the common one, still at
    // 9990, is the furthest behind.
    station().addFuellings(20000);
    EXPECT_EQ(station().unreadFuellings(QByteArray()), 9999);
    EXPECT_EQ(station().unreadFuellings("05"), 9999 - 20);
}

TEST_F(Replies, PositionConfigurationLayout)
{
    // Position 01A1 has four nozzle slots, A to D, each a letter and seven digits, and a
    // seven-character field closes the reply.
    EXPECT_EQ(ask("1A01A1").mid(6, 52), "1A"
                                        "01"
                                        "01"
                                        "01A1"
                                        "233"
                                        "A0010101"
                                        "B0020202"
                                        "C0030319"
                                        "D0040410"
                                        "-000120");
    EXPECT_EQ(ask("1A01B1").mid(6, 52), "1A"
                                        "02"
                                        "02"
                                        "01B1"
                                        "223"
                                        "A0090101"
                                        "B0100202"
                                        "C0110319"
                                        "D0120410"
                                        "R150130");
    // An empty position still answers, with zeros for both two-digit fields and no slots.
    EXPECT_EQ(ask("1A03D4").mid(6, 10), "1A"
                                        "00"
                                        "00"
                                        "03D4");
    // A board that does not exist gets no answer at all, not a refusal.
    EXPECT_TRUE(ask("1A05A1").isEmpty()) << "no such board: no answer";

    // Writing a position and reading it back; then removing it.
    EXPECT_EQ(ask("040101"
                  "01"
                  "A1"
                  "233"
                  "A0050102"
                  "B0000000"
                  "C0000000"
                  "D0000000"),
              ">!00040411AB\r")
        << "nozzle 5 is in use on 01A2";
    // Only slots A and B are given; the read-back below shows C and D as zeros.
    EXPECT_EQ(ask("0407"
                  "02"
                  "02"
                  "C3"
                  "223"
                  "A0200102"
                  "B0210203"),
              ">!00040400A9\r");
    EXPECT_EQ(ask("1A02C3").mid(6, 45), "1A"
                                        "07"
                                        "02"
                                        "02C3"
                                        "223"
                                        "A0200102"
                                        "B0210203"
                                        "C0000000"
                                        "D0000000");
    // mid(8) drops the header. The expected text borrows the checksum and CR from a second poll,
    // so only the 21 status characters are compared, 16 of them the original nozzles.
    EXPECT_EQ(ask("01").mid(8), "LLLLLLLLLLLLLLLLNNNLL" + ask("01").right(3)) << "nozzles 20 and 21 are free";
    // 0x15 removes position 02C3 again, which takes its nozzles 20 and 21 off the status list.
    EXPECT_EQ(ask("15"
                  "02"
                  "C3"),
              ">!00041500AB\r");
    // The length field goes back to 0x0012, which is 2 + 16 status characters.
    EXPECT_EQ(at(ask("01"), 2, 4), "0012");
}

TEST_F(Replies, WritesNeedALoginWhenTheStationRequiresOne)
{
    station().loggedIn = false;
    // With a login required and none made, the nozzle-mode write is refused with 'D'.
    EXPECT_EQ(ask("13"
                  "05"
                  "03"),
              ">!0004131DBE\r");
    EXPECT_EQ(ask("32"
                  "05"
                  "0"
                  "006199"),
              ">!0004321DBF\r");
    EXPECT_EQ(at(ask("01"), 12, 1), "L") << "refused: nozzle 5 stays free";
    // Reads need no login: the 0x05 0x0508 reply still gives nozzle 5's price at position 32.
    EXPECT_EQ(at(ask("050508"), 32, 6), "005899") << "reads still answer";

    // Certificate upload (16 blocks) and login.
    for (int off = 0; off < 256; off += 16) {
        // Two upper-case hex digits, padded with a leading zero, as the request fields expect.
        auto hex = [](int v) { return QByteArray::number(v, 16).toUpper().rightJustified(2, '0'); };
        QByteArray block = hex(off);
        for (int i = 0; i < 16; ++i)
            block += hex(off + i);
        EXPECT_EQ(at(ask("22" + block), 6, 4), "2200");
    }
    // 0x21 0x5B logs in with the uploaded body, and the identification then shows a certificate
    // date in place of zeros.
    EXPECT_EQ(ask("215B"), ">!00042100A8\r");
    EXPECT_NE(at(sim->exchange(">?00021264"), 109, 8), "00/00/00");
    EXPECT_EQ(ask("13"
                  "05"
                  "03"),
              ">!00041300A9\r");
    // 0x21 0x5D logs off, and the certificate date goes back to zeros.
    EXPECT_EQ(ask("215D"), ">!00042100A8\r") << "logoff";
    EXPECT_EQ(at(sim->exchange(">?00021264"), 109, 8), "00/00/00");
    // The login consumed the upload, so a second login without a new upload is refused.
    EXPECT_EQ(ask("215B"), ">!0004211DBD\r") << "no certificate uploaded";
}

TEST_F(Replies, TheLoginChecksTheCertificateUploadedBeforeIt)
{
    auto hex = [](int v) { return QByteArray::number(v, 16).toUpper().rightJustified(2, '0'); };
    // Uploads blocks `from`..240 of a body of `fill` bytes.
    auto upload = [&](char fill, int from = 0) {
        // Block offsets step by 16 up to 240; starting at from leaves out the blocks before it.
        for (int off = from; off < 256; off += 16)
            ASSERT_EQ(at(ask("22" + hex(off) + QByteArray(16, fill).toHex().toUpper()), 6, 4), "2200");
    };
    const QByteArray refused = ">!0004211DBD\r", accepted = ">!00042100A8\r";
    station().loggedIn = false;
    // With an accepted certificate set, only a body of 256 'K' bytes may log in.
    station().acceptedCertificate = QByteArray(256, 'K');

    upload('K', 16);
    EXPECT_EQ(ask("215B"), refused) << "block 0 missing";
    upload('K');
    // A block at offset 0 starts the upload over, so the blocks sent before it no longer count.
    ask("2200" + QByteArray(16, 'K').toHex().toUpper()); // block 0 again starts a new upload
    EXPECT_EQ(ask("215B"), refused) << "only one block of the new upload";
    upload('X');
    EXPECT_EQ(ask("215B"), refused) << "not the accepted certificate";
    upload('K');
    EXPECT_EQ(ask("215B"), accepted);
    // A successful login uses up its upload; the same body must be sent again.
    EXPECT_EQ(ask("215B"), refused) << "every login needs its upload";

    // Locked to the certificate of the last login.
    station().acceptedCertificate.clear();
    // 0x21 0x5A locks to the certificate of the last login, so other bodies are refused even
    // though no accepted certificate is set.
    EXPECT_EQ(ask("215A"), accepted);
    upload('Y');
    EXPECT_EQ(ask("215B"), refused) << "another certificate while locked";
    upload('K');
    EXPECT_EQ(ask("215B"), accepted);
    // 0x21 0x5C lifts the lock, after which the 'Y' body is taken again.
    EXPECT_EQ(ask("215C"), accepted);
    upload('Y');
    EXPECT_EQ(ask("215B"), accepted) << "unlocked";
    upload('U');
    EXPECT_EQ(ask("215B"), refused) << "the logoff's body logs nobody in";
}

TEST_F(Replies, NozzleCommandsAndTheirResults)
{
    struct Case {
        const char* payload;
        const char* result; // characters 6-9
    };
    const Case cases[] = {
        {"13"
         "07"
         "01",
         "1300"}, // "Livre" on nozzle 7
        {"13"
         "40"
         "01",
         "1317"}, // no nozzle 40
        {"13"
         "07"
         "09",
         "1319"}, // no such mode
        {"13"
         "07"
         "11",
         "1300"}, // wireless on
        {"32"
         "07"
         "2"
         "004321",
         "3200"}, // price level 2
        {"32"
         "07"
         "3"
         "004321",
         "321C"}, // no level 3
        {"31"
         "07"
         "00001250"
         "1"
         "0",
         "3100"}, // preset of 12,50 litres
        {"19"
         "01"
         "16",
         "1900"}, // invert nozzles 1 and 16
        {"20"
         "016",
         "2000"}, // unconfigure nozzle 16
        {"20"
         "016",
         "2017"}, // gone already
        {"1D"
         "01"
         "A1"
         "15"
         "01"
         "20",
         "1D00"},
        {"1E"
         "01"
         "B1",
         "1E00"},
        {"07"
         "03"
         "003999",
         "0700"},
        {"0E"
         "000001"
         "0000000000000000",
         "0E1A"}, // wrong card at position 1
        {"0E"
         "000009"
         "0000000000000000",
         "0E1B"}, // nothing at position 9
        {"0D"
         "0000000000001234"
         "27",
         "0D00"},
        {"24"
         "0000000000000000",
         "2400"},
        {"17"
         "5C00",
         "1700"},
        {"1C"
         "A3",
         "1C00"},
        {"1C"
         "77",
         "1C1E"},
        {"235D"
         "000"
         "C0A8007B"
         "5000",
         "2300"},
    };
    // The table runs in order on one station, so later cases see what earlier ones did: nozzles 1
    // and 16 swap before 16 is unconfigured, and its second removal finds it gone.
    for (const Case& c : cases)
        EXPECT_EQ(at(ask(c.payload), 6, 4), c.result) << c.payload;
    Station& st = station();
    EXPECT_EQ(st.nozzle(7).prices[2], 4321);
    EXPECT_EQ(st.nozzle(7).presetType, 1);
    // The preset is sent with two decimals ("00001250") and stored with the volume's three, which
    // gives 12500.
    EXPECT_EQ(st.nozzle(7).presetValue, 12500) << "12,50 litres in the volume's three decimals";
    // After the swap nozzle 1 sits at index 5, the 01B2 that nozzle 16 held.
    EXPECT_EQ(st.positionOf(1), 5) << "nozzle 1 now sits where 16 was (01B2)";
    EXPECT_EQ(st.positionOf(16), -1);
    // The 0x1D case gives position 01A1 (index 0) a sensor, and the 0x1E case takes it from 01B1
    // (index 4).
    EXPECT_TRUE(st.positions[0].sensor);
    EXPECT_FALSE(st.positions[4].sensor);
    EXPECT_EQ(st.emulatedProtocol, 3);
    EXPECT_TRUE(st.identifiers.empty()) << "0x17 5C00 erased the memory";
    EXPECT_EQ(st.tankServer.ip, (std::array<int, 4>{192, 168, 0, 123}));
    EXPECT_EQ(st.tankServer.port, 80);
}

TEST_F(Replies, PricesTotalsAndCloudState)
{
    // Nozzle information: sub-code 8, totals of 10 digits, three prices of 6.
    EXPECT_EQ(ask("050108").mid(6, 44), "05"
                                        "0108"
                                        "0001234567"
                                        "0007283945"
                                        "005899"
                                        "005999"
                                        "005949");
    // Sub-code 4 with firmware above 608: one price of 6 digits.
    EXPECT_EQ(ask("050104").mid(6, 32), "05"
                                        "0104"
                                        "0001234567"
                                        "0007283945"
                                        "005899");
    // Price read: 4 digits (sub-code 3) or 6 (sub-code 7) from position 12.
    EXPECT_EQ(ask("050103").mid(6, 10), "05"
                                        "0103"
                                        "5899");
    EXPECT_EQ(ask("050107").mid(6, 12), "05"
                                        "0107"
                                        "005899");
    // Cloud-service state: eight characters, four feature bits each in the
    // low nibble, the last character the lowest.
    station().features = (1u << 0) | (1u << 8) | (1u << 9);
    EXPECT_EQ(ask("050010").mid(6, 14), "05"
                                        "0010"
                                        "00000301");
    // Emulated protocol 2 sets bit 12 as well, which makes the fifth character '1'.
    station().setEmulatedProtocol(2); // CBC is bit 12
    EXPECT_EQ(ask("050010").mid(12, 8), "00001301");
}

TEST_F(Replies, DiagnosticsMapsAndView)
{
    const QByteArray d = ask("1B5A");
    ASSERT_TRUE(wellFormed(d));
    // 0xF4 is 244: four characters for "1B5A" and one five-character entry for each of the 48
    // positions.
    EXPECT_EQ(at(d, 2, 4), "00F4") << "4 + 48 x 5 characters";
    // Entries start at 10, after ">!", the length and "1B5A", so entry i is at 10 + 5 i.
    EXPECT_EQ(at(d, 10, 5), "RL001");
    EXPECT_EQ(at(d, 10 + 4 * 5, 5), "RL002");
    EXPECT_EQ(at(d, 10 + 5 * 5, 5), "rL002") << "01B2 talks over the wireless network";
    // The last of the 48 entries, index 47, has no board behind it and reads "-0000".
    EXPECT_EQ(at(d, 10 + 47 * 5, 5), "-0000");

    const QByteArray s = ask("1B5E");
    EXPECT_EQ(at(s, 10 + 4 * 5, 5), "R0015") << "sensor state, two unread characters, type";
    EXPECT_EQ(at(s, 10, 5), "-0000");

    // Four characters for "1B5B" and then 24 two-digit numbers in six groups of four; the third
    // and fourth groups are all zeros.
    EXPECT_EQ(ask("1B5B").mid(6, 4 + 48), "1B5B"
                                          "01020304"
                                          "05060708"
                                          "00000000"
                                          "00000000"
                                          "09101112"
                                          "13141516");
    // The 0x1B 0x5C reply holds 16 entries of 8 characters, all zeros.
    EXPECT_EQ(ask("1B5C").mid(10, 16 * 8), QByteArray(16 * 8, '0'));

    const QByteArray w = ask("25");
    // 0x92 is 146, which is 2 for the code and 3 characters for each of 48 positions.
    EXPECT_EQ(at(w, 2, 4), "0092") << "2 + 48 x 3";
    EXPECT_EQ(at(w, 8 + 5 * 3, 3), "rDC") << "state, quality 13, signal 12";

    const QByteArray v = ask("28");
    // 0x182 is 386: 2 for the code and 16 records of 24 characters.
    EXPECT_EQ(at(v, 2, 4), "0182") << "2 + 16 records of 24";
    EXPECT_EQ(at(v, 8, 24), "01"
                            "000000"
                            "0000000000000000");

    station().setEmulatedProtocol(3);
    const QByteArray pumps = ask("290000");
    // Each entry has four characters, a two-digit pump number and a two-digit panel index.
    EXPECT_EQ(pumps.mid(12, 16), "0100"
                                 "0201"
                                 "0304"
                                 "0405")
        << "pump number, panel index";
    // The fifth entry holds pump 00 and panel index 99.
    EXPECT_EQ(pumps.mid(12 + 4 * 4, 4), "0099");
    EXPECT_EQ(ask("290100").mid(12, 8), "12341234");
}

TEST_F(Replies, ServerSettings)
{
    // 0x33 '1' stores the URL with its quotes, and 0x33 '2' reads it back.
    EXPECT_EQ(ask("331\"http://srv.example/x\""), ">!00043300AB\r");
    // The length 0x19 is 25: "332" plus the 22 characters of the quoted URL.
    EXPECT_EQ(ask("332"), ">!0019332\"http://srv.example/x\"3B\r");
    // With no MQTT server set, character 9 is 'A' in place of the '4' the next read shows.
    EXPECT_EQ(ask("334"), ">!0004334AC0\r") << "no cloud server: 'A' at position 9";
    EXPECT_EQ(at(ask("333\"mqtt.example\""), 6, 4), "3300");
    EXPECT_EQ(ask("334").mid(8, 15), "4\"mqtt.example\"");
    EXPECT_EQ(at(ask("235F"
                     "000"
                     "0A000001"
                     "5B07"),
                 6, 4),
              "2300");
    // make(808) starts a fresh station, so the MQTT server is set on it directly and the
    // identification is read at firmware 808.
    make(808);
    station().mqttServer = {{10, 0, 0, 1}, 1883, '3'};
    // Position 164 is just past the seventh ';' at 163: address, port and the one character, '3'.
    EXPECT_EQ(at(sim->exchange(">?00021264"), 164, 24), ";010.000.000.001;01883;3");
}

TEST_F(Replies, RecordFiles)
{
    station().addEvent("MXR I", " 07 01 02 03");
    for (int i = 0; i < 12; ++i)
        station().addEvent("Power On", " 00 00 00 00");
    FuellingRecord r;
    r.nozzle = 3;
    r.amount = 26618;
    r.volume = 45123;
    r.price = 5899;
    r.when = fixedNow();
    station().addFuelling(r);

    auto lines = [](const QByteArray& file) { return file.split('\n'); };
    const QByteArray fuellings = ask("1F02");
    // Every file ends with a CR LF before and after the "#EndOfFile" line.
    EXPECT_TRUE(fuellings.endsWith("\r\n#EndOfFile\r\n"));
    QByteArrayList l = lines(fuellings);
    // Four pieces: the heading, the one record, the end line, and the empty piece split leaves
    // after the last '\n'.
    ASSERT_EQ(l.size(), 4);
    EXPECT_TRUE(l[0].startsWith("Registro;Bico;")) << "heading: the first field is no number";
    // Amounts show two decimals (26618 as 266,18), volumes three (45123 as 45,123) and prices
    // three (5899 as 5,899); every field, the last one too, ends with ';'.
    EXPECT_EQ(l[1], "000000;03;00;00;266,18;45,123;5,899;0000;03/05/24;14:25;00000000,00;00000000,00;"
                    "0000000000000000;0000000000000000;00000000;00000;00000;00000;0;\r");
    EXPECT_EQ(l[1].count(';'), 19);

    l = lines(ask("1F030010"));
    EXPECT_EQ(l.size(), 1 + 10 + 2) << "heading, the last ten events, end line";
    EXPECT_TRUE(l[0].startsWith("Registro;Vers"));
    EXPECT_EQ(l[1].split(';').value(4), "Power On");

    l = lines(ask("1F03"));
    EXPECT_EQ(l[1], "000001;01;03/05/24;14:25:36;MXR I; 07 01 02 03;\r");

    l = lines(ask("1F04"));
    EXPECT_EQ(l[1], "000001;00000000A1B2C301;27;10;FFFF;00000101;JOAO SILVA;00,00;00000000;\r");

    l = lines(ask("1F01"));
    EXPECT_TRUE(l[0].startsWith("DD/MM/AA HH:MM;Nozzle;Protocol;ICom;")) << "heading begins \"DD\"";
    EXPECT_EQ(l[1], "03/05/24 14:25;01;01;1;A1;1;00;01;01;01;5,899;2;3;00;01;20;\r");
    // The line for 01B2 shows mode 40, the wireless bit, in its seventh field.
    EXPECT_EQ(l[13].split(';').value(6), "40") << "01B2 is wireless (mode bit 0x40)";

    l = lines(ask("1F05"));
    // The nozzle-code file has 16 lines, one per nozzle, plus the end line and the empty last
    // piece.
    EXPECT_EQ(l[0], "01;1;A;1A\r") << "nozzle codes: no heading, no ';' after the last field";
    EXPECT_EQ(l.size(), 16 + 2);

    // An unknown file kind gets no answer at all.
    EXPECT_TRUE(ask("1F07").isEmpty()) << "no such kind";
}

TEST_F(Replies, OrvanelInformation)
{
    make(808, Family::Orvanel);
    const QByteArray f = ask("36");
    ASSERT_TRUE(wellFormed(f));
    const QByteArrayList fields = f.split(';');
    // The first field still holds the frame header, so the code is read from position 6 in it.
    EXPECT_EQ(fields[0].mid(6), "36");
    EXPECT_EQ(fields[2], "08.08");
    EXPECT_EQ(fields[7], "pN");
    EXPECT_EQ(fields[15], "i1");
    EXPECT_EQ(fields[28].size(), 10) << "partner name after the groups' end";
    make(808, Family::Quillon);
    // The same request on a concentrator is refused with 'E' and not left without an answer.
    EXPECT_EQ(at(ask("36"), 6, 4), "361E") << "a concentrator refuses 0x36 ('E'), never leaves it unanswered";
}

TEST_F(Replies, WirelessTunnelAndParenthesisCommands)
{
    // Identify the wireless server: a 0x1B 0x5F reply carrying source 0x11,
    // kind 0x21, command 0x00, length 8, "MXR_V2.5", checksum.
    EXPECT_EQ(ask("235C10000102").mid(6, 4 + 2 * 13), "1B5F"
                                                      "11"
                                                      "21"
                                                      "00"
                                                      "08"
                                                      "4D58525F56322E35"
                                                      "7B");
    // The list header announces the five devices of the built-in network.
    EXPECT_EQ(ask("235C1003030102FF").mid(6, 14), "1B5F"
                                                  "1121"
                                                  "0308"
                                                  "05");
    EXPECT_EQ(ask("1B5F").mid(6, 14), "1B5F"
                                      "1121"
                                      "0308"
                                      "05")
        << "the plain list request";
    // A new network id is answered by the concentrator itself.
    EXPECT_EQ(at(ask("235C10010142"), 6, 4), "2300");
    // The network id sent in 0x23 0x5C 0x10 0x01 is stored on the station, as 0x42.
    EXPECT_EQ(station().networkId, 0x42);

    // Address change: "Ci" + four bytes; the next identification reports it.
    EXPECT_EQ(sim->exchange(parenRequest('&', "Ci0A000105")), "(P080)");
    EXPECT_EQ(at(sim->exchange(">?00021264"), 93, 16), "010.000.001.005;");
    // Setting an address by hand turns character 118 from 'D' (dynamic) to 'S' (static).
    EXPECT_EQ(at(sim->exchange(">?00021264"), 118, 1), "S");
    // Diagnostics: move the sensor of 01B1 (index 4) to address 3 (index 6).
    EXPECT_EQ(sim->exchange(parenRequest('?', "P08A0300")).mid(1, 2), "P0");
    // The sensor is now on index 6 and no longer on index 4.
    EXPECT_TRUE(station().positions[6].sensor);
    EXPECT_FALSE(station().positions[4].sensor);
    // The same move again finds no sensor at index 4 and answers "P1".
    EXPECT_EQ(sim->exchange(parenRequest('?', "P08A0300")).mid(1, 2), "P1") << "no sensor left there";
}

TEST_F(Replies, UnknownCodesAreRefusedAndBrokenRequestsGetNoAnswer)
{
    // A code the device does not know: refused with 'E', never left unanswered.
    EXPECT_EQ(at(sim->exchange(">?00023F7A"), 6, 4), "3F1E");
    // The checksum digits are one off from the good 0x12 frame, so the frame is dropped unanswered
    // and counted as a bad frame.
    EXPECT_TRUE(sim->exchange(">?00021265").isEmpty()) << "bad checksum";
    EXPECT_TRUE(ask("1B99").isEmpty()) << "an unknown sub-code of 0x1B, as a concentrator";
    // Only the unknown code and the unknown sub-code count as requests; the broken frame is not
    // one.
    EXPECT_EQ(sim->counters().requests, 2);
    // 0x3F got a refusal and so was answered; only the unknown 0x1B sub-code went unanswered.
    EXPECT_EQ(sim->counters().unanswered, 1);
    EXPECT_EQ(sim->counters().badFrames, 1);
}

TEST_F(Replies, CpiSettingsAndPointerSynchronisation)
{
    // Position 0 becomes pump 7 with its nozzles in the order 2 1 3 4.
    EXPECT_EQ(ask("2900072134").mid(6, 4), "2900");
    EXPECT_EQ(ask("290000").mid(12, 4), "0700");
    EXPECT_EQ(ask("290100").mid(12, 4), "2134");
    // The pump number 49 is outside 1 to 48, so the setting is refused with 'C'.
    EXPECT_EQ(ask("2900492134").mid(6, 4), "291C") << "pump numbers go from 1 to 48";
    // The order digits must lie between 1 and 4, so the '5' is refused.
    EXPECT_EQ(ask("2900075134").mid(6, 4), "291C") << "nozzle order digits go from 1 to 4";

    // Synchronising the pointers leaves nothing to read on any channel.
    station().setReadPointer(QByteArray(), station().writePointer);
    FuellingRecord r;
    r.nozzle = 1;
    r.when = fixedNow();
    station().addFuelling(r);
    // A reply longer than the 11-character empty frame shows the new record waiting.
    ASSERT_NE(ask("02A2").size(), 11) << "a fuelling is waiting";
    // 0x1C 0xE0 moves the read pointers to the write pointer, so the next read comes back empty.
    EXPECT_EQ(ask("1CE0").mid(6, 4), "1C00");
    EXPECT_EQ(ask("02A2"), ">!00020245\r");
}
