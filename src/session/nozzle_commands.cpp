/*
 * Builds the operator's nozzle commands as UserRequest values inside a Result, checking the typed
 * text first and returning an error text instead of a request when a check fails. In most commands
 * an empty nozzle selection yields an empty Result with neither. Field widths and sub-codes depend
 * on whether the firmware reaches fw::kWideValues, and some commands are refused for the "QUI"
 * family below fw::kNozzleWindows. Sensor commands turn the nozzle into a pump position through
 * the context's position table, and the price helpers format, filter and parse prices using that
 * position's decimal count. The nozzle inversion takes two calls: inversionStart, then
 * inversionComplete once the second nozzle is picked.
 */
#include "session/nozzle_commands.h"

#include "link/reply_view.h"
#include "session/firmware_gates.h"

namespace qln::nozzle {

namespace {

// Gives two uppercase hex digits, zero-padded: 7 gives "07" and 17 gives "11". Values above 255
// give more digits.
QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// An empty text does not count as a number here, so callers that use this as a check also reject
// empty input.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The selected nozzle as a number 1..99, or 0.
int nozzleNumber(const QString& nn)
{
    // toInt fails on non-numeric text. A result of 0 doubles as "no nozzle" for callers.
    bool ok = false;
    const int n = nn.toInt(&ok);
    return ok && n >= 1 && n <= 99 ? n : 0;
}

// argLength is set from the encoded arguments so the request counts as complete; inversionStart
// overrides it.
UserRequest rawRequest(std::uint8_t code, const QString& args, const QString& label)
{
    UserRequest u;
    u.code = code;
    u.args = args.toLatin1();
    u.argLength = static_cast<int>(u.args.size());
    u.label = label;
    return u;
}

bool oldQuillonFirmware(const Context& ctx)
{
    // The family text is compared exactly as "QUI".
    return ctx.family == QLatin1String("QUI") && ctx.firmware < fw::kNozzleWindows;
}

} // namespace

Result modeCommand(Mode mode, const QString& nn)
{
    Result r;
    if (nn.isEmpty())
        return r;
    // The labels are indexed by the mode's numeric value, so entry 0 is an empty label and the
    // order must follow the values of the Mode enumerators.
    static const char* labels[] = {"",
                                   "Modo Livre",
                                   "Modo Autorizado",
                                   "Modo Bloqueado",
                                   "Parar abastecimento",
                                   "Pausar Abastecimento",
                                   "Habilitar Sensor TGA",
                                   "Desabilitar Sensor TGA"};
    const int sub = static_cast<int>(mode);
    // The arguments are the nozzle text followed by the mode value as two hex digits; for example,
    // nozzle "03" and value 4 give "0304".
    r.request = rawRequest(0x13, nn + hex2(sub), QString::fromUtf8(labels[sub]));
    // Only the two sensor modes keep the selection.
    r.clearSelection = mode != Mode::SensorOn && mode != Mode::SensorOff;
    return r;
}

Result wirelessCommand(const QString& caption, const QString& nn)
{
    Result r;
    if (nn.isEmpty() || caption.size() < 2)
        return r;
    // The caption may carry an accelerator mark before its first letter.
    const bool enable = caption[0] == QLatin1Char('H') || caption[1] == QLatin1Char('H');
    // Any other caption, such as "Desabilitar" or "&Desabilitar", disables. "11" enables and "12"
    // disables, and either is appended to the nozzle.
    r.request = rawRequest(0x13, nn + (enable ? QStringLiteral("11") : QStringLiteral("12")),
                           enable ? QStringLiteral("Habilitar Wireless") : QStringLiteral("Desabilitar Wireless"));
    r.clearSelection = true;
    return r;
}

Result informationCommand(const QString& nn, const Context& ctx)
{
    Result r;
    if (nn.isEmpty())
        return r;
    // This is checked before the request is built, so this family and firmware get only the error
    // text.
    if (oldQuillonFirmware(ctx)) {
        r.error = QStringLiteral("Erro, atualize a versão do firmware");
        return r;
    }
    // The "Orv" family uses the extended sub-code "08" at any firmware; other families need
    // fw::kWideValues.
    const bool extended = ctx.firmware >= fw::kWideValues || ctx.family == QLatin1String("Orv");
    r.request = rawRequest(0x05, nn + (extended ? QStringLiteral("08") : QStringLiteral("04")), QString());
    r.clearSelection = true;
    return r;
}

Result priceReadCommand(const QString& nn, const Context& ctx)
{
    Result r;
    if (nn.isEmpty())
        return r;
    // The sub-code chosen here ("07" or "03") is the one priceDigitsOf later reads back to learn
    // the price width.
    r.request = rawRequest(0x05, nn + (ctx.firmware >= fw::kWideValues ? QStringLiteral("07") : QStringLiteral("03")),
                           QString());
    r.clearSelection = true;
    return r;
}

Result inversionStart(const QString& nn)
{
    Result r;
    if (nn.isEmpty())
        return r;
    UserRequest u = rawRequest(0x19, nn, QStringLiteral("Inversão de Bicos"));
    u.argLength = 0; // not ready until the second nozzle is picked
    r.request = u;
    // ready false and pickMode true tell the caller to wait for a second nozzle pick and then call
    // inversionComplete.
    r.ready = false;
    r.pickMode = true;
    r.clearSelection = true;
    return r;
}

void inversionComplete(UserRequest& u, const QString& second)
{
    // Keeps the first nozzle's two characters and appends the first two of the second: "03" and
    // "07" give "0307". argLength 4 marks the request complete.
    u.args = u.args.left(2) + second.left(2).toLatin1();
    u.argLength = 4;
}

int positionOfNozzle(int n, const PositionTable& positions)
{
    // Positions are scanned in order and the first slot listing the nozzle wins, so a nozzle
    // listed twice resolves to the lower position.
    if (n < 1 || n > 99)
        return -1;
    for (int p = 0; p < PositionTable::kPositions; ++p) {
        for (int slotNozzle : positions.config(p).nozzle) {
            if (slotNozzle == n)
                return p;
        }
    }
    return -1;
}

QString sensorAddress(int p)
{
    if (p < 0 || p > 47)
        return {};
    // Each group holds sixteen positions, numbered in hex from 01; within a group there are four
    // letters A..D, each with four slots 1..4. Position 21 gives group 21/16+1 = "02", letter
    // (21/4)%4 = 1 → 'B' and digit 21%4 = 1 → '2', so "02B2"; position 47 gives "03D4".
    return hex2(p / 16 + 1) + QLatin1Char(static_cast<char>('A' + (p / 4) % 4))
           + QLatin1Char(static_cast<char>('1' + p % 4));
}

Result configureSensorCommand(const QString& nn, const Context& ctx)
{
    Result r;
    // A missing position table, an unparsable nozzle (nozzleNumber 0) and an unlisted nozzle all
    // end as -1.
    const int p = ctx.positions ? positionOfNozzle(nozzleNumber(nn), *ctx.positions) : -1;
    if (p < 0)
        return r; // no position lists the nozzle: nothing happens
    // The request carries the position's address followed by a fixed suffix. Unlike removal, the
    // selection flag is not set here.
    r.request = rawRequest(0x1D, sensorAddress(p) + QStringLiteral("150120"), QStringLiteral("Configurar Sensor"));
    return r;
}

Result removeSensorCommand(const QString& nn, const Context& ctx)
{
    Result r;
    // The flag is set before the lookup, so the selection is cleared even when no position lists
    // the nozzle and no request is built.
    r.clearSelection = true;
    const int p = ctx.positions ? positionOfNozzle(nozzleNumber(nn), *ctx.positions) : -1;
    if (p < 0)
        return r;
    r.request = rawRequest(0x1E, sensorAddress(p), QStringLiteral("Desconfigurar Sensor TGA"));
    return r;
}

Result unconfigureNozzleCommand(const QString& nn)
{
    Result r;
    bool ok = false;
    const int n = nn.toInt(&ok);
    // Only a parse failure or 0 is refused. The number goes into nozzleNumber, not into the
    // argument text.
    if (!ok || n == 0)
        return r;
    UserRequest u;
    u.code = 0x20;
    u.nozzleNumber = static_cast<std::int16_t>(n);
    u.label = QStringLiteral("Desconfigurar Bico");
    r.request = u;
    r.clearSelection = true;
    return r;
}

int priceDecimals(int n, const PositionTable* positions)
{
    // -1 means the decimals are unknown: there is no table, or no position lists the nozzle.
    if (!positions)
        return -1;
    const int p = positionOfNozzle(n, *positions);
    return p < 0 ? -1 : positions->config(p).decimalsPrice;
}

int priceWidth(int firmware)
{
    return firmware >= fw::kWideValues ? 6 : 4;
}

QString priceDigitsOf(const ReplyView& reply, char subCode)
{
    // Data after the reply code: the nozzle and sub-code echoed (4), then
    // the price.
    const int width = subCode == '7' ? 6 : 4;
    // The price sits at a fixed offset. A short reply or any non-digit gives an empty text rather
    // than a partial price.
    const QByteArray digits = reply.mid(12, width);
    const QString text = QString::fromLatin1(digits);
    return digits.size() == width && allDigits(text) ? text : QString();
}

QString priceText(const QString& digits, int decimals)
{
    if (!allDigits(digits))
        return {};
    // With zero or unknown (negative) decimals, the digits print as whole units with leading zeros
    // dropped, keeping one digit: "0045" gives "45".
    if (decimals <= 0) {
        QString units = digits;
        while (units.size() > 1 && units.startsWith(QLatin1Char('0')))
            units.remove(0, 1);
        return units;
    }
    // Padding to decimals + 1 guarantees at least one whole digit: "5" with 2 decimals becomes
    // "005" and prints "0,05", while "1250" with 2 decimals prints "12,50".
    QString padded = digits.rightJustified(decimals + 1, QLatin1Char('0'));
    QString whole = padded.left(padded.size() - decimals);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    return whole + QLatin1Char(',') + padded.right(decimals);
}

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

qsizetype separatorAt(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSeparator(text[i]))
            return i;
    }
    return -1;
}

} // namespace

