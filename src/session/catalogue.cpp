/*
 * Holds the fixed texts the session shows for the concentrator's commands and replies. textsFor
 * gives each Command its header-error message, its no-reply message and how long the no-reply
 * message stays. commandTexts builds all of them once into a table indexed by the enum's value and
 * hands out references into it. resultText turns a write's one-character result code into a
 * message, and positionAddress turns a pump position 0..47 into its four-character address. The
 * only state is that table, filled on the first call to commandTexts.
 */
#include "session/catalogue.h"

namespace qln {

namespace {
// Builds the texts of one command by value. Only commandTexts calls it, once per enumerator while
// filling its table, so these strings are made a single time per run. Each case returns
// {headerError, noReply, noReplyMs}, where an empty QString means the session has no text of that
// kind for the command.
CommandTexts textsFor(Command c)
{
    switch (c) {
    case Command::Identify:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Informações' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Informações'."), 2500};
    case Command::OrvanelInfo:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Informações' é inválido..."),
                QStringLiteral("Erro: Orvanel não respondeu ao comando de 'Informações'."), 2500};
    // No no-reply text here: for this command only a reply with the wrong header has a message of
    // its own.
    case Command::CloudState:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Informações Vantorell' é inválido..."), QString(), 2500};
    case Command::Clock:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Calendário' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Calendário'."), 2500};
    case Command::ReadDelmaravicUrl:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Leitura de Servidor Remoto..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Leitura de Servidor Remoto'."), 2500};
    case Command::Status:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Status' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Status'."), 2500};
    // This command, GetConfig, View, CardRead and SensorDiagnostics keep their no-reply message
    // for 2000 ms; every other case in this switch uses 2500 ms.
    case Command::Diagnostics:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Diagnóstico' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Diagnóstico'."), 2000};
    case Command::GetConfig:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Obter Configuração' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Obter Configuração'."), 2000};
    case Command::View:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Visualização' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Visualização'."), 2000};
    case Command::CardRead:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Leitura de Cartões Tga' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Leitura de Cartões Tga'."), 2000};
    case Command::CardNext:
        return {QStringLiteral("Erro: Cabeçalho do comando 'Incremento de Cartões' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Incremento de Cartões'."), 2500};
    case Command::SensorDiagnostics:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Diagnóstico TGA' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Diagnóstico TGA'."), 2000};
    case Command::NozzleMap1:
        return {QStringLiteral("Cabeçalho do comando de 'Mapa de Bicos 1' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Mapa de Bicos 1'."), 2500};
    case Command::NozzleMap2:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Mapa de Bicos 2' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Mapa de Bicos 2'."), 2500};
    case Command::CpiMap:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'MAPEAMENTO CPI' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Mapeamento CPI'."), 2500};
    // Empty headerError: PamMap, ClearConfig and Price carry only a no-reply message.
    case Command::PamMap:
        return {QString(), QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Mapeamento Pam'."), 2500};
    case Command::WirelessDiagnostics:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Diagnóstico Wireless' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Diagnóstico Wireless'."), 2500};
    case Command::Fuelling:
        return {QStringLiteral("Erro: Cabeçalho do comando 'Obter Abastecimento' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Obter Abastecimento'."), 2500};
    case Command::Increment:
        return {QStringLiteral("Erro: Cabeçalho do comando 'Incremento' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Incremento'."), 2500};
    case Command::NetworkId:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Nova ID Rede' é inválido..."),
                QStringLiteral("Erro: Não houve resposta ao comando 'Nova ID Rede'"), 2500};
    case Command::Certificate:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Carga de Certificado' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Carga de Certificado'."), 2500};
    case Command::Login:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Login' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Login'."), 2500};
    case Command::Logoff:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Logoff' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Login'."), 2500};
    case Command::PumpConfig:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Config Bomba' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Config Bomba'."), 2500};
    case Command::WifiNozzle:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Habilitar Wifi para Bico' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Habilitar Wifi para Bico'"), 2500};
    case Command::Identifier:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Configurar Identificador' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Configurar Identificador'"), 2500};
    case Command::RemovePump:
        return {QStringLiteral("Erro: Cabeçalho do comando de 'Desconfigurar Bomba' é inválido..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Desconfigurar Bomba'."), 2500};
    case Command::ClearConfig:
        return {QString(), QStringLiteral("Erro: Quillonex não respondeu ao comando de limpeza de configuração..."),
                2500};
    case Command::Price:
        return {QString(), QStringLiteral("Erro: Quillonex não respondeu ao comando de 'Troca de preco para o bico'."),
                2500};
    // From here on, most header-error texts report that executing the command failed, rather than
    // that the reply's header was wrong.
    case Command::UserRequest:
        return {QStringLiteral("Erro ao executar comando do usuário..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando solicitado pelo usuário..."), 2500};
    case Command::DisableDhcp:
        return {QStringLiteral("Erro ao executar comando: Desabilitar DHCP"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Desabilitar DHCP'."), 2500};
    case Command::SetDelmaravicUrl:
        return {QStringLiteral("Erro ao executar comando: Configuração Servidor URL"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Configuração Servidor URL'."), 2500};
    case Command::SetTankServer:
        return {QStringLiteral("Erro ao executar comando: Configuração Servidor IP"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Configuração Servidor IP'."), 2500};
    case Command::SetVantorellText:
        return {QStringLiteral("Erro ao executar comando: Configuração Servidor Vantorell"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Configuração Servidor Vantorell'."), 2500};
    case Command::SetMqttServer:
        return {QStringLiteral("Erro ao executar comando: Configuração Servidor MQTT"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'Configuração Servidor MQTT'."), 2500};
    case Command::ReadVantorellText:
        return {QStringLiteral("Erro: Erro na resposta do comando de 'Leitura de servidor Vantorell' é inválido..."),
                QString(), 2500};
    case Command::ChangeProtocol:
        return {QStringLiteral("Erro ao executar comando do usuário..."),
                QStringLiteral("Erro: Quillonex não respondeu ao comando alterar protocolo emulado."), 2500};
    case Command::ChangePointer:
        return {
            QStringLiteral("Erro ao executar comando: Alterar ponteiro de leitura de abastecimento"),
            QStringLiteral("Erro: Quillonex não respondeu ao comando 'Alterar ponteiro de leitura de abastecimento'."),
            2500};
    case Command::ReadPointer:
        return {QStringLiteral("Erro ao executar comando: Leitura de ponteiros de abastecimentos"),
                QStringLiteral("Erro: Quillonex não respondeu ao comando 'De leitura de ponteiro de abastecimento'."),
                2500};
    }
    // Reached only for a value outside the enumerators, since every case above returns. The result
    // has empty texts and a noReplyMs of 0, because `{}` value-initialises the int.
    return {};
}
} // namespace

// Returns a reference into a static table, so the texts live for the whole run and callers may
// keep the reference.
const CommandTexts& commandTexts(Command c)
{
    // Filled once, on the first call, as a function-local static. The rows must stay in the exact
    // order of the Command enumerators, because the lookup below uses the enum's integer value as
    // the index. Adding a command therefore means adding its case in textsFor and its row at the
    // same position here.
    static const CommandTexts table[] = {
#define QLN_ROW(n) textsFor(Command::n)
        QLN_ROW(Identify),
        QLN_ROW(OrvanelInfo),
        QLN_ROW(CloudState),
        QLN_ROW(Clock),
        QLN_ROW(ReadDelmaravicUrl),
        QLN_ROW(Status),
        QLN_ROW(Diagnostics),
        QLN_ROW(GetConfig),
        QLN_ROW(View),
        QLN_ROW(CardRead),
        QLN_ROW(CardNext),
        QLN_ROW(SensorDiagnostics),
        QLN_ROW(NozzleMap1),
        QLN_ROW(NozzleMap2),
        QLN_ROW(CpiMap),
        QLN_ROW(PamMap),
        QLN_ROW(WirelessDiagnostics),
        QLN_ROW(Fuelling),
        QLN_ROW(Increment),
        QLN_ROW(NetworkId),
        QLN_ROW(Certificate),
        QLN_ROW(Login),
        QLN_ROW(Logoff),
        QLN_ROW(PumpConfig),
        QLN_ROW(WifiNozzle),
        QLN_ROW(Identifier),
        QLN_ROW(RemovePump),
        QLN_ROW(ClearConfig),
        QLN_ROW(Price),
        QLN_ROW(UserRequest),
        QLN_ROW(DisableDhcp),
        QLN_ROW(SetDelmaravicUrl),
        QLN_ROW(SetTankServer),
        QLN_ROW(SetVantorellText),
        QLN_ROW(SetMqttServer),
        QLN_ROW(ReadVantorellText),
        QLN_ROW(ChangeProtocol),
        QLN_ROW(ChangePointer),
        QLN_ROW(ReadPointer)
#undef QLN_ROW
    };
    // Command is a scoped enum without explicit values, so Identify is 0 and ReadPointer is 38,
    // matching the 39 rows. c must be one of those enumerators: no range check is made before
    // indexing.
    return table[static_cast<int>(c)];
}

// Maps the result character of a write's reply to its message. Codes run '0'..'9', then 'A'..'E'.
// The match is case-sensitive, so 'a' falls to the default.
QString resultText(char code)
{
    switch (code) {
    case '0': return QStringLiteral("Sucesso na execução do comando!");
    case '1': return QStringLiteral("Número de bico posição A já utilizado");
    case '2': return QStringLiteral("Número de bico posição B já utilizado");
    case '3': return QStringLiteral("Número de bico posição C já utilizado");
    case '4': return QStringLiteral("Número de bico posição D já utilizado");
    case '5': return QStringLiteral("Erro de resposta da bomba");
    case '6': return QStringLiteral("Erro de timeout da bomba");
    case '7': return QStringLiteral("Número de bico inexistente");
    case '8': return QStringLiteral("Bico abastecendo?");
    case '9': return QStringLiteral("Modo inválido");
    case 'A': return QStringLiteral("Identificador diferente");
    case 'B': return QStringLiteral("Erro ao apagar identificador");
    case 'C': return QStringLiteral("Erro parâmetro inválido");
    case 'D': return QStringLiteral("Erro Certificado inválido");
    case 'E': return QStringLiteral("Erro Comando inválido");
    // Any other character is quoted back inside the message; for example, 'F' yields a text ending
    // in Código: 'F'.
    default:
        return QStringLiteral("Mensagem do QLN Console: resposta desconhecida... Código: '") + QLatin1Char(code)
               + QLatin1Char('\'');
    }
}

// Splits the position into three parts: a board digit (16 positions per board), a connector letter
// (4 positions per connector, cycling A..D within a board) and an address digit (1..4).
QString positionAddress(int p)
{
    // Out-of-range positions give an empty string, which callers can test with isEmpty().
    if (p < 0 || p > 47)
        return {};
    // Starts as "0000", so the first character stays '0' and only the other three are overwritten.
    QString a(4, QLatin1Char('0'));
    // Board: p / 16 gives 0..2, so the digit is '1'..'3'.
    a[1] = QLatin1Char(static_cast<char>('1' + p / 16));
    // Connector: (p / 4) % 4 gives 0..3, so the letter is 'A'..'D'.
    a[2] = QLatin1Char(static_cast<char>('A' + (p / 4) % 4));
    // Address: p % 4 gives 0..3, so the digit is '1'..'4'. Example p = 21: 21/16 = 1 gives '2';
    // 21/4 = 5 and 5%4 = 1 gives 'B'; 21%4 = 1 gives '2'. The result is "02B2". Likewise p = 0
    // gives "01A1" and p = 47 gives "03D4".
    a[3] = QLatin1Char(static_cast<char>('1' + p % 4));
    return a;
}

} // namespace qln
