/*
 * Builds the concentrator requests for the terminal and console commands. Each builder checks its
 * input first and returns a Built that holds either a UserRequest or the text of the refusal.
 * Texts go to bytes through toWire, and unsendable() lists any character that would not come back
 * unchanged.
 */
#include "tools/terminal_commands.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "session/catalogue.h"

namespace qln::terminal {

namespace {

QByteArray padLeft(const QString& text, int width)
{
    // rightJustified pads but never cuts: "7" at width 2 gives "07", and longer text stays whole.
    return toWire(text.trimmed()).rightJustified(width, '0');
}

Built refuse(const QString& text)
{
    return Built{std::nullopt, text};
}

QString unsendableMessage(const QString& bad)
{
    return QStringLiteral("O comando contém caracteres que não podem ser enviados: ") + bad;
}

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString intervalLabel(int ms, const QLocale& locale)
{
    if (ms < 1000)
        return QStringLiteral("(") + QString::number(ms) + QStringLiteral("ms)");
    // For example, 999 gives "(999ms)" and 1500 gives "(1.50s)" with the locale's decimal sign.
    return QStringLiteral("(") + locale.toString(ms / 1000.0, 'f', 2) + QStringLiteral("s)");
}

QString unsendable(const QString& text)
{
    QString bad;
    for (const QChar c : text) {
        const QString one(c);
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        // A character is listed once if it is a control code or does not survive the trip to bytes
        // and back.
        if ((control || fromWire(toWire(one)) != one) && !bad.contains(c))
            bad += c;
    }
    return bad;
}

UserRequest clockRequest(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    int year = d.year();
    // Years from 2000 keep two digits: 2024 gives 24, and two() also takes a year such as 1999 to
    // 99.
    if (year >= 2000)
        year -= 2000;
    const auto two = [](int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); };
    UserRequest u;
    u.code = kSetClock;
    // Qt counts Monday as 1 and Sunday as 7; the device counts from Sunday.
    u.args = two(year) + two(d.month()) + two(d.day()) + two(d.dayOfWeek() % 7 + 1) + two(t.hour()) + two(t.minute())
             + two(t.second());
    // Seven two-digit fields make 14 bytes.
    u.argLength = 14;
    u.label = QStringLiteral("Ajustar Calendário");
    return u;
}

Built rawCommand(const QString& choice, const QString& parameter)
{
    // Any normalisation that keeps the characters: composed form, so that a
    // letter and its accent typed apart travel as the one Windows-1252 byte.
    const QString text = parameter.normalized(QString::NormalizationForm_C);
    if (const QString bad = unsendable(text); !bad.isEmpty())
        return refuse(unsendableMessage(bad));
    // Two decimal digits: at most 99, always two hexadecimal digits.
    bool ok = false;
    // A choice such as "12 ..." gives 12, sent as "0C" before the text; a choice with no number
    // sends only the text.
    const int n = choice.left(2).trimmed().toInt(&ok);
    UserRequest u;
    u.code = opcode::kTerminalCommand;
    const QByteArray wire = toWire(text);
    if (ok && n > 0) {
        u.args = QByteArray(1, hexDigit(unsigned(n) >> 4)) + QByteArray(1, hexDigit(unsigned(n))) + wire;
    } else {
        // With no number and no text the result is empty: no request and no refusal text.
        if (wire.isEmpty())
            return {};
        u.args = wire;
    }
    u.argLength = static_cast<int>(u.args.size());
    return Built{u, {}};
}

QString frameChecksum(const QString& text)
{
    // The device sums every byte after the leading '>'.
    const QByteArray wire = toWire(text);
    std::uint8_t sum = 0;
    // For ">?A" the sum is '?' 0x3F + 'A' 0x41 = 0x80, giving "80".
    for (qsizetype i = wire.startsWith('>') ? 1 : 0; i < wire.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(wire.at(i)));
    return QString(QLatin1Char(hexDigit(sum >> 4))) + QLatin1Char(hexDigit(sum));
}

Built protocolFrame(const QString& text, bool checksum, QString* completed)
{
    if (text.isEmpty() || !text.startsWith(QStringLiteral(">?")))
        return refuse(QStringLiteral("O comando deve começar com >?"));
    if (const QString bad = unsendable(text); !bad.isEmpty())
        return refuse(unsendableMessage(bad));
    QString frame = text;
    // The checksum is taken over the text before it is appended.
    if (checksum)
        frame += frameChecksum(text);
    if (completed)
        *completed = frame;
    UserRequest u;
    u.code = opcode::kTerminalFrame;
    u.text1 = frame;
    u.args = toWire(frame);
    u.argLength = static_cast<int>(u.args.size());
    return Built{u, {}};
}

Built preset(const QString& nozzle, const QString& value, bool volume, const QString& position)
{
    const QString nn = nozzle.trimmed(), v = value.trimmed();
    if (nn.isEmpty() || !allDigits(nn) || nn.size() > 2)
        return refuse(QStringLiteral("Informe o número do bico (até 2 dígitos)."));
    if (v.isEmpty() || !allDigits(v) || v.size() > 6)
        return refuse(QStringLiteral("Informe o valor do PRESET (até 6 dígitos)."));
    UserRequest u;
    u.code = opcode::kTerminalPreset;
    // Nozzle "3" and value "150" give "09" "03" "000150". A price preset then adds '0', for 11
    // bytes; a volume preset adds '1' and a position byte, for 12.
    u.args = QByteArray("09") + padLeft(nn, 2) + padLeft(v, 6).left(6);
    if (volume) {
        const QByteArray pos = toWire(position.trimmed()).left(1);
        u.args += '1';
        // A blank position is sent as '0'.
        u.args += pos.isEmpty() ? QByteArray("0") : pos;
    } else {
        u.args += '0';
    }
    u.argLength = static_cast<int>(u.args.size());
    return Built{u, {}};
}

Built counter(Counter which, const QString& nozzle, const QString& value)
{
    const QString nn = nozzle.trimmed(), v = value.trimmed();
    if (nn.isEmpty() || !allDigits(nn) || nn.size() > 3)
        return refuse(QStringLiteral("Informe o número do bico (até 3 dígitos)."));
    if (v.isEmpty() || !allDigits(v) || v.size() > 10)
        return refuse(QStringLiteral("Informe o valor (até 10 dígitos)."));
    UserRequest u;
    u.code = kTotaliser;
    // The two counter letters plus 3 nozzle digits and 10 value digits make the 15 bytes of
    // argLength.
    u.args = QByteArray(which == Counter::Totaliser ? "5A" : "5B") + padLeft(nn, 3) + padLeft(v, 10);
    u.argLength = 15;
    return Built{u, {}};
}

bool isAdvancedCode(const QString& text)
{
    return text == kAdvancedCode;
}

} // namespace qln::terminal
