/*
 * Checks the nozzle command builders, which turn a selected nozzle number and typed values into a
 * UserRequest wrapped in a Result that also carries an error text and flags such as
 * clearSelection, ready and pickMode. A refused command leaves the request empty and states why in
 * the error text. Builders that depend on the pump's setup take a Context of firmware number,
 * family text and, optionally, a PositionTable pointer, through which nozzle positions and price
 * decimal places are found. An inversion is built in two calls, start then complete, and
 * namingNozzle later uses a pending request to prefix result messages with its nozzle.
 */
#include "link/reply_view.h"
#include "session/nozzle_commands.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace qln;
using namespace qln::nozzle;

namespace {
QByteArray argsOf(const Result& r)
{
    return r.request ? r.request->sentArgs() : QByteArray("<none>");
}
} // namespace

TEST(NozzleCommands, MenuCommandsFillTheRequest)
{
    struct Case {
        const char* what;
        Result result;
        int code;
        const char* args;
        const char* label;
        bool clears;
    };
    // The args are the nozzle followed by a two-digit sub-code: Free 01, Blocked 03, Pause 05,
    // SensorOn 06; wireless takes 12 or 11 from the menu label, ignoring the & accelerator; the
    // price read and information sub-codes move from 03 and 04 to 07 and 08 at firmware 609, and
    // the "Orv" family gets 08 already at 500.
    const Case cases[] = {
        {"free", modeCommand(Mode::Free, QStringLiteral("07")), 0x13, "0701", "Modo Livre", true},
        {"blocked", modeCommand(Mode::Blocked, QStringLiteral("07")), 0x13, "0703", "Modo Bloqueado", true},
        {"pause", modeCommand(Mode::Pause, QStringLiteral("33")), 0x13, "3305", "Pausar Abastecimento", true},
        {"sensor on keeps the selection", modeCommand(Mode::SensorOn, QStringLiteral("07")), 0x13, "0706",
         "Habilitar Sensor TGA", false},
        {"wireless off", wirelessCommand(QStringLiteral("Desabilitar Wireless"), QStringLiteral("12")), 0x13, "1212",
         "Desabilitar Wireless", true},
        {"wireless on", wirelessCommand(QStringLiteral("Habilitar Wireless"), QStringLiteral("12")), 0x13, "1211",
         "Habilitar Wireless", true},
        {"wireless on, accelerator", wirelessCommand(QStringLiteral("&Habilitar Wireless"), QStringLiteral("12")), 0x13,
         "1211", "Habilitar Wireless", true},
        {"price read, old firmware", priceReadCommand(QStringLiteral("07"), {608, QStringLiteral("Qui")}), 0x05, "0703",
         "", true},
        {"price read", priceReadCommand(QStringLiteral("07"), {609, QStringLiteral("Qui")}), 0x05, "0707", "", true},
        {"information, 6.08", informationCommand(QStringLiteral("07"), {608, QStringLiteral("Qui")}), 0x05, "0704", "",
         true},
        {"information, 6.09", informationCommand(QStringLiteral("07"), {609, QStringLiteral("Qui")}), 0x05, "0708", "",
         true},
        {"information, controller", informationCommand(QStringLiteral("07"), {500, QStringLiteral("Orv")}), 0x05,
         "0708", "", true},
    };
    for (const Case& c : cases) {
        // ASSERT stops at a case without a request, since the following lines dereference it.
        ASSERT_TRUE(c.result.request) << c.what;
        EXPECT_EQ(c.result.request->code, c.code) << c.what;
        EXPECT_EQ(argsOf(c.result), QByteArray(c.args)) << c.what;
        EXPECT_EQ(c.result.request->label, QString::fromUtf8(c.label)) << c.what;
        EXPECT_EQ(c.result.clearSelection, c.clears) << c.what;
    }
    // An empty selection, or an unrecognised label such as "H", gives no request.
    EXPECT_FALSE(modeCommand(Mode::Free, QString()).request) << "no selection, no request";
    EXPECT_FALSE(wirelessCommand(QStringLiteral("H"), QStringLiteral("12")).request);
    // The upper-case "QUI" family at firmware 700 is refused with an upgrade message instead of a
    // request.
    const Result refused = informationCommand(QStringLiteral("07"), {700, QStringLiteral("QUI")});
    EXPECT_FALSE(refused.request);
    EXPECT_EQ(refused.error, QStringLiteral("Erro, atualize a versão do firmware"));
}