bool acceptPriceKey(const QString& text, QChar key, int firmware, int decimals, qsizetype cursor)
{
    // Backspace is always let through so the field can be emptied.
    if (key == QChar(8))
        return true; // backspace
    const bool wide = firmware >= fw::kWideValues;
    const qsizetype separator = separatorAt(text);
    const bool hasSeparator = separator >= 0;
    if (cursor < 0 || cursor > text.size())
        cursor = text.size();
    if (isSeparator(key)) {
        // At most one separator is allowed, never as the first character, and not once the text is
        // longer than five characters (wide firmware) or three.
        if (hasSeparator || text.isEmpty() || cursor == 0 || text.size() > (wide ? 5 : 3))
            return false;
        // A pump without price decimals has no fraction; the digits after
        // the cursor would become one longer than it has.
        return decimals < 0 || (decimals > 0 && text.size() - cursor <= decimals);
    }
    if (key < QLatin1Char('0') || key > QLatin1Char('9'))
        return false; // only digits make a price
    // The separator counts as a character, so the limit rises by one when it is present; the digit
    // limit stays four, or six at wide firmware.
    const int limit = hasSeparator ? (wide ? 7 : 5) : (wide ? 6 : 4);
    if (text.size() >= limit)
        return false;
    // Typing in the fraction with known decimals is allowed only while it is shorter than that
    // count. With 2 decimals and the cursor after the 3, "12,3" accepts one more digit and "12,34"
    // accepts none.
    if (hasSeparator && decimals >= 0 && cursor > separator)
        return text.size() - separator - 1 < decimals;
    return true;
}

