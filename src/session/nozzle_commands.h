#pragma once
// What each nozzle command puts into the operator's request, and the input
// rules of the price and preset windows. The windows call these; nothing here
// sends anything.

#include "session/positions.h"
#include "session/requests.h"

#include <QByteArrayView>

#include <QChar>
#include <QString>

#include <optional>

namespace qln::nozzle {

struct Context {
    int firmware = 0;
    QString family; // "Qui", "Orv", or "QUI" from the discovery list
    const PositionTable* positions = nullptr;
};

enum class Mode { Free = 1, Authorised = 2, Blocked = 3, Stop = 4, Pause = 5, SensorOn = 6, SensorOff = 7 };

struct Result {
    std::optional<UserRequest> request; // the request to hand over, if any
    bool ready = true;                  // false: pending but not ready (inversion)
    bool clearSelection = false;
    bool pickMode = false;
    QString error; // a message box for the operator
};

// Commands of the nozzle menu; `nn` is the two-digit selected nozzle.
Result modeCommand(Mode mode, const QString& nn);
Result wirelessCommand(const QString& caption, const QString& nn);
Result informationCommand(const QString& nn, const Context& ctx);
Result priceReadCommand(const QString& nn, const Context& ctx);
Result inversionStart(const QString& nn);
// The second click of an inversion: completes the pending request.
void inversionComplete(UserRequest& request, const QString& secondNozzle);
Result configureSensorCommand(const QString& nn, const Context& ctx);
Result removeSensorCommand(const QString& nn, const Context& ctx);
Result unconfigureNozzleCommand(const QString& nn);

// The position (0..47) whose configuration lists nozzle `n`, or -1.
int positionOfNozzle(int n, const PositionTable& positions);
// "01A1" .. "03D4" for positions 0..47.
QString sensorAddress(int position);

// The price decimal places of nozzle `n` as its pump position's
// configuration gives them, or -1 while no position read so far lists it.
int priceDecimals(int n, const PositionTable* positions);
// Significant price digits the firmware keeps: 6 above 608, else 4.
int priceWidth(int firmware);
// The price digits of a price read's reply (sub-code 3: 4 digits, 7: 6
// digits), or empty when the reply does not carry them.
QString priceDigitsOf(const class ReplyView& reply, char subCode);
// The price field's text for price digits: "006500" at 3 places is "6,500",
// at 0 places "6500"; with the places unknown the digits as they are
// ("6500"), which "Envia" sends back unchanged.
QString priceText(const QString& digits, int decimals);

// New price window: whether `key` may be typed into `text` at `cursor` (-1:
// at the end). The length rules depend on the firmware; with the pump's
// price decimal places known (`decimals` >= 0) a separator needs a place to
// separate and the fraction never grows beyond them.
bool acceptPriceKey(const QString& text, QChar key, int firmware, int decimals = -1, qsizetype cursor = -1);
// New price window, "Envia". Digits alone are the price in the pump's units
// ("6500"); with a separator the fraction is completed to the pump's price
// decimal places ("6,5" at 3 places is 6500). An empty or zero price, a
// fraction longer than the pump has, and a separator while the places are
// not known are refused.
Result newPriceCommand(const QString& nn, const QString& priceText, const QString& levelText, const Context& ctx);
// Preset window: the longest value the firmware takes.
int presetValueLength(int firmware);
// Preset window, "Envia". `decimals` is completed as the window shows it
// ("" → "00", "5" → "50"). A zero preset is refused.
Result presetCommand(const QString& nn, const QString& valueText, QString& decimals, int type, const QString& level,
                     const Context& ctx);

// The nozzle a request acts on (1..99), or 0 when it names none.
int requestNozzle(const UserRequest& request);
// A status message said while `pending` is the operator's request: when the
// message is about that request and does not name its nozzle yet, "Bico 07 –
// " goes in front ("Bicos 07 e 12 – " for an inversion).
QString namingNozzle(const UserRequest& pending, const QString& text);
// The level's description: "0 - Dinheiro", "1 - Crédito", "2 - Débito".
QString levelText(const QString& level);

} // namespace qln::nozzle
