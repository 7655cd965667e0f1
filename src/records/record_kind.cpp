/*
 * Builds the six record kinds once, in the Files window's tab order, and finds one by its request
 * letter or by its --export name. Each lookup is a linear search over the same static array.
 */
#include "records/record_kind.h"

namespace qln {

namespace {

// Both event kinds use these seven headings, so their grids have the same columns.
QStringList eventHeadings()
{
    return {QStringLiteral("Registro"), QStringLiteral("Versão"), QStringLiteral("Data"),     QStringLiteral("Hora"),
            QStringLiteral("Evento"),   QStringLiteral("Info"),   QStringLiteral("Descrição")};
}

// Each brace holds the RecordKindInfo fields in declaration order: letter, code, countAllowed,
// hasHeading, cliName, tabTitle, fileSuffix, headings, widths. Each kind lists one width per
// heading; fuellings, for instance, have 20 of each, the last heading empty. Only the two event
// kinds allow a count, and only nozzle codes have no heading line.
std::array<RecordKindInfo, 6> makeKinds()
{
    return {{
        {kind::kEvents,
         0x03,
         true,
         true,
         "events",
         QStringLiteral("Eventos"),
         QStringLiteral("_Eventos"),
         eventHeadings(),
         {60, 50, 70, 65, 220, 90, 280}},
        {kind::kDetailedEvents,
         0x06,
         true,
         true,
         "mqtt-events",
         QStringLiteral("Eventos MQTT"),
         QStringLiteral("_EventosMQTT"),
         eventHeadings(),
         {60, 50, 70, 65, 220, 90, 280}},
        {kind::kFuellings,
         0x02,
         false,
         true,
         "fuellings",
         QStringLiteral("Abastecimentos"),
         QStringLiteral("_Abastecimentos"),
         {QStringLiteral("Registro"),     QStringLiteral("Bico"),
          QStringLiteral("Comb"),         QStringLiteral("Tanq"),
          QStringLiteral("Total"),        QStringLiteral("Volume"),
          QStringLiteral("Preço"),        QStringLiteral("Tempo"),
          QStringLiteral("Data"),         QStringLiteral("Hora"),
          QStringLiteral("Enc Inicial"),  QStringLiteral("Enc Final"),
          QStringLiteral("ID Frentista"), QStringLiteral("ID Cliente"),
          QStringLiteral("Odômetro"),     QStringLiteral("Auth/Info 1"),
          QStringLiteral("Res./Info 2"),  QStringLiteral("Brand/Info 3"),
          QStringLiteral("Nível"),        QString()},
         {60, 40, 40, 40, 60, 60, 50, 40, 70, 60, 95, 95, 130, 130, 80, 100, 100, 100, 80, 64}},
        {kind::kIdentifiers,
         0x04,
         false,
         true,
         "identifiers",
         QStringLiteral("Identificadores"),
         QStringLiteral("_Identificadores"),
         {QStringLiteral("Posição"), QStringLiteral("ID Cartão"), QStringLiteral("Função"), QStringLiteral("Versão"),
          QStringLiteral("Controle"), QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Desconto"),
          QStringLiteral("Comb. Ctrl.")},
         {60, 150, 180, 80, 80, 80, 150, 80, 100}},
        {kind::kConfiguration,
         0x01,
         false,
         true,
         "configuration",
         QStringLiteral("Configuração"),
         QStringLiteral("_Configurações"),
         {QStringLiteral("Data/Hora"), QStringLiteral("Bico"), QStringLiteral("Protocolo"), QStringLiteral("Icom"),
          QStringLiteral("Conector"), QStringLiteral("Posição"), QStringLiteral("Modo"), QStringLiteral("Hardware"),
          QStringLiteral("Tanque"), QStringLiteral("Comb"), QStringLiteral("Preço"), QStringLiteral("Virg total"),
          QStringLiteral("Virg volum"), QStringLiteral("Identificador"), QStringLiteral("Modo"),
          QStringLiteral("Tempo")},
         {70, 40, 130, 40, 60, 60, 50, 120, 50, 40, 50, 60, 60, 120, 130, 60}},
        {kind::kNozzleCodes,
         0x05,
         false,
         false,
         "nozzle-codes",
         QStringLiteral("Bicos <-> Cod Bico"),
         QStringLiteral("_CodBicos"),
         {QStringLiteral("Bico"), QStringLiteral("Icom"), QStringLiteral("Conector"), QStringLiteral("Cód Bico")},
         {70, 70, 70, 70}},
    }};
}

} // namespace

const std::array<RecordKindInfo, 6>& recordKinds()
{
    // Built on the first call and kept to the end of the program. The pointers recordKind() and
    // recordKindByName() return therefore stay valid.
    static const std::array<RecordKindInfo, 6> kinds = makeKinds();
    return kinds;
}

// Returns the first kind with this letter. No kind has the letter 0, so the idle value of
// RecordFiles::running_ gives -1.
int recordKindIndex(char letter)
{
    const auto& k = recordKinds();
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (k[i].letter == letter)
            return static_cast<int>(i);
    }
    return -1;
}

const RecordKindInfo* recordKind(char letter)
{
    const int i = recordKindIndex(letter);
    return i < 0 ? nullptr : &recordKinds()[static_cast<std::size_t>(i)];
}

// The comparison is exact and case-sensitive: "mqtt-events" gives the detailed events, while
// "Events" gives nullptr.
const RecordKindInfo* recordKindByName(const QString& cliName)
{
    for (const RecordKindInfo& k : recordKinds()) {
        if (cliName == QLatin1String(k.cliName))
            return &k;
    }
    return nullptr;
}

} // namespace qln