TEST(NozzleCommands, SensorCommandsUseThePositionOfTheNozzle)
{
    PositionTable positions;
    // Position 17 lists nozzle 45 in its second slot, and the sensor commands find the nozzle
    // through the table: 17 = 16 + 1 gives the address 02A2.
    positions.config(17).nozzle = {0, 45, 0, 0};
    const Context ctx{809, QStringLiteral("Qui"), &positions};
    const Result configure = configureSensorCommand(QStringLiteral("45"), ctx);
    ASSERT_TRUE(configure.request);
    EXPECT_EQ(configure.request->code, 0x1D);
    // Configuring sends code 0x1D with the address followed by six more characters and keeps the
    // selection; removing sends the address alone.
    EXPECT_EQ(argsOf(configure), "02A2150120");
    EXPECT_FALSE(configure.clearSelection);
    EXPECT_EQ(argsOf(removeSensorCommand(QStringLiteral("45"), ctx)), "02A2");

    // Nozzle 46 is in no position, so neither command is built, yet removal still asks to clear
    // the selection.
    const Result notListed = removeSensorCommand(QStringLiteral("46"), ctx);
    EXPECT_FALSE(notListed.request);
    EXPECT_TRUE(notListed.clearSelection) << "the selection is cleared all the same";
    EXPECT_FALSE(configureSensorCommand(QStringLiteral("46"), ctx).request);

    EXPECT_EQ(sensorAddress(0), QStringLiteral("01A1"));
    EXPECT_EQ(sensorAddress(5), QStringLiteral("01B2"));
    EXPECT_EQ(sensorAddress(47), QStringLiteral("03D4"));
}

TEST(NozzleCommands, InversionAndUnconfigure)
{
    // Starting gives a request with no arguments yet, not ready and in pick mode, so a second
    // nozzle must be chosen; completing it with 12 appends that nozzle to give 0712 and sets the
    // label.
    Result start = inversionStart(QStringLiteral("07"));
    ASSERT_TRUE(start.request);
    EXPECT_FALSE(start.ready);
    EXPECT_TRUE(start.pickMode);
    EXPECT_EQ(start.request->code, 0x19);
    EXPECT_EQ(start.request->argLength, 0);
    inversionComplete(*start.request, QStringLiteral("12"));
    EXPECT_EQ(start.request->sentArgs(), "0712");
    EXPECT_EQ(start.request->label, QStringLiteral("Inversão de Bicos"));

    const Result un = unconfigureNozzleCommand(QStringLiteral("07"));
    ASSERT_TRUE(un.request);
    EXPECT_EQ(un.request->code, 0x20);
    EXPECT_EQ(un.request->nozzleNumber, 7);
    // 00 and a text with a non-digit give no request.
    EXPECT_FALSE(unconfigureNozzleCommand(QStringLiteral("00")).request);
    EXPECT_FALSE(unconfigureNozzleCommand(QStringLiteral("x7")).request);
}