Result newPriceCommand(const QString& nn, const QString& priceText, const QString& levelText, const Context& ctx)
{
    Result r;
    if (oldQuillonFirmware(ctx)) {
        r.error = QStringLiteral("Erro, Atualize a versão do firmware da Quillonex");
        return r;
    }
    bool ok = false;
    const int n = nn.toInt(&ok);
    // Nozzle 0 passes this check; only text that does not parse, or a negative number, is refused.
    if (!ok || n < 0) {
        r.error = QStringLiteral("Erro, bico inválido");
        return r;
    }
    const QString text = priceText.trimmed();
    if (text.isEmpty()) {
        r.error = QStringLiteral("Erro, digite o novo preço.");
        return r;
    }
    const qsizetype separator = separatorAt(text);
    // With a separator (',' or '.'), the fraction is turned into the pump's units by padding it to
    // the position's decimal count: "4,5" with 3 decimals becomes "4" + "500" = "4500".
    QString digits = separator < 0 ? text : text.left(separator);
    if (separator >= 0) {
        const QString fraction = text.mid(separator + 1);
        if (!fraction.isEmpty() && !allDigits(fraction)) {
            r.error = QStringLiteral("Erro, digite um preço válido (somente números).");
            return r;
        }
        // A typed fraction needs the decimals read from the configuration; without them the price
        // must be typed as a whole number in pump units.
        const int decimals = priceDecimals(n, ctx.positions);
        if (decimals < 0) {
            r.error = QStringLiteral("Erro, as casas decimais do preço do bico %1 ainda não foram lidas da "
                                     "configuração: digite o preço sem vírgula, nas unidades da bomba.")
                          .arg(nn);
            return r;
        }
        if (fraction.size() > decimals) {
            r.error = decimals == 0
                          ? QStringLiteral("Erro, o preço do bico %1 não tem casas decimais.").arg(nn)
                          : QStringLiteral("Erro, o preço do bico %1 tem %2 casas decimais.").arg(nn).arg(decimals);
            return r;
        }
        // A leading separator, as in ",5", gets a zero whole part before the fraction is appended.
        if (digits.isEmpty())
            digits = QStringLiteral("0");
        digits += fraction.leftJustified(decimals, QLatin1Char('0'));
    }
    if (!allDigits(digits)) {
        r.error = QStringLiteral("Erro, digite um preço válido (somente números).");
        return r;
    }
    // Leading zeros are dropped before the zero and width checks, so "0045" counts as two digits.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits == QLatin1String("0")) {
        r.error = QStringLiteral("Erro, o preço deve ser maior que zero.");
        return r;
    }
    // The limit is four digits, or six at fw::kWideValues.
    if (digits.size() > priceWidth(ctx.firmware)) {
        r.error = QStringLiteral("Erro, o preço tem dígitos demais (no máximo %1).").arg(priceWidth(ctx.firmware));
        return r;
    }
    if (levelText.size() != 1 || !allDigits(levelText)) {
        r.error = QStringLiteral("Erro, escolha um nível de preço de 0 a 2.");
        return r;
    }
    // The price is always six digits on the wire, whatever the firmware: nozzle "03", level "1"
    // and "4500" give text1 "031004500".
    digits = digits.rightJustified(6, QLatin1Char('0'));
    UserRequest u;
    u.code = 0x32;
    u.text1 = nn.left(2) + levelText + digits;
    u.label = QStringLiteral("Alterar Preço Bico ") + nn + QStringLiteral(" (") + digits + QLatin1Char(')');
    r.request = u;
    return r;
}

