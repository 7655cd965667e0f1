#pragma once
// The terminal window's requests, widget-free: the texts the operator types
// become operator requests for the session, or a message saying why not.
// The slider's label and the advanced-mode code live here too.

#include "session/requests.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace qln::terminal {

// "Intervalo de comandos", in milliseconds.
constexpr int kIntervalMin = 10;
constexpr int kIntervalMax = 5000;
constexpr int kIntervalStart = 901;

// Request codes the terminal sends besides the session's own terminal codes.
constexpr std::uint8_t kSetClock = 0x0A;
constexpr std::uint8_t kTotaliser = 0x23;

// The code that toggles the advanced log ("Modo Avançado").
inline const QString kAdvancedCode = QStringLiteral("40917263");

// "(901ms)" below a second, else seconds with two decimals as the locale
// writes them: "(1,50s)".
QString intervalLabel(int ms, const QLocale& locale = QLocale());

// A request, or the message that refuses it.
struct Built {
    std::optional<UserRequest> request;
    QString error; // empty when there is nothing to say
};

// "Sincroniza": the computer's date and time as year (minus 2000 from 2000
// on), month, day, weekday (1 = Sunday), hours, minutes, seconds, two digits
// each.
UserRequest clockRequest(const QDateTime& now);

// "Envia": the command choice starts with its number in decimal; 0 sends the
// parameter text alone (nothing when it is empty).
Built rawCommand(const QString& choice, const QString& parameter);

// "Enviar": a protocol frame typed by hand. It must start with ">?"; with
// `checksum` the sum of its characters after the '>' is appended as two
// upper-case hexadecimal digits. `completed` receives the text sent.
Built protocolFrame(const QString& text, bool checksum, QString* completed = nullptr);
// The two-digit sum that "Calcular checksum" appends.
QString frameChecksum(const QString& text);

// "Comando PRESET": `volume` false for "Total à pagar"; the position's first
// character follows a volume preset.
Built preset(const QString& nozzle, const QString& value, bool volume, const QString& position);

// "Totalizadores" / multiplier "Gravar": sub-code "5A" or "5B".
enum class Counter { Totaliser, Multiplier };
Built counter(Counter which, const QString& nozzle, const QString& value);

// Whether `text` is the advanced-mode code.
bool isAdvancedCode(const QString& text);

// The characters of `text` that cannot travel on the wire (outside
// Windows-1252, or control characters); empty when all can.
QString unsendable(const QString& text);

} // namespace qln::terminal
