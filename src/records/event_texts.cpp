/*
 * Turns an event's name and coded information field into the grid's short description and the
 * longer explanation shown under it. eventKindOf picks the case from the name's prefix.
 * EventInfo::parse and loggedUserCode read the hexadecimal or decimal digit pairs of the
 * information field. The lookups then search three fixed code tables: wireless events, cloud
 * commands and cloud errors. A code missing from a table gives notFoundText. A "logged" event
 * whose user has no known name gives pendingUserText, a marker that later code compares against to
 * resolve or export the name.
 */
#include "records/event_texts.h"

#include "platform/text_rules.h"
#include "session/name_tables.h"

#include <algorithm>
#include <array>
#include <span>

namespace qln {

namespace {

// One row of the wireless table. The short text goes to the description column and the long text
// to the explanation pane.
struct WirelessText {
    int code;
    const char16_t* shortText;
    // Templates put {addr} straight before the next word because deviceAddressText ends in a
    // blank. A null long text (codes 130, 135, 136) must be caught before it reaches
    // QString::fromUtf16 or QStringView.
    const char16_t* longText; // {addr}: the device address; nullptr: built apart
};

// clang-format off
constexpr WirelessText kWireless[] = {
    {2, u"Manter Vivo: Falha (MAC não confere)", u"O endereço MAC {addr}enviado pelo comando 'Manter Vivo'(KeepAlive) está diferente do registrado na rede, por isso houve falha."},
    {3, u"Manter Vivo: Conflito Skt detectado", u"Foi detectado um conflito de endereço MAC {addr}no comando 'Manter Vivo'(KeepAlive) porque já existe um dispositivo conectado ao socket informado."},
    {4, u"Dispositivo desconhecido", u"O dispositivo {addr}é desconhecido (está fora da rede) e enviou um comando ao servidor"},
    {5, u"Rota desconhecida", u"O dispositivo {addr}enviou uma rota desconhecida pelo servidor"},
    {6, u"Estouro de não ACK", u"O servidor detectou que houve muitos comandos enviados para o dispositivo {addr}sem uma resposta de confirmação (ACK)."},
    {7, u"Manter Vivo: Tempo esgotado", u"O servidor MXR desconectou o dispositivo {addr}por inatividade e por falta de resposta ao comando 'Manter Vivo' (KeepAlive)."},
    {8, u"Anúncio Rede: Tempo esgotado", u"O dispositivo {addr}que se associou à rede não enviou o comando de anúncio de rede para estabelecer a conexão, por isso foi desconectado."},
    {9, u"Canal virtual inválido", u"O dispositivo {addr}anunciou-se na rede com um Canal virtual inválido e por isso foi desconfigurado e desconectado."},
    {10, u"Endereço lógico inválido", u"O dispositivo {addr}anunciou-se na rede com um Endereço lógico inválido e por isso foi desconfigurado e desconectado."},
    {11, u"Erro na gravação na EEPROM do MXR", u"????"},
    {12, u"Erro fatal na gravação na EEPROM do MXR", u"????"},
    {13, u"Erro na leitura da EEPROM do MXR", u"????"},
    {14, u"Anúncio Rede: Falha, sinal muito fraco", u"O servidor rejeitou o dispositivo {addr}durante o anúncio à rede porque o sinal dele estava muito fraco."},
    {15, u"Associação Rede: Status rede inválido ", u"O dispositivo {addr}enviou para o servidor um estado de rede impossível (inválido)"},
    {17, u"Anúncio Rede: Conflito entre sockets  ", u"Foi detectado outro dispositivo {addr}válido com o mesmo endereço IP ou no mesmo socket que o dispositivo que se anunciou."},
    {18, u"Anúncio Rede: Erro no socket", u"O dispositivo {addr}tentou anunciar-se à rede com socket já existente. Isso não atende aos requisitos do servidor e ele rejeita o dispositivo."},
    {19, u"Bomba: Falha no registro", u"O dispositivo {addr}tentou registrar no servidor uma bomba com parâmetros inválidos, por isso o dispositivo foi desconfigurado."},
    {20, u"Bomba: Conflito na associação", u"O dispositivo {addr}tentou registrar no servidor uma bomba que já está registrada para outro dispositivo. \r\nIsso gerou um conflito e este dispositivo que entrou por último foi desconfigurado para resolver o problema."},
    {21, u"Repetidor: perdeu energia", u"O repetidor informou ao servidor que foi desernegizado e por isso saiu da rede."},
    {22, u"Repetidor: pode perder energia", u"O repetidor informou ao servidor que detectou uma oscilação na energia e por isso ele talvez saia da rede."},
    {23, u"Repetidor: Desconectou um dispositivo ", u"O repetidor informou ao servidor que desconectou um dispositivo ligado a ele."},
    {24, u"Repetidor: Falha associação de disp   ", u"O repetidor informou ao servidor que houve uma falha ao associar um novo dispositivo a ele."},
    {25, u"Associação Rede: Falha, rede cheia    ", u"A rede do servidor MXR está cheia e por isso não consegue associar novos dispositivo."},
    {26, u"Associação Rede: Falha, Acesso negado ", u"O dispositivo {addr}teve sua entrada negada porque está fora da 'Lista Branca' e a lista está bloqueada (dica: apenas o QLN Console consegue desbloquear a lista)."},
    {27, u"Associação Rede: Falha, disp rejeitado", u"O dispositivo não atendeu aos requisitos da rede e foi rejeitado."},
    {32, u"MXR: Erro de endereço (Trap)", u""},
    {33, u"MXR: Erro de stack    (Trap)", u""},
    {34, u"MXR: Erro matemático  (Trap)", u""},
    {35, u"MXR: Erro no cristal  (Trap)", u""},
    {36, u"MXR: Evento Watchdog  (Trap)", u""},
    {37, u"MXR: Erro  de BOR     (Trap)", u""},
    {38, u"BootLoader Enviado Com Sucesso", u"Bootloader Enviado com sucesso"},
    {39, u"Dispositivo está na lista branca.", u"O Dispositivo{addr} entrou na lista branca."},
    {40, u"Lista branca foi limpa.", u"A lista branca foi apagada com sucesso."},
    {48, u"Socket Redefinido", u"????"},
    {49, u"Socket Redefinido", u"????"},
    {50, u"Socket Redefinido", u"????"},
    {51, u"Socket Redefinido", u"????"},
    {56, u"QLNConsole Fechado", u"????"},
    {66, u"Habilitado troca de frequência automatica", u"????"},
    {67, u"Número de falhas troca de frequência", u"????"},
    {121, u"Anúncio de Rede no Repetidor: Sucesso!", u"????"},
    {128, u"Anúncio de Rede no Servidor: Sucesso!", u"O dispositivo {addr}entrou na rede com êxito!"},
    {129, u"Dispositivo: perdeu energia", u"O dispositivo {addr}emitiu um aviso que foi desligado."},
    {130, u"MXR Iniciou uma nova rede  <<<<<<<<<<<", nullptr},
    {131, u"Listagem de redes solicitada", u"O usuário solicitou ao servidor MXR que liste outras redes KTB (sendo que para isso o MXR precisa 'PARAR' a sua própria rede temporariamente."},
    {132, u"Repetidor: entrou na rede", u"O Repetidor {addr} entrou na rede"},
    {133, u"Repetidor: saíu da rede", u"O Repetidor {addr} saíu da rede"},
    {134, u"Soft Reset", u"Os Repetidores foram resetados"},
    {135, u"Travamento Repetidor", nullptr},
    {136, u"Travamento KTB", nullptr},
    {144, u"Detector Vazamento: Ligado", u"????"},
    {145, u"Detector Vazamento: Desligado", u"????"},
    {146, u"Detector Vazamento: Normal", u"????"},
    {147, u"Detector Vazamento: VAZAMENTO NO SUMP", u"????"},
    {148, u"Detector Vazamento: Erro no detector", u"????"},
    {149, u"Detector Vazamento: Estado desconhecid", u"????"},
    {153, u"Troca de Frequência", u"????"},
    {225, u"Dispositivo: Erro de endereço   (Trap)", u""},
    {226, u"Dispositivo: Erro de stack      (Trap)", u""},
    {227, u"Dispositivo: Erro matemático    (Trap)", u""},
    {228, u"Dispositivo: Erro no oscilador  (Trap)", u""},
    {229, u"Dispositivo: Evento Watchdog    (Trap)", u""},
    {230, u"Dispositivo: Erro de BOR        (Trap)", u""},
};

// A code and its single text, used by both cloud tables through findText.
struct CodeText {
    int code;
    const char16_t* text;
};

// Codes 1 to 8, matched against the code pair of "MQTT  C" events.
constexpr CodeText kCloudCommands[] = {
    {1, u"Reserva parametro 1, e valor reserva word"},
    {2, u"Cancela reserva parametro 2, e valor reserva word"},
    {3, u"Authorise parametro 3, e valor AuthId word"},
    {4, u"Cancela authorise parametro 4, e valor AuthId word"},
    {5, u"Comando de atuaização de firmware , parametro nova versão"},
    {6, u"Reverve timeout"},
    {7, u"Authorise timeout"},
    {8, u"Firmware Update"},
};

// Codes 1 to 18 with no entry for 15; matched against the code pair of "MQTT   Pa" events.
constexpr CodeText kCloudErrors[] = {
    {1, u"String tópico muito longa."},
    {2, u"Pilha de eventos cheia, evento por mark."},
    {3, u"Inteiro recebido é maior que 65535, sem parâmetros."},
    {4, u"Falho 3 vezes ao receber pacote de upgrade, registro fora de ordem."},
    {5, u"Falhou 3 vezes ao receber registro de upgrade ou situation."},
    {6, u"Número da nova versão não identificado no tópico 'QLN/QueryVersion'"},
    {7, u"Não encontrou o tamanho no tópico 'QLN/QueryVersion'."},
    {8, u"Falhou 3 vezes em receber publicação da QueryVersion."},
    {9, u"Recebeu upgrade com tipo de familia diferente."},
    {10, u"Não conseguiu conectar com o Mqtt Delmaravic."},
    {11, u"Falhou 3 vezes em receber publicação de versão ou situation."},
    {12, u"Tamanho do buffer TX payload é pequeno."},
    {13, u"Erro na função decrypt."},
    {14, u"Tamanho da SessionKey diferente de 36"},
    {16, u"Recebeu quantidade de tanques de interesse maior que MAX_TANKS_IN_SITE"},
    {17, u"Encheu a pilha para enviar CARDS."},
    {18, u"Tentou upgrade numa placa família '0'"},
};
// clang-format on

// The support line named at the end of the lost-server explanation.
constexpr char16_t kSupportLine[] = u"telefone de suporte indicado no manual do equipamento.";

// Reads the two characters at `at` and `at + 1` as one hexadecimal byte. It gives -1 if either
// character is past the end or is not a hex digit (a negative hexValue). For example, "8F" gives
// 143.
int hexPair(QByteArrayView t, qsizetype at)
{
    // Checking `at + 1` covers both characters at once. A field cut short after one digit fails
    // here rather than reading past the view.
    if (at + 1 >= t.size())
        return -1;
    const int h = hexValue(t[at]), l = hexValue(t[at + 1]);
    return h < 0 || l < 0 ? -1 : (h << 4) | l;
}

// Two uppercase hex digits with zero padding, so 10 becomes "0A" and 255 becomes "FF".
QString hex2(std::uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// The table's codes have gaps (16, 28 to 31, 41 to 47 and more are absent), so a linear search is
// used instead of indexing. It returns the first matching row, or null.
const WirelessText* findWireless(int code)
{
    for (const WirelessText& w : kWireless) {
        if (w.code == code)
            return &w;
    }
    return nullptr;
}

// The same linear search over a cloud table. The text is copied into a QString so callers never
// hold the table's pointer.
QString findText(std::span<const CodeText> table, int code, const QString& unknown)
{
    for (const CodeText& c : table) {
        if (c.code == code)
            return QString::fromUtf16(c.text);
    }
    return unknown;
}

} // namespace

// A short or malformed field still yields a value: the code falls back to -1 and each byte to 0.
// For example, " 82 01 02 03" gives code 130, b0 1, b1 2, b2 3, while " 82" alone gives code 130
// and three zero bytes.
EventInfo EventInfo::parse(QByteArrayView info)
{
    EventInfo e;
    e.code = hexPair(info, 1);
    // std::max clamps hexPair's -1 to 0 before the cast, so a missing byte never wraps to 255.
    auto byteAt = [&](qsizetype at) { return static_cast<std::uint8_t>(std::max(0, hexPair(info, at))); };
    e.b0 = byteAt(4);
    e.b1 = byteAt(7);
    e.b2 = byteAt(10);
    return e;
}

EventKind eventKindOf(QByteArrayView name)
{
    // Only the first 25 bytes are looked at. The prefixes are all shorter, so this limits the view
    // without changing any match.
    name = name.first(std::min<qsizetype>(name.size(), 25));
    if (name.isEmpty())
        return EventKind::None;
    // The three wireless prefixes differ in their fifth character, so the order of these tests
    // does not matter.
    if (name.startsWith("MXR I"))
        return EventKind::WirelessInfo;
    if (name.startsWith("MXR C"))
        return EventKind::WirelessFound;
    if (name.startsWith("MXR D"))
        return EventKind::WirelessLost;
    if (name.startsWith("logged"))
        return EventKind::Logged;
    // The cloud prefixes differ in their run of blanks: two before "C" for commands and three
    // before "Pa" for errors. Trimming the name before calling here would break both matches.
    if (name.startsWith("MQTT  C"))
        return EventKind::CloudCommand;
    if (name.startsWith("MQTT   Pa"))
        return EventKind::CloudError;
    return EventKind::Other;
}

// Reads the same four digit pairs as EventInfo, but in decimal, skipping the separators at 0, 3, 6
// and 9. For example, " 00 00 01 23" gives 123. The largest result, 99999999, fits easily in long
// long.
long long loggedUserCode(QByteArrayView info)
{
    long long v = 0;
    for (qsizetype at : {1, 2, 4, 5, 7, 8, 10, 11}) {
        // Any missing or non-digit character makes the whole code -1. Callers treat -1 as "no user
        // to look up".
        if (at >= info.size() || info[at] < '0' || info[at] > '9')
            return -1;
        v = v * 10 + (info[at] - '0');
    }
    return v;
}

// The three bytes are written in reverse order after the fixed prefix, so b0 1, b1 2, b2 3 gives
// "...:03:02:01 ". The trailing blank separates the address from the word that follows {addr} in
// the templates.
QString deviceAddressText(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    return QStringLiteral("02:5A:3C:11:E0:") + hex2(b2) + QLatin1Char(':') + hex2(b1) + QLatin1Char(':') + hex2(b0)
           + QLatin1Char(' ');
}

// Feeds the description column. An unknown code shows notFoundText rather than an empty cell.
QString WirelessEventText(int code)
{
    const WirelessText* w = findWireless(code);
    return w ? QString::fromUtf16(w->shortText) : notFoundText();
}

// Codes 130, 135 and 136 build their text from the bytes. Other codes fill {addr} in their
// template. A template that is empty, as for the trap codes, comes back empty and not as
// notFoundText.
QString WirelessEventExplanation(int code, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    const WirelessText* w = findWireless(code);
    // A code the table lacks, or one it has no explanation for.
    if (!w || (w->longText && QStringView(w->longText) == u"????"))
        return notFoundText();
    // Uses only the low hex digit of b0 and b1. For example, b0 0x12 and b1 0x05 give "mudou da
    // DAC2 para a DAC5", and b2's two hex digits go to ChannelText for the frequency.
    if (code == 130) {
        const QString d0 = QString::number(b0 & 0x0F, 16).toUpper();
        const QString d1 = QString::number(b1 & 0x0F, 16).toUpper();
        return QStringLiteral("O dispositivo mudou da DAC") + d0 + QStringLiteral(" para a DAC") + d1
               + QStringLiteral(" na frequência ") + ChannelText(hex2(b2)) + QStringLiteral("Hz.");
    }
    // b0's two hex digits followed by "00" name the unit, and b1's hex digits go to LockText. For
    // example, code 135 with b0 0x1A reads "O repetidor 1A00 está…".
    if (code == 135 || code == 136) {
        const QString who = code == 135 ? QStringLiteral("O repetidor ") : QStringLiteral("O KTB ");
        return who + hex2(b0) + QStringLiteral("00 está") + LockText(hex2(b1));
    }
    // replace substitutes every {addr}; a template without one is returned unchanged.
    QString text = QString::fromUtf16(w->longText);
    text.replace(QStringLiteral("{addr}"), deviceAddressText(b0, b1, b2));
    return text;
}

QString CloudCommandText(int code)
{
    return findText(kCloudCommands, code, notFoundText());
}

QString CloudErrorText(int code)
{
    return findText(kCloudErrors, code, notFoundText());
}

QString pendingUserText()
{
    return QStringLiteral("[buscando id...]");
}

QString notFoundText()
{
    return QStringLiteral("(descrição não encontrada)");
}

QString unregisteredUserText()
{
    return QStringLiteral("(não cadastrado)");
}

// Each event kind maps to exactly one case. None and Other, which cover an empty or unrecognised
// name, give an empty description.
QString DescribeEventField(QByteArrayView name, QByteArrayView info, const UserNames* names, bool lastField)
{
    switch (eventKindOf(name)) {
    case EventKind::WirelessInfo: return WirelessEventText(EventInfo::parse(info).code);
    case EventKind::WirelessFound: return QStringLiteral("Automação encontrou o MXR Servidor <<<<<<");
    case EventKind::WirelessLost: return QStringLiteral("Automação perdeu o MXR Servidor <<<<<");
    // A known name is written in brackets. Any other case, including null `names` or a malformed
    // code, writes pendingUserText. EventDescriber::shown later compares the stored cell against
    // that exact text to swap in the name once it is known.
    case EventKind::Logged: {
        const long long user = loggedUserCode(info);
        if (names && user >= 0) {
            if (const std::optional<QString> n = names->userName(user))
                return QLatin1Char('[') + *n + QLatin1Char(']');
        }
        return pendingUserText();
    }
    // While the line is still open after the information field, the cloud events get no text, so
    // an unfinished field is not looked up.
    case EventKind::CloudCommand: return lastField ? QString() : CloudCommandText(EventInfo::parse(info).code);
    case EventKind::CloudError: return lastField ? QString() : CloudErrorText(EventInfo::parse(info).code);
    case EventKind::None:
    case EventKind::Other: break;
    }
    return {};
}

// Only the wireless kinds have explanations. "logged", cloud, empty and unknown names fall to the
// default and give an empty text.
QString ExplainEvent(QByteArrayView name, QByteArrayView info)
{
    switch (eventKindOf(name)) {
    case EventKind::WirelessInfo: {
        const EventInfo e = EventInfo::parse(info);
        return WirelessEventExplanation(e.code, e.b0, e.b1, e.b2);
    }
    case EventKind::WirelessLost:
        return QStringLiteral("A automação perdeu a comunicação com o MXR Servidor e por isso gerou este evento. Por "
                              "favor, verifique se:\r\n    -> Se o conector RJ45 do cabo RS422 está bem conectado à "
                              "automação;\r\n    -> Se o cabo RS422 está corretamente crimpado (verifique no manual "
                              "do KTB)\r\n  ou entre em contato com o suporte técnico da Delmaravic: ")
               + QString::fromUtf16(kSupportLine);
    case EventKind::WirelessFound:
        return QStringLiteral("A automação encontrou o MXR Servidor através da conexão RS422.");
    default: return {};
    }
}

} // namespace qln
