/*
 * Turns a semicolon-separated configuration file, one nozzle per line, into positions of four
 * slots each, indexed by ICOM, connector and address. Parsing stops at the first error, which is
 * recorded with its line number and text. Each line is split into its non-empty fields and loses
 * any leading date stamp, and its 15 fields are checked in order. Its slot and nozzle are then
 * checked for repeats. The first line of a position fixes the values that its other lines must
 * repeat. A second pass settles each position's price decimals and puts back zeros that a
 * spreadsheet dropped. configFileErrorText turns a failure into the operator's message.
 */
#include "records/config/config_file.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "records/import_text.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace qln {

namespace {

constexpr int kMaxLine = 255;

bool allDigits(QByteArrayView f)
{
    if (f.isEmpty())
        return false;
    for (char c : f) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool allHex(QByteArrayView f)
{
    if (f.isEmpty())
        return false;
    return std::all_of(f.begin(), f.end(), [](char c) { return hexValue(c) >= 0; });
}

QByteArray padLeft(QByteArrayView f, int width)
{
    // rightJustified pads with '0' and does not cut a longer field: "7" to width 3 gives "007".
    return QByteArray(f.data(), f.size()).rightJustified(width, '0');
}

QByteArrayView leftOf(QByteArrayView v, qsizetype n)
{
    return v.first(std::min(n, v.size()));
}

bool skipped(QByteArrayView line)
{
    // A header line is recognised by the fixed column names at characters 14 to 35.
    if (line.size() >= 36 && line.sliced(14, 22) == QByteArrayView(";Nozzle;Protocol;ICom;"))
        return true;
    for (const char* head : {" INFO", "QUILLONEX", "Data/Hora", "DD/MM/AA"}) {
        if (line.startsWith(QByteArrayView(head)))
            return true;
    }
    return false;
}

bool endOfFile(QByteArrayView line)
{
    return line.startsWith(QByteArrayView("#;End;Of;Fil")) || line.startsWith(QByteArrayView(";;;;;;"))
           || line.startsWith(QByteArrayView("#EndOfFile"));
}

// A stamp of date and time in front of the fields (a device line, or a
// saved grid whose "Data/Hora" column is filled).
bool isStamp(QByteArrayView f)
{
    // Fields such as the nozzle and price never hold '/' or ':', so either sign marks a stamp.
    return f.contains('/') || f.contains(':');
}

} // namespace

int positionIndexOf(int icom, char connector, int address)
{
    // Three ICOMs, four connectors and four addresses make indexes 0..47: ICOM 2, connector 'C',
    // address 3 gives 16 + 8 + 2 = 26.
    if (icom < 1 || icom > 3 || connector < 'A' || connector > 'D' || address < 1 || address > 4)
        return -1;
    return (icom - 1) * 16 + (connector - 'A') * 4 + (address - 1);
}

ConfigFile parseConfigFile(QByteArrayView fileBytes)
{
    ConfigFile out;
    std::array<std::array<bool, 4>, 48> slotTaken{};
    std::array<int, 100> nozzleLine{}; // where each nozzle number was seen
    // Fills in the error and returns a copy of out, so the caller also gets the positions filled
    // before the failing line.
    const auto fail = [&out](int line, const QString& text) {
        out.errorLine = line;
        out.errorText = text;
        return out;
    };

    // A file saved again by a spreadsheet may be UTF-8.
    const ImportText text = importText(fileBytes);
    // A file that cannot be brought to Windows-1252 fails at the line and for the reason
    // importText gives.
    if (!text.ok())
        return fail(text.badLine, text.badReason);
    const QByteArrayView bytes(text.wire);
    // What every line of a position must agree on, from the position's first
    // line; and each slot's price as its line wrote it.
    struct Seen {
        int line = 0;
        int protocol = 0, hardware = 0, decimalsTotal = 0, decimalsVolume = 0;
        bool wireless = false;
        QByteArray sensorType, sensorMode, sensorTime;
        std::array<int, 4> priceLine{};
        std::array<int, 4> priceDecimals{};
        // The price could be a spreadsheet's shortening of a longer one: no
        // leading zero before its separator, no trailing zero after it.
        std::array<bool, 4> shortenable{};
    };
    std::array<Seen, 48> seen{};

    int lineNumber = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        // A last line without '\n' is read up to the end of the text.
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Trailing CR, spaces and tabs go, so files with CRLF endings read the same as LF files.
        while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        // Blank and header lines are skipped but still counted, so error line numbers match the
        // file.
        if (line.isEmpty() || skipped(line))
            continue;
        // An end marker stops the reading; anything after it is ignored.
        if (endOfFile(line))
            break;
        // The length limit applies after trailing blanks are removed.
        if (line.size() > kMaxLine)
            return fail(lineNumber, QStringLiteral("linha com mais de %1 caracteres").arg(kMaxLine));

        // Empty fields fall away, as the device's own reader splits them.
        QList<QByteArrayView> f;
        // Running to from == size also takes the text after the last ';'.
        for (qsizetype from = 0; from <= line.size();) {
            qsizetype semi = line.indexOf(';', from);
            if (semi < 0)
                semi = line.size();
            const QByteArrayView field = line.sliced(from, semi - from).trimmed();
            if (!field.isEmpty())
                f.push_back(field);
            from = semi + 1;
        }
        // A first field with '/' or ':' is a date stamp and is dropped before the fields are
        // counted.
        if (!f.isEmpty() && isStamp(f.front()))
            f.removeFirst();
        // Fields beyond the fifteenth are accepted and never read.
        if (f.size() < 15)
            return fail(lineNumber, QStringLiteral("a linha tem %1 campos, são precisos 15").arg(f.size()));

        // 1 nozzle
        if (!allDigits(f[0]) || f[0].size() > 3 || f[0].toInt() > 99)
            return fail(lineNumber, QStringLiteral("número de bico inválido '%1'").arg(fromWire(f[0])));
        // 2 protocol
        const QByteArrayView protocol = leftOf(f[1], 2);
        if (!allHex(protocol))
            return fail(lineNumber, QStringLiteral("protocolo inválido '%1'").arg(fromWire(f[1])));
        // 3 ICOM
        if (f[2].size() != 1 || f[2][0] < '1' || f[2][0] > '3')
            return fail(lineNumber, QStringLiteral("ICOM inválida '%1'").arg(fromWire(f[2])));
        // 4 connector and address
        const char connector = f[3].isEmpty() ? 0 : static_cast<char>(f[3][0] & ~0x20);
        // Clearing bit 0x20 accepts a lower-case connector letter: "b3" reads as connector B,
        // address 3.
        if (f[3].size() != 2 || connector < 'A' || connector > 'D' || f[3][1] < '1' || f[3][1] > '4')
            return fail(lineNumber, QStringLiteral("conector e endereço inválidos '%1'").arg(fromWire(f[3])));
        // 5 slot
        if (f[4].size() != 1 || f[4][0] < '1' || f[4][0] > '4')
            return fail(lineNumber, QStringLiteral("posição do bico inválida '%1'").arg(fromWire(f[4])));
        // 6 mode
        if (!allHex(f[5]) || f[5].size() > 2)
            return fail(lineNumber, QStringLiteral("modo inválido '%1'").arg(fromWire(f[5])));
        // 7 hardware
        const QByteArrayView hardware = leftOf(f[6], 2);
        if (!allDigits(hardware))
            return fail(lineNumber, QStringLiteral("hardware inválido '%1'").arg(fromWire(f[6])));
        // 8 tank, 9 fuel
        if (!allDigits(f[7]) || f[7].size() > 2)
            return fail(lineNumber, QStringLiteral("tanque inválido '%1'").arg(fromWire(f[7])));
        const QByteArrayView fuel = leftOf(f[8], 2);
        if (!allDigits(fuel))
            return fail(lineNumber, QStringLiteral("combustível inválido '%1'").arg(fromWire(f[8])));
        // 10 price: digits with at most one decimal separator
        QByteArray priceDigits;
        int separators = 0;
        int decimalsPrice = 0;
        // A separator resets the decimal count; any other sign sets separators to 99 to force a
        // refusal. "4,50" gives digits "450" with 2 decimals.
        for (char c : f[9]) {
            if (c == ',' || c == '.') {
                ++separators;
                decimalsPrice = 0;
            } else if (c >= '0' && c <= '9') {
                priceDigits += c;
                if (separators > 0)
                    ++decimalsPrice;
            } else {
                separators = 99;
            }
        }
        if (separators > 1 || priceDigits.isEmpty() || priceDigits.size() > 6 || decimalsPrice > 9)
            return fail(lineNumber, QStringLiteral("preço inválido '%1'").arg(fromWire(f[9])));
        // 11, 12 decimal places
        for (int k : {10, 11}) {
            // Each decimal-places field must be exactly one digit.
            if (f[k].size() != 1 || !allDigits(f[k]))
                return fail(lineNumber, QStringLiteral("casas decimais inválidas '%1'").arg(fromWire(f[k])));
        }
        // 13 sensor type, 14 mode, 15 time
        const QByteArrayView sensorType = leftOf(f[12], 2);
        if (!allHex(sensorType))
            return fail(lineNumber, QStringLiteral("tipo de identificador inválido '%1'").arg(fromWire(f[12])));
        if (!allHex(f[13]) || f[13].size() > 2)
            return fail(lineNumber, QStringLiteral("modo do identificador inválido '%1'").arg(fromWire(f[13])));
        if (!allDigits(f[14]) || f[14].size() > 2)
            return fail(lineNumber, QStringLiteral("tempo do identificador inválido '%1'").arg(fromWire(f[14])));

        const int icom = f[2][0] - '0';
        const int address = f[3][1] - '0';
        // Every part was checked above, so the index is in 0..47 here.
        const int index = positionIndexOf(icom, connector, address);
        const int slot = f[4][0] - '1';
        auto& taken = slotTaken[static_cast<std::size_t>(index)];
        if (taken[static_cast<std::size_t>(slot)])
            return fail(lineNumber, QStringLiteral("a posição %1 do endereço %2%3 da ICOM %4 aparece duas vezes")
                                        .arg(QChar('A' + slot))
                                        .arg(QChar(connector))
                                        .arg(address)
                                        .arg(icom));
        taken[static_cast<std::size_t>(slot)] = true;
        const int nozzle = f[0].toInt();
        // Nozzle 0 may appear on any number of lines; every other number only once.
        if (nozzle != 0 && nozzleLine[static_cast<std::size_t>(nozzle)] != 0)
            return fail(lineNumber, QStringLiteral("o bico %1 já aparece na linha %2")
                                        .arg(nozzle)
                                        .arg(nozzleLine[static_cast<std::size_t>(nozzle)]));
        nozzleLine[static_cast<std::size_t>(nozzle)] = lineNumber;

        ImportPosition& e = out.positions[static_cast<std::size_t>(index)];
        Seen& p = seen[static_cast<std::size_t>(index)];
        // Values are compared as numbers, so "a" and "0A" count as the same protocol.
        const int protocolValue = QByteArray(protocol.data(), protocol.size()).toInt(nullptr, 16);
        const int hardwareValue = QByteArray(hardware.data(), hardware.size()).toInt();
        // Bit 0x40 of the mode marks a wireless position.
        const bool wireless = (QByteArray(f[5].data(), f[5].size()).toInt(nullptr, 16) & 0x40) != 0;
        const QByteArray type = padLeft(sensorType, 2).toUpper();
        // A sensor mode written as "0" is taken as "01"; other modes are padded and made upper
        // case ("a" gives "0A").
        const QByteArray mode =
            f[13] == QByteArrayView("0") ? QByteArray("01") : padLeft(leftOf(f[13], 2), 2).toUpper();
        const QByteArray time = padLeft(f[14], 2);
        // The position's first line fills its shared fields and records them in Seen, so its later
        // lines can be compared against it.
        if (!e.used) {
            e = ImportPosition{};
            e.used = true;
            ++out.used;
            e.protocol = padLeft(protocol, 2).toUpper();
            e.icomText = QByteArray("0") + f[2][0];
            // Channels run from 1 to 12: ICOM 2, connector C gives 4 + 2 + 1 = 7.
            e.channel = (icom - 1) * 4 + (connector - 'A') + 1;
            e.connectorText = QByteArray(1, connector);
            e.addressText = QByteArray(1, f[3][1]);
            e.hardwareText = padLeft(hardware, 2);
            e.wireless = wireless;
            e.decimalsTotal = f[10][0] - '0';
            e.decimalsVolume = f[11][0] - '0';
            p = Seen{};
            p.line = lineNumber;
            p.protocol = protocolValue;
            p.hardware = hardwareValue;
            p.decimalsTotal = e.decimalsTotal;
            p.decimalsVolume = e.decimalsVolume;
            p.wireless = wireless;
            p.sensorType = type;
            p.sensorMode = mode;
            p.sensorTime = time;
        } else {
            // One position, one pump: the lines of its nozzles must agree.
            QString differs;
            // Only the first value that differs is named, in this order.
            if (protocolValue != p.protocol)
                differs = QStringLiteral("o protocolo");
            else if (hardwareValue != p.hardware)
                differs = QStringLiteral("o hardware");
            else if (wireless != p.wireless)
                differs = QStringLiteral("o modo (wireless)");
            else if (f[10][0] - '0' != p.decimalsTotal)
                differs = QStringLiteral("as casas decimais do total");
            else if (f[11][0] - '0' != p.decimalsVolume)
                differs = QStringLiteral("as casas decimais do volume");
            else if (type != p.sensorType || mode != p.sensorMode || time != p.sensorTime)
                differs = QStringLiteral("o identificador");
            if (!differs.isEmpty())
                return fail(lineNumber, QStringLiteral("%1 difere da linha %2, da mesma posição %3%4%5")
                                            .arg(differs)
                                            .arg(p.line)
                                            .arg(icom)
                                            .arg(QChar(connector))
                                            .arg(address));
        }
        const auto s = static_cast<std::size_t>(slot);
        e.nozzle[s] = padLeft(f[0], 3);
        e.tank[s] = padLeft(f[7], 2);
        e.fuel[s] = padLeft(fuel, 2);
        // Only the digits are stored here; the second pass adds missing decimals and pads them to
        // six.
        e.price[s] = priceDigits;
        p.priceLine[s] = lineNumber;
        p.priceDecimals[s] = decimalsPrice;
        {
            const QByteArrayView price = f[9];
            // The last separator of either kind splits the whole part from the decimals.
            qsizetype sep = std::max(price.lastIndexOf(','), price.lastIndexOf('.'));
            const QByteArrayView whole = sep < 0 ? price : price.first(sep);
            const QByteArrayView part = sep < 0 ? QByteArrayView() : price.sliced(sep + 1);
            // "4,5" can be a shortening (whole "4", decimals "5"); "0999" cannot because of its
            // leading zero, and "4,50" cannot because of its trailing zero.
            p.shortenable[s] = (whole == QByteArrayView("0") || !whole.startsWith('0')) && !part.endsWith('0');
        }
        // The sensor fields are written on every line, but the lines of one position were required
        // to agree on them.
        e.sensorType = type;
        e.sensorEnabled = e.sensorType != "00";
        e.sensorMode = mode;
        e.sensorTime = time;
        ++out.lines;
    }
    if (out.used == 0)
        return fail(lineNumber > 0 ? lineNumber : 1, QStringLiteral("o arquivo não tem nenhuma linha de configuração"));

