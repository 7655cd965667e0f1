#pragma once
// What each nozzle command puts into the operator's request, and the input
// rules of the price and preset windows. The windows call these; nothing here
// sends anything.

#include "session/positions.h"
#include "session/requests.h"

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

// New price window: whether `key` may be typed after `text`.
bool acceptPriceKey(const QString& text, QChar key, int firmware);
// New price window, "Envia".
Result newPriceCommand(const QString& nn, const QString& priceText, const QString& levelText, const Context& ctx);
// Preset window: the longest value the firmware takes.
int presetValueLength(int firmware);
// Preset window, "Envia". `decimals` is completed as the window shows it
// ("" → "00", "5" → "50").
Result presetCommand(const QString& nn, const QString& valueText, QString& decimals, int type, const QString& level,
                     const Context& ctx);
// The level's description: "0 - Dinheiro", "1 - Crédito", "2 - Débito".
QString levelText(const QString& level);

} // namespace qln::nozzle
