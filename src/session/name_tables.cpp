/*
 * Maps small numeric codes from the device to the names shown to the operator. Pump protocol codes
 * index one fixed table. Product codes index one of two tables, picked by the device family. The
 * radio channel and the lock state arrive as short hexadecimal texts that smallHex turns into
 * numbers first. Every lookup is bounds-checked: an unknown code yields "desconhecida" for a
 * protocol and an empty string elsewhere, so callers can append the result without checking it.
 * The tables are function-local statics, built once on first use.
 */
#include "session/name_tables.h"

#include "platform/text_rules.h"

#include <array>

namespace qln {

QString PumpProtocolName(int code)
{
    // The array is indexed directly by protocol code, so entry 0 is code 0. Inserting or
    // reordering entries shifts the name of every later code, and the 0..72 range promised in the
    // header follows from these 73 entries.
    static const std::array<QString, 73> names = {
        QStringLiteral("Nenhuma"),
        QStringLiteral("Gilbarco"),
        QStringLiteral("Wayne Igem (3G)"),
        QStringLiteral("MTB G-180"),
        QStringLiteral("Wayne Minnow"),
        QStringLiteral("Daruma"),
        QStringLiteral("Milleniumm"),
        QStringLiteral("Tokheim"),
        QStringLiteral("Wayne Rifran"),
        QStringLiteral("Stratema"),
        QStringLiteral("Bluesky"),
        QStringLiteral("Aspro ABL"),
        QStringLiteral("Eletrogas"),
        QStringLiteral("Galileo-PumpControl"),
        QStringLiteral("Aspro Develco"),
        QStringLiteral("Knox"),
        QStringLiteral("Compac Agira"),
        QStringLiteral("Nuovo Pignone"),
        QStringLiteral("Realtek Metroval"),
        QStringLiteral("Stratema fiscal"),
        QStringLiteral("Safe Graf"),
        QStringLiteral("Tagvera"),
        QStringLiteral("Lectrocount"),
        QStringLiteral("Wayne Duplex II"),
        QStringLiteral("I-Button"),
        QStringLiteral("Wayne Igem(3G)<v32"),
        QStringLiteral("MCSH Mecânico"),
        QStringLiteral("Simulador"),
        QStringLiteral("Galileu Blocked"),
        QStringLiteral("Metroval CDM110"),
        QStringLiteral("Wireless reader"),
        QStringLiteral("Bico de Óleo"),
        QStringLiteral("Wayne DL1"),
        QStringLiteral("Wayne IGEM Basic"),
        QStringLiteral("Wayne IGEM P_BCD"),
        QStringLiteral("Gilbarco Auto-DS"),
        QStringLiteral("Gilbarco Stratema"),
        QStringLiteral("Gilbarco Chinesa"),
        QStringLiteral("Mecânica CBM"),
        QStringLiteral("Simulador B&TGA"),
        QStringLiteral("Mecânica Comboio"),
        QStringLiteral("Dart Standard"),
        QStringLiteral("MTB G-180 Trunc"),
        QStringLiteral("Tagvera MS"),
        QStringLiteral("Gilbarco Kraus"),
        QStringLiteral("Compac T10"),
        QStringLiteral("Hongyang"),
        QStringLiteral("Gilbarco Petromecânica"),
        QStringLiteral("Pump Cntrl Blkd Prst"),
        QStringLiteral("Tokheim TQC775"),
        QStringLiteral("Tagvera Duplo"),
        QStringLiteral("Tokheim PT Gilb"),
        QStringLiteral("Tagvera STR"),
        QStringLiteral("Petrotec PT Gilb"),
        QStringLiteral("Lanfeng"),
        QStringLiteral("Wertco"),
        QStringLiteral("Tagvera Wertco"),
        QStringLiteral("Bennett"),
        QStringLiteral("Bennett Horizon"),
        QStringLiteral("Aspro ABL Blked"),
        QStringLiteral("Bennett 96D"),
        QStringLiteral("Full Dart Mepsan"),
        QStringLiteral("Tagvera STR 07 DPR"),
        QStringLiteral("Pump Ctrl GC22"),
        QStringLiteral("Zcheng Genuine"),
        QStringLiteral("Zcheng Genuine96"),
        QStringLiteral("Yenen Gilbarco"),
        QStringLiteral("Metroval CDM05"),
        QStringLiteral("Yenen Full Dart"),
        QStringLiteral("Tokheim Kraus"),
        QStringLiteral("Tokheim 262A"),
        QStringLiteral("Durulsan Mode GB"),
        QStringLiteral("Gilbc Encore 775"),
    };
    // Negative and too-large codes get the fallback text instead of indexing outside the array;
    // for example, 73 gives "desconhecida".
    if (code < 0 || code >= static_cast<int>(names.size()))
        return QStringLiteral("desconhecida");
    return names[static_cast<std::size_t>(code)];
}

bool IsIdentifierProtocol(int code)
{
    // These codes are fixed numbers, separate from the table. Read against it, they index Tagvera,
    // I-Button, Tagvera MS, Tagvera Duplo and Tagvera Wertco, so renumbering the table means
    // updating this set by hand.
    return code == 21 || code == 24 || code == 43 || code == 50 || code == 56;
}

QString ProductName(int code, const QString& family)
{
    // Product codes start at 1 for both tables, so entry 0 here is code 1.
    static const std::array<QString, 26> quillon = {
        QStringLiteral("Gasolina comum"),
        QStringLiteral("Gasolina aditivada"),
        QStringLiteral("Gasolina Premium"),
        QStringLiteral("Gasolina Formula"),
        QStringLiteral("Gasolina Podium"),
        QStringLiteral("Gasolina Maxxi"),
        QStringLiteral("Gasolina Original"),
        QStringLiteral("Gasolina Garantida"),
        QStringLiteral("Gasolina V-Power"),
        QStringLiteral("Diesel"),
        QStringLiteral("Diesel Aditivado"),
        QStringLiteral("Diesel Verana"),
        QStringLiteral("Diesel S50"),
        QStringLiteral("Diesel Maxxi"),
        QStringLiteral("Diesel Esp."),
        QStringLiteral("Querosene"),
        QStringLiteral("GNV"),
        QStringLiteral("Outro"),
        QStringLiteral("Etanol"),
        QStringLiteral("Óleo lubrificante"),
        QStringLiteral("Óleo motor 15W40"),
        QStringLiteral("Óleo hidr 10W30"),
        QStringLiteral("Óleo hidr AW100"),
        QStringLiteral("Óleo trans 85W140"),
        QStringLiteral("Óleo trans 10W30"),
        QStringLiteral("Graxa"),
    };
    static const std::array<QString, 12> other = {
        QStringLiteral("Gasolina Comum"),
        QStringLiteral("Gasolina Aditivada"),
        QStringLiteral("Gasolina Premium"),
        QStringLiteral("Gasolina Formulada"),
        QStringLiteral("Etanol"),
        QStringLiteral("Etanol Aditivado"),
        QStringLiteral("GNV"),
        QStringLiteral("Diesel"),
        QStringLiteral("Diesel S-10"),
        QStringLiteral("Diesel S-500"),
        QStringLiteral("Diesel Premium"),
        QStringLiteral("GLP"),
    };
    // The family comparison is exact and case-sensitive. Only "Qui" selects the first table; any
    // other text, including an empty family, selects the second.
    const bool isQuillon = family == QLatin1String("Qui");
    const int n = isQuillon ? static_cast<int>(quillon.size()) : static_cast<int>(other.size());
    // Code 0 and anything past the chosen table's end give an empty name. For example, code 13 is
    // "Diesel S50" for "Qui" but empty for another family, whose table ends at 12.
    if (code < 1 || code > n)
        return {};
    return isQuillon ? quillon[static_cast<std::size_t>(code - 1)] : other[static_cast<std::size_t>(code - 1)];
}

namespace {

// A one- or two-digit hexadecimal text as a number, or -1.
int smallHex(const QString& text)
{
    // Surrounding whitespace is ignored and at most two characters are read, so the result is
    // 0..255. An empty text or three characters give -1.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return -1;
    int v = 0;
    for (QChar c : t) {
        // A negative value from hexValue marks a character that is not a hex digit, and that
        // rejects the whole text.
        const int d = hexValue(c);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

QString ChannelText(const QString& hex)
{
    // For example, "0B" gives 11 and "18" gives 24, the two ends of the accepted range. A failed
    // parse gives -1, which the same range test rejects.
    const int channel = smallHex(hex);
    if (channel < 11 || channel > 24)
        return {};
    // Channels are 5 MHz apart, starting at 2405 for channel 11: "0F" is channel 15, so 2405 + 5 ×
    // 4 = 2425.
    return QString::number(2405 + 5 * (channel - 11));
}

QString LockText(const QString& hex)
{
    // The texts start with a space so they can be appended straight after another label. An
    // unparsable text reaches the default and gives an empty string, which appends nothing.
    switch (smallHex(hex)) {
    case 0: return QStringLiteral(" Destravado");
    case 1: return QStringLiteral(" Travado");
    case 2: return QStringLiteral(" Semi Travado");
    default: return {};
    }
}

} // namespace qln