TEST(NozzleCommands, PriceKeysAndSending)
{
    struct Key {
        const char* text;
        char key;
        int fw;
        int decimals; // -1: not known
        int cursor;   // -1: at the end
        bool accepted;
    };
    // At firmware 608 at most four digits fit, so after 1234 neither a fifth digit nor a comma is
    // taken, while 609 allows six; the comma is never first, '.' and letters are refused and
    // backspace passes.
    const Key keys[] = {
        // The length rules by firmware.
        {"", '1', 608, -1, -1, true},
        {"", ',', 608, -1, -1, false},
        {"123", ',', 608, -1, -1, true},
        {"1234", ',', 608, -1, -1, false},
        {"12345", ',', 609, -1, -1, true},
        {"1234", '5', 608, -1, -1, false},
        {"12,3", '4', 608, -1, -1, true},
        {"12,34", '5', 608, -1, -1, false},
        {"123456", '7', 609, -1, -1, false},
        {"1,5", '.', 608, -1, -1, false},
        {"12", 'a', 608, -1, -1, false},
        {"1234", '\b', 608, -1, -1, true},
        // The pump's price decimal places.
        {"6,50", '1', 809, 2, -1, false},
        {"6,5", '0', 809, 2, -1, true},
        {"6,50", '1', 809, 2, 1, true}, // before the separator: the whole part grows
        {"6", ',', 809, 0, -1, false},
        {"6500", ',', 809, 3, 1, true},
        {"6500", ',', 809, 2, 1, false}, // would leave three places after it
        {"6500", ',', 809, 3, 0, false}, // never first
    };
    // With known places, typing stops once the places after the comma are full unless the cursor
    // is before it, and no comma is taken when places are 0 or when it would leave too many digits
    // after it: 6500 with the cursor at 1 leaves 500, three places.
    for (const Key& k : keys)
        EXPECT_EQ(acceptPriceKey(QString::fromLatin1(k.text), QLatin1Char(k.key), k.fw, k.decimals, k.cursor),
                  k.accepted)
            << k.text << " + " << k.key << " fw " << k.fw << " places " << k.decimals << " at " << k.cursor;

    // Nozzle 7 on a pump with three price places, nozzle 8 on one with none;
    // nothing is known of nozzle 9.
    PositionTable positions;
    // Position 2 holds nozzle 7 with three price places, position 3 nozzle 8 with none; nozzle 9
    // is in no position, so its places are unknown.
    positions.config(2).nozzle = {7, 0, 0, 0};
    positions.config(2).decimalsPrice = 3;
    positions.config(3).nozzle = {8, 0, 0, 0};
    positions.config(3).decimalsPrice = 0;
    struct Price {
        const char* nn;
        const char* price;
        int fw;
        const char* sent;  // text1, or nothing when refused
        const char* error; // the refusal
    };
    // text1 is the nozzle, the level and six price digits: 6,5 on nozzle 7 becomes 6500 in its
    // three places, padded to 006500; digits alone are the pump's units, so 65 on nozzle 8 is
    // 000065, and 12,5 at 608 needs 12500, five digits, over that limit of four.
    const Price prices[] = {
        {"07", "6,5", 809, "071006500", ""},
        {"07", "6.500", 809, "071006500", ""},
        {"07", "6500", 809, "071006500", ""}, // digits alone: the pump's units
        {"07", "0,5", 809, "071000500", ""},
        {"07", "1,5", 608, "071001500", ""},
        {"09", "6500", 809, "091006500", ""},
        {"08", "65", 809, "081000065", ""},
        {"07", "6,5001", 809, "", "Erro, o preço do bico 07 tem 3 casas decimais."},
        {"08", "6,5", 809, "", "Erro, o preço do bico 08 não tem casas decimais."},
        {"09", "6,5", 809, "",
         "Erro, as casas decimais do preço do bico 09 ainda não foram lidas da configuração: digite o preço sem "
         "vírgula, nas unidades da bomba."},
        {"07", "12,5", 608, "", "Erro, o preço tem dígitos demais (no máximo 4)."},
        {"07", "1234567", 809, "", "Erro, o preço tem dígitos demais (no máximo 6)."},
        {"07", "0", 809, "", "Erro, o preço deve ser maior que zero."},
        {"07", "0,000", 809, "", "Erro, o preço deve ser maior que zero."},
        {"07", "", 809, "", "Erro, digite o novo preço."},
        {"07", "1a", 809, "", "Erro, digite um preço válido (somente números)."},
    };
    for (const Price& p : prices) {
        const Result r = newPriceCommand(QString::fromLatin1(p.nn), QString::fromLatin1(p.price), QStringLiteral("1"),
                                         {p.fw, QStringLiteral("Qui"), &positions});
        EXPECT_EQ(r.request ? r.request->text1 : QString(), QString::fromLatin1(p.sent)) << p.nn << " " << p.price;
        EXPECT_EQ(r.error, QString::fromUtf8(p.error)) << p.nn << " " << p.price;
    }
    const Result price = newPriceCommand(QStringLiteral("07"), QStringLiteral("6,5"), QStringLiteral("2"),
                                         {809, QStringLiteral("Qui"), &positions});
    ASSERT_TRUE(price.request);
    EXPECT_EQ(price.request->code, 0x32);
    // The label names the nozzle and the six padded price digits.
    EXPECT_EQ(price.request->label, QStringLiteral("Alterar Preço Bico 07 (006500)"));

    struct Refusal {
        const char* price;
        const char* level;
        int fw;
        const char* family;
        const char* error;
    };
    const Refusal refusals[] = {
        {"15", "0", 700, "QUI", "Erro, Atualize a versão do firmware da Quillonex"},
        {"12", "", 809, "Qui", "Erro, escolha um nível de preço de 0 a 2."},
    };
    for (const Refusal& r : refusals) {
        // These contexts carry no PositionTable; an empty level is refused with the allowed range
        // 0 to 2.
        const Result x = newPriceCommand(QStringLiteral("07"), QString::fromLatin1(r.price),
                                         QString::fromLatin1(r.level), {r.fw, QString::fromLatin1(r.family)});
        EXPECT_FALSE(x.request) << r.price;
        EXPECT_EQ(x.error, QString::fromUtf8(r.error)) << r.price;
    }
    EXPECT_EQ(
        newPriceCommand(QStringLiteral("xx"), QStringLiteral("1"), QStringLiteral("0"), {809, QStringLiteral("Qui")})
            .error,
        QStringLiteral("Erro, bico inválido"));
}