int presetValueLength(int firmware)
{
    return firmware >= fw::kWideValues ? 6 : 4;
}

Result presetCommand(const QString& nn, const QString& valueText, QString& decimals, int type, const QString& level,
                     const Context& ctx)
{
    Result r;
    if (oldQuillonFirmware(ctx)) {
        r.error = QStringLiteral("Erro, Atualize a versão do firwmare!");
        return r;
    }
    // The value text must be digits and not empty. Its limit is four digits, or six at
    // fw::kWideValues.
    if (!allDigits(valueText)) {
        r.error = QStringLiteral("Erro, digite um valor válido");
        return r;
    }
    if (valueText.size() > presetValueLength(ctx.firmware)) {
        r.error =
            QStringLiteral("Erro, o valor tem dígitos demais (no máximo %1).").arg(presetValueLength(ctx.firmware));
        return r;
    }
    if (!decimals.isEmpty() && !allDigits(decimals)) {
        r.error = QStringLiteral("Erro, as casas decimais devem ser números.");
        return r;
    }
    if (decimals.size() > 2) {
        r.error = QStringLiteral("Erro, no máximo 2 casas decimais.");
        return r;
    }
    // Decimals are completed to exactly two digits on the right: "" becomes "00" and "5" becomes
    // "50", so "5" means five tenths.
    QString completed = decimals;
    if (completed.isEmpty())
        completed = QStringLiteral("00");
    else if (completed.size() == 1)
        completed += QLatin1Char('0');
    const QString whole = valueText + completed;
    // Zero is checked on the value and its decimals together, so "0" with "05" passes.
    if (whole.count(QLatin1Char('0')) == whole.size()) {
        r.error = QStringLiteral("Erro, o valor deve ser maior que zero.");
        return r;
    }
    // The caller's decimals text is rewritten with the completed value before the nozzle check, so
    // it changes even when the nozzle is then refused.
    decimals = completed;
    const int width = ctx.firmware >= fw::kWideValues ? 8 : 6;
    // Value and decimals are right-aligned in six digits, or eight at fw::kWideValues: "25" and
    // "50" give "002550" at narrow firmware.
    const QString digits = (valueText + decimals).rightJustified(width, QLatin1Char('0'));
    if (digits.size() > width) {
        r.error = QStringLiteral("Erro, o valor tem dígitos demais.");
        return r;
    }
    bool ok = false;
    const int n = nn.toInt(&ok);
    if (!ok || n < 1 || n > 99) {
        r.error = QStringLiteral("Erro, bico inválido");
        return r;
    }
    UserRequest u;
    u.code = 0x31;
    u.nozzleNumber = static_cast<std::int16_t>(n);
    u.auxNumber = static_cast<std::int16_t>(type);
    u.text1 = digits;
    u.text2 = level;
    u.label = QStringLiteral("Pré-Determinação Bico ") + nn + QStringLiteral(" (") + digits + QLatin1Char(')');
    r.request = u;
    return r;
}

