// Name tables, result texts, addresses, and the reading of the replies that
// fill the device information.
#include "session/catalogue.h"
#include "session/device_info.h"
#include "session/name_tables.h"
#include "session/nozzle_table.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace qln;
using qln::test::replyFrame;

namespace {
// A reply frame as the parser keeps it: without the carriage return.
QByteArray frame(const QByteArray& payload)
{
    // Passing false drops the trailing carriage return; the URL test asserts that the
    // five-character payload "33000" becomes a 13-byte frame, so the helper wraps that payload in
    // eight bytes of framing.
    return replyFrame(payload, false);
}
} // namespace

TEST(NameTables, ProtocolsAndProducts)
{
    EXPECT_EQ(PumpProtocolName(0), QStringLiteral("Nenhuma"));
    EXPECT_EQ(PumpProtocolName(31), QStringLiteral("Bico de Óleo"));
    EXPECT_EQ(PumpProtocolName(72), QStringLiteral("Gilbc Encore 775"));
    // Codes past the last named one, 72, fall back to "desconhecida"; 73 checks the edge and 255
    // the top of a byte.
    EXPECT_EQ(PumpProtocolName(73), QStringLiteral("desconhecida"));
    EXPECT_EQ(PumpProtocolName(255), QStringLiteral("desconhecida"));
    for (int c : {21, 24, 43, 50, 56})
        EXPECT_TRUE(IsIdentifierProtocol(c)) << c;
    EXPECT_FALSE(IsIdentifierProtocol(1));
    EXPECT_EQ(ProductName(20, QStringLiteral("Qui")), QStringLiteral("Óleo lubrificante"));
    EXPECT_EQ(ProductName(26, QStringLiteral("Qui")), QStringLiteral("Graxa"));
    // Product names depend on both code and family text; for "Qui", 0 and 27 give an empty string
    // rather than a fallback text, unlike the protocol names.
    EXPECT_TRUE(ProductName(27, QStringLiteral("Qui")).isEmpty());
    EXPECT_TRUE(ProductName(0, QStringLiteral("Qui")).isEmpty());
    EXPECT_EQ(ProductName(12, QStringLiteral("Orv")), QStringLiteral("GLP"));
    EXPECT_TRUE(ProductName(13, QStringLiteral("Orv")).isEmpty());
    // The family text is compared exactly, so "QUI" is not treated as "Qui" or "Orv", yet code 1
    // still gets a name.
    EXPECT_EQ(ProductName(1, QStringLiteral("QUI")), QStringLiteral("Gasolina Comum")) << "the family text is exact";
}

