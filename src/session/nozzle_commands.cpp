#include "session/nozzle_commands.h"

#include "session/firmware_gates.h"

namespace qln::nozzle {

namespace {

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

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
    bool ok = false;
    const int n = nn.toInt(&ok);
    return ok && n >= 1 && n <= 99 ? n : 0;
}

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
    return ctx.family == QLatin1String("QUI") && ctx.firmware < fw::kNozzleWindows;
}

} // namespace

Result modeCommand(Mode mode, const QString& nn)
{
    Result r;
    if (nn.isEmpty())
        return r;
    static const char* labels[] = {"",
                                   "Modo Livre",
                                   "Modo Autorizado",
                                   "Modo Bloqueado",
                                   "Parar abastecimento",
                                   "Pausar Abastecimento",
                                   "Habilitar Sensor TGA",
                                   "Desabilitar Sensor TGA"};
    const int sub = static_cast<int>(mode);
    r.request = rawRequest(0x13, nn + hex2(sub), QString::fromUtf8(labels[sub]));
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
    if (oldQuillonFirmware(ctx)) {
        r.error = QStringLiteral("Erro, atualize a versão do firmware");
        return r;
    }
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
    r.ready = false;
    r.pickMode = true;
    r.clearSelection = true;
    return r;
}

void inversionComplete(UserRequest& u, const QString& second)
{
    u.args = u.args.left(2) + second.left(2).toLatin1();
    u.argLength = 4;
}

int positionOfNozzle(int n, const PositionTable& positions)
{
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
    return hex2(p / 16 + 1) + QLatin1Char(static_cast<char>('A' + (p / 4) % 4))
           + QLatin1Char(static_cast<char>('1' + p % 4));
}

Result configureSensorCommand(const QString& nn, const Context& ctx)
{
    Result r;
    const int p = ctx.positions ? positionOfNozzle(nozzleNumber(nn), *ctx.positions) : -1;
    if (p < 0)
        return r; // no position lists the nozzle: nothing happens
    r.request = rawRequest(0x1D, sensorAddress(p) + QStringLiteral("150120"), QStringLiteral("Configurar Sensor"));
    return r;
}

Result removeSensorCommand(const QString& nn, const Context& ctx)
{
    Result r;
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

bool acceptPriceKey(const QString& text, QChar key, int firmware)
{
    if (key == QChar(8))
        return true; // backspace
    const bool wide = firmware >= fw::kWideValues;
    const bool hasSeparator = text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','));
    if (key == QLatin1Char('.') || key == QLatin1Char(',')) {
        return !hasSeparator && !text.isEmpty() && text.size() <= (wide ? 5 : 3);
    }
    if (key < QLatin1Char('0') || key > QLatin1Char('9'))
        return false; // only digits make a price
    const int limit = hasSeparator ? (wide ? 7 : 5) : (wide ? 6 : 4);
    return text.size() < limit;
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
    if (!ok || n < 0) {
        r.error = QStringLiteral("Erro, bico inválido");
        return r;
    }
    QString digits = priceText;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    if (!allDigits(digits)) {
        r.error = QStringLiteral("Erro, digite um preço válido (somente números).");
        return r;
    }
    if (digits.size() > 6) {
        r.error = QStringLiteral("Erro, o preço tem dígitos demais (no máximo 6).");
        return r;
    }
    if (levelText.size() != 1 || !allDigits(levelText)) {
        r.error = QStringLiteral("Erro, escolha um nível de preço de 0 a 2.");
        return r;
    }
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
    if (decimals.isEmpty())
        decimals = QStringLiteral("00");
    else if (decimals.size() == 1)
        decimals += QLatin1Char('0');
    const int width = ctx.firmware >= fw::kWideValues ? 8 : 6;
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

QString levelText(const QString& level)
{
    if (level == QLatin1String("0"))
        return QStringLiteral("0 - Dinheiro");
    if (level == QLatin1String("1"))
        return QStringLiteral("1 - Crédito");
    return QStringLiteral("2 - Débito");
}

} // namespace qln::nozzle