int requestNozzle(const UserRequest& u)
{
    // Each code keeps the nozzle in a different field: the first two argument characters, the
    // nozzleNumber field, or the first two characters of text1. A result of 0 means no nozzle.
    const auto number = [](const QString& nn) { return nozzleNumber(nn.left(2)); };
    switch (u.code) {
    case 0x05:
    case 0x13:
    case 0x19: return u.args.size() >= 2 ? number(QString::fromLatin1(u.args.left(2))) : 0;
    case 0x20:
    case 0x31: return u.nozzleNumber >= 1 && u.nozzleNumber <= 99 ? u.nozzleNumber : 0;
    case 0x32: return number(u.text1);
    default: return 0;
    }
}

QString namingNozzle(const UserRequest& u, const QString& text)
{
    // Only pending requests are named; any other text passes through unchanged.
    if (!u.pending())
        return text;
    // The prefix is added only when the text is about this request, meaning it quotes the label or
    // refers to the user.
    const bool aboutIt = (!u.label.isEmpty() && text.contains(u.label)) || text.contains(QStringLiteral("do usuário"))
                         || text.contains(QStringLiteral("pelo usuário"));
    const int n = requestNozzle(u);
    if (!aboutIt || n == 0)
        return text;
    const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    // A text that already names the nozzle as "Bico NN" is left alone, so calling this twice does
    // not add the prefix twice.
    if (text.contains(QStringLiteral("Bico ") + nn))
        return text;
    const QString dash = QStringLiteral(" – ");
    // A completed inversion names both nozzles, as "Bicos 03 e 07 – " followed by the text.
    if (u.code == 0x19 && u.argLength >= 4) {
        const int second = nozzleNumber(QString::fromLatin1(u.args.mid(2, 2)));
        if (second > 0)
            return QStringLiteral("Bicos %1 e %2").arg(nn).arg(second, 2, 10, QLatin1Char('0')) + dash + text;
    }
    return QStringLiteral("Bico ") + nn + dash + text;
}

QString levelText(const QString& level)
{
    // Only "0" and "1" are matched; every other text, including an empty one, reads as level 2.
    if (level == QLatin1String("0"))
        return QStringLiteral("0 - Dinheiro");
    if (level == QLatin1String("1"))
        return QStringLiteral("1 - Crédito");
    return QStringLiteral("2 - Débito");
}

} // namespace qln::nozzle