TEST(Catalogue, ResultTextsAndAddresses)
{
    EXPECT_EQ(resultText('0'), QStringLiteral("Sucesso na execução do comando!"));
    // Some result texts contain non-breaking spaces (U+00A0), and the comparison needs those exact
    // characters, not ordinary spaces.
    EXPECT_EQ(resultText('8'), QStringLiteral("Bico\u00A0abastecendo?"));
    EXPECT_EQ(resultText('E'), QStringLiteral("Erro\u00A0Comando\u00A0inválido"));
    EXPECT_EQ(resultText('Z'), QStringLiteral("Mensagem do QLN Console: resposta desconhecida... Código: 'Z'"));
    // The cases agree with 16 positions per leading pair, four letters of four digits each: 47 =
    // 2·16 + 3·4 + 3 gives 03, D, 4, and 48 is past the last position, so empty.
    EXPECT_EQ(positionAddress(0), QStringLiteral("01A1"));
    EXPECT_EQ(positionAddress(5), QStringLiteral("01B2"));
    EXPECT_EQ(positionAddress(47), QStringLiteral("03D4"));
    EXPECT_TRUE(positionAddress(48).isEmpty());
    EXPECT_EQ(commandTexts(Command::Status).noReply,
              QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Status'."));
    // Each command carries its own no-reply timeout, here 2000 ms for View and 2500 ms for Clock.
    EXPECT_EQ(commandTexts(Command::View).noReplyMs, 2000);
    EXPECT_EQ(commandTexts(Command::Clock).noReplyMs, 2500);
}

TEST(DeviceInformation, FirmwareClockAndShortReplies)
{
    // Both parts are read as hexadecimal and combined as major·100 + minor: "0A.01" gives 10·100 +
    // 1 = 1001; a part that does not parse makes the whole result 0.
    EXPECT_EQ(DeviceInfo::firmwareNumberOf(QStringLiteral("05.08")), 508);
    EXPECT_EQ(DeviceInfo::firmwareNumberOf(QStringLiteral("0A.01")), 1001);
    EXPECT_EQ(DeviceInfo::firmwareNumberOf(QStringLiteral("0A.x1")), 0);

    // The date digits 240315 come back as day/month/year 15/03/24, the weekday digit 6 as
    // "(sexta)" and 143055 as 14:30:55.
    const QByteArray clock = frame("0B2403150"
                                   "6"
                                   "143055");
    const DeviceClock c = DeviceInfo::parseClock(ReplyView(clock));
    EXPECT_EQ(c.date, QStringLiteral("15/03/24"));
    EXPECT_EQ(c.time, QStringLiteral("14:30:55"));
    EXPECT_EQ(c.weekday, QStringLiteral("(sexta)"));

    // A reply far shorter than its layout leaves the fields empty and never
    // reads past its end (nor its checksum as data).
    const QByteArray shortIdent = frame("12");
    const Identification id = DeviceInfo::parseIdentification(ReplyView(shortIdent));
    EXPECT_EQ(id.firmwareNumber, 0);
    EXPECT_TRUE(id.ip.isEmpty());
    EXPECT_FALSE(id.certificateValid);
    EXPECT_EQ(id.batteryState, '\0');
}

TEST(DeviceInformation, CloudFlagsAndServerTexts)
{
    EXPECT_EQ(DeviceInfo::parseCloudFlags(ReplyView(frame("050010"
                                                          "00000000"))),
              0u);
    // Read as hexadecimal, 00000301 is 0x301, which sets bits 0, 8 and 9.
    const std::uint32_t f = DeviceInfo::parseCloudFlags(ReplyView(frame("050010"
                                                                        "00000301")));
    EXPECT_EQ(f, (1u << 0) | (1u << 8) | (1u << 9));

    // 14 raw characters, the carriage return counted: no URL.
    const QByteArray empty = frame("33000");
    ASSERT_EQ(empty.size() + 1, 14);
    EXPECT_TRUE(DeviceInfo::parseDelmaravicUrl(ReplyView(empty)).isEmpty());
    EXPECT_EQ(DeviceInfo::parseDelmaravicUrl(ReplyView(frame("331\"http://a.b/c\""))), QStringLiteral("http://a.b/c"));

    QString t;
    // An unquoted "A" maps to a fixed text, a quoted name comes back without quotes, empty quotes
    // give a different fixed text, and an unknown letter such as X makes the call return false.
    EXPECT_TRUE(DeviceInfo::parseVantorellText(ReplyView(frame("330A")), &t));
    EXPECT_EQ(t, QStringLiteral("Servidor não configurado"));
    EXPECT_TRUE(DeviceInfo::parseVantorellText(ReplyView(frame("330\"mqtt.x\"")), &t));
    EXPECT_EQ(t, QStringLiteral("mqtt.x"));
    EXPECT_TRUE(DeviceInfo::parseVantorellText(ReplyView(frame("330\"\"")), &t));
    EXPECT_EQ(t, QStringLiteral("Não configurado"));
    EXPECT_FALSE(DeviceInfo::parseVantorellText(ReplyView(frame("330X")), &t));
    EXPECT_EQ(DeviceInfo::mqttStateText('X'), QStringLiteral("X"));
    EXPECT_EQ(DeviceInfo::mqttStateText('F'), QStringLiteral("F: Conectado - Aguardando registro de interesse"));
}

TEST(DeviceInformation, ControllerRecord)
{
    // pN1 reads as Normal polarity, IP as a fixed address, the second group i2;h2;f2;s2 fills
    // icoms[1], and a partner of several letters followed by N means logged in and not locked.
    const QByteArray full = frame("36;vi;v;d;lead;li;ca;pN1;sd;cnpj;mac;ip;IP;type;ser;i2;h2;f2;s2;iX;end;Parceiro;N");
    const OrvanelInfo o = DeviceInfo::parseOrvanel(ReplyView(full));
    EXPECT_EQ(o.versionInfo, QStringLiteral("vi"));
    EXPECT_EQ(o.polarity, QStringLiteral("Normal"));
    EXPECT_EQ(o.dhcp, QStringLiteral("Não (IP Fixo)"));
    EXPECT_EQ(o.icoms[1].firmware, QStringLiteral("f2"));
    EXPECT_EQ(o.partner, QStringLiteral("Parceiro"));
    EXPECT_TRUE(o.loggedIn);
    EXPECT_EQ(o.lockedText, QStringLiteral("Não"));

    // An empty field shifts everything after it; a one-letter partner is not
    // a login.
    const QByteArray shifted = frame("36;vi;;v;d;lead;li;ca;x;sd;cnpj;mac;ip;DHCP;type;ser;end;P;T");
    const OrvanelInfo s = DeviceInfo::parseOrvanel(ReplyView(shifted));
    EXPECT_EQ(s.version, QStringLiteral("v"));
    EXPECT_EQ(s.polarity, QStringLiteral("Invertida"));
    EXPECT_EQ(s.partner, QStringLiteral("P"));
    EXPECT_FALSE(s.loggedIn);
    EXPECT_EQ(s.lockedText, QStringLiteral("Sim"));
}

TEST(NozzleTableModel, StatusViewAndReset)
{
    NozzleTable t;
    int changes = 0;
    QObject::connect(&t, &NozzleTable::cellChanged, [&](int) { ++changes; });
    // Ten characters set nozzles 1 to 10 and the other 89 become 'N', so a fresh table signals
    // cellChanged 99 times; '#' shows as blocked like 'B', and 'n' and a space both show as not
    // configured.
    t.applyStatus("LB#FCAPEn ");
    EXPECT_EQ(changes, 99);
    const int expected[] = {kFree,     kBlocked, kBlocked, kFailure,       kFinished,
                            kFuelling, kReady,   kWaiting, kNotConfigured, kNotConfigured};
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(t.cell(n).displayState, expected[n - 1]) << n;
    EXPECT_EQ(t.cell(7).hint, QStringLiteral("Bico 7: Pronto p/ abastecer"));
    changes = 0;
    t.applyStatus("LB#FCAPEn ");
    EXPECT_EQ(changes, 0) << "unchanged characters change nothing";
    // A status longer than 99 characters is dropped as a whole, not cut down to 99.
    t.applyStatus(QByteArray(100, 'L'));
    EXPECT_EQ(changes, 0) << "more than 99 characters are ignored";
    // Nozzles 11 to 99 already hold 'N', but the 'n' and the space on nozzles 9 and 10 differ from
    // 'N', so all ten of the first cells change.
    t.applyStatus("");
    EXPECT_EQ(changes, 10) << "every nozzle not already 'N' becomes not configured";
    t.reset();
    EXPECT_EQ(t.cell(1).statusChar, '\0');

    // Each record is a two-digit nozzle, six value digits and a 16-character card: 001250 shows as
    // 0012,50, a card of zeros shows as no card, nozzle 00 yields no row, and nozzle 07's card is
    // stored on cell 7.
    t.applyView(QByteArray("05001250"
                           "0000000000000000"
                           "00000100"
                           "AAAAAAAAAAAAAAAA"
                           "07999999"
                           "1234567890ABCDEF"));
    ASSERT_EQ(t.viewRows().size(), 2) << "nozzle 00 is skipped";
    EXPECT_EQ(t.viewRows()[0].value, QStringLiteral("0012,50"));
    EXPECT_TRUE(t.viewRows()[0].card.isEmpty());
    EXPECT_EQ(t.cell(7).cardId, QStringLiteral("1234567890ABCDEF"));
}