    // A position has one count of price decimals. A spreadsheet shortens
    // "6,000" to "6" and "4,500" to "4,5": such a price has fewer decimals
    // than another line of its position, and its zeros are put back (the
    // value is the one the technician saw). A price with fewer decimals that
    // no spreadsheet wrote ("0999", "4,50") is ambiguous, and a price that
    // does not fit in 6 digits once restored: both refuse the file.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ImportPosition& e = out.positions[i];
        if (!e.used)
            continue;
        const Seen& p = seen[i];
        int decimals = 0;
        int decimalsLine = 0;
        for (std::size_t s = 0; s < 4; ++s) {
            // Picks the largest decimal count among the filled slots; on a tie the earlier slot
            // keeps its line.
            if (p.priceLine[s] != 0 && (decimalsLine == 0 || p.priceDecimals[s] > decimals)) {
                decimals = p.priceDecimals[s];
                decimalsLine = p.priceLine[s];
            }
        }
        e.decimalsPrice = decimals;
        for (std::size_t s = 0; s < 4; ++s) {
            if (p.priceLine[s] == 0)
                continue;
            // A price with fewer decimals that no spreadsheet could have shortened is ambiguous
            // and refuses the file.
            if (p.priceDecimals[s] < decimals && !p.shortenable[s])
                return fail(p.priceLine[s], QStringLiteral("o preço tem %1 casas decimais e a linha %2, da mesma "
                                                           "posição, %3")
                                                .arg(p.priceDecimals[s])
                                                .arg(decimalsLine)
                                                .arg(decimals));
            // With 3 decimals, "4,5" gives "45" + "00" = "4500", which is then padded to "004500".
            QByteArray digits = e.price[s] + QByteArray(decimals - p.priceDecimals[s], '0');
            // Leading zeros are dropped only while the price is longer than six digits.
            while (digits.size() > 6 && digits.startsWith('0'))
                digits.remove(0, 1);
            if (digits.size() > 6)
                return fail(p.priceLine[s], QStringLiteral("o preço com %1 casas decimais (as das outras linhas da "
                                                           "posição) passa de 6 dígitos")
                                                .arg(decimals));
            e.price[s] = digits.rightJustified(6, '0');
        }
    }
    return out;
}

QString configFileErrorText(const ConfigFile& f)
{
    // The message names the failing line and the reason recorded by parseConfigFile.
    return QStringLiteral("Importação de Arquivo, erro na formatação do arquivo.\nLinha %1: %2")
        .arg(f.errorLine)
        .arg(f.errorText);
}

} // namespace qln