TEST(NozzleCommands, CurrentPriceAsTheWindowShowsIt)
{
    // The price read's reply: the nozzle and sub-code echoed, then the price.
    EXPECT_EQ(priceDigitsOf(ReplyView(test::replyFrame("05"
                                                       "0307"
                                                       "005899",
                                                       false)),
                            '7'),
              QStringLiteral("005899"));
    EXPECT_EQ(priceDigitsOf(ReplyView(test::replyFrame("05"
                                                       "0303"
                                                       "5899",
                                                       false)),
                            '3'),
              QStringLiteral("5899"));
    EXPECT_EQ(priceDigitsOf(ReplyView(test::replyFrame("05"
                                                       "0307"
                                                       "5899",
                                                       false)),
                            '7'),
              QString())
        << "cut short";
    EXPECT_EQ(priceDigitsOf(ReplyView(test::replyFrame("05"
                                                       "0307"
                                                       "00A899",
                                                       false)),
                            '7'),
              QString());

    struct Case {
        const char* digits;
        int decimals;
        const char* text;
    };
    // The last decimals digits go after a comma and the whole part loses its leading zeros down to
    // one: 000050 at 2 is 0,50; places -1 and 0 keep the digits whole, still without leading
    // zeros, and an empty text stays empty.
    const Case cases[] = {
        {"005899", 3, "5,899"},   {"006500", 3, "6,500"}, {"000050", 2, "0,50"}, {"000000", 2, "0,00"},
        {"123456", 3, "123,456"}, {"005899", -1, "5899"}, {"001234", 0, "1234"}, {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(priceText(QString::fromLatin1(c.digits), c.decimals), QString::fromLatin1(c.text))
            << c.digits << " at " << c.decimals;
}

TEST(NozzleCommands, ResultsNameTheirNozzle)
{
    const auto request = [](const Result& r) { return *r.request; };
    UserRequest inversion = request(inversionStart(QStringLiteral("01")));
    inversionComplete(inversion, QStringLiteral("02"));
    const UserRequest free7 = request(modeCommand(Mode::Free, QStringLiteral("07")));
    const QString ok = QStringLiteral("Configuração do usuário 'Modo Livre': Sucesso na execução do comando!");
    struct Case {
        const char* what;
        UserRequest pending;
        QString text;
        QString shown;
    };
    // A text quoting the pending request's label or the generic no-reply message gets "Bico 07 –
    // "; a message about another command, no pending request, or a label that already names its
    // nozzle leaves the text unchanged, and an inversion names both nozzles.
    const Case cases[] = {
        {"a mode", free7, ok, QStringLiteral("Bico 07 – ") + ok},
        {"no reply", free7, QStringLiteral("Erro: Quillonex não respondeu ao comando solicitado pelo usuário..."),
         QStringLiteral("Bico 07 – Erro: Quillonex não respondeu ao comando solicitado pelo usuário...")},
        {"another message meanwhile", free7, QStringLiteral("Erro: Quillonex não respondeu ao comando 'Status'"),
         QStringLiteral("Erro: Quillonex não respondeu ao comando 'Status'")},
        {"nothing pending", UserRequest{}, ok, ok},
        {"named already",
         request(newPriceCommand(QStringLiteral("03"), QStringLiteral("65"), QStringLiteral("0"),
                                 {809, QStringLiteral("Qui")})),
         QStringLiteral("Configuração do usuário 'Alterar Preço Bico 03 (000065)': Sucesso"),
         QStringLiteral("Configuração do usuário 'Alterar Preço Bico 03 (000065)': Sucesso")},
        {"an inversion", inversion, QStringLiteral("Configuração do usuário 'Inversão de Bicos': Sucesso"),
         QStringLiteral("Bicos 01 e 02 – Configuração do usuário 'Inversão de Bicos': Sucesso")},
        {"a nozzle removed", request(unconfigureNozzleCommand(QStringLiteral("12"))),
         QStringLiteral("Configuração do usuário 'Desconfigurar Bico': Sucesso"),
         QStringLiteral("Bico 12 – Configuração do usuário 'Desconfigurar Bico': Sucesso")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namingNozzle(c.pending, c.text), c.shown) << c.what;
}

TEST(NozzleCommands, PresetValueAndDecimals)
{
    QString decimals = QStringLiteral("5");
    // The decimals string is padded on the right to two characters in place, 5 to 50, and put
    // after the value left-padded with zeros: 12 and 50 give 00001250, eight characters at
    // firmware 700.
    const Result p = presetCommand(QStringLiteral("07"), QStringLiteral("12"), decimals, 1, QStringLiteral("0"),
                                   {700, QStringLiteral("Qui")});
    ASSERT_TRUE(p.request);
    EXPECT_EQ(decimals, QStringLiteral("50"));
    EXPECT_EQ(p.request->text1, QStringLiteral("00001250"));
    EXPECT_EQ(p.request->code, 0x31);
    EXPECT_EQ(p.request->nozzleNumber, 7);
    EXPECT_EQ(p.request->auxNumber, 1);
    EXPECT_EQ(p.request->text2, QStringLiteral("0"));
    EXPECT_EQ(p.request->label, QStringLiteral("Pré-Determinação Bico 07 (00001250)"));

    decimals = QStringLiteral("25");
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("123456"), decimals, 0, QStringLiteral("1"),
                            {809, QStringLiteral("Qui")})
                  .request->text1,
              QStringLiteral("12345625"))
        << "six value characters and two decimals fill the field exactly";

    decimals.clear();
    // At firmware 600 the field is six characters, four value digits and two decimals, and an
    // empty decimals string becomes 00.
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("9"), decimals, 0, QStringLiteral("0"),
                            {600, QStringLiteral("Qui")})
                  .request->text1,
              QStringLiteral("000900"));
    EXPECT_EQ(decimals, QStringLiteral("00"));

    decimals.clear();
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("12345"), decimals, 0, QStringLiteral("0"),
                            {600, QStringLiteral("Qui")})
                  .error,
              QStringLiteral("Erro, o valor tem dígitos demais (no máximo 4)."))
        << "never truncated";
    // -1 is not a valid value, and the "QUI" family at firmware 799 is refused with an upgrade
    // message.
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("-1"), decimals, 0, QStringLiteral("0"),
                            {809, QStringLiteral("Qui")})
                  .error,
              QStringLiteral("Erro, digite um valor válido"));
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("10"), decimals, 0, QStringLiteral("0"),
                            {799, QStringLiteral("QUI")})
                  .error,
              QStringLiteral("Erro, Atualize a versão do firwmare!"));
    QString zeros = QStringLiteral("0");
    // A zero value is refused, and the refusal leaves the caller's decimals string unpadded; 0
    // with decimals 5 is a nonzero amount and is accepted.
    EXPECT_EQ(presetCommand(QStringLiteral("07"), QStringLiteral("00"), zeros, 0, QStringLiteral("0"),
                            {809, QStringLiteral("Qui")})
                  .error,
              QStringLiteral("Erro, o valor deve ser maior que zero."));
    EXPECT_EQ(zeros, QStringLiteral("0")) << "a refused preset leaves the field as it was";
    // decimals is assigned 5 inside the argument list, so the string passed by reference is that
    // one.
    EXPECT_TRUE(presetCommand(QStringLiteral("07"), QStringLiteral("0"), decimals = QStringLiteral("5"), 0,
                              QStringLiteral("0"), {809, QStringLiteral("Qui")})
                    .request)
        << "half a unit is a preset";
    EXPECT_EQ(levelText(QStringLiteral("1")), QStringLiteral("1 - Crédito"));
    EXPECT_EQ(levelText(QStringLiteral("7")), QStringLiteral("2 - Débito"));
}
