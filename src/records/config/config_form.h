#pragma once
// The configuration editor without its widgets: what its controls hold
// (ConfigForm), the proposals a pump protocol makes, the sensor lists, the
// loading of a connector or a wireless board from the positions' read-back
// configuration, the checks of "Enviar" and the position group handed to the
// session.

#include "session/positions.h"
#include "session/requests.h"

#include <QString>
#include <QStringList>

#include <array>

namespace qln {

namespace config {

enum class Mode { None, Wireless, Cable };

inline constexpr const char* kNoMac = "??:??:??:??:??:??:??:??";
inline constexpr const char* kNoConnector = "ICOM:??  CONECTOR:??";

struct AddressForm {
    bool enabled = false;
    bool sensorEnabled = false;
    int sensorTypeItem = 0; // into sensorTypes()
    int sensorModeItem = 0; // into sensorModes()
    int sensorTimeItem = 0; // into sensorTimes()
    std::array<int, 4> nozzle{};
    std::array<int, 4> tank{};
    std::array<int, 4> fuel{};
};

struct ConfigForm {
    Mode mode = Mode::None;
    QString mac = QString::fromLatin1(kNoMac);
    int channel = 0; // 1..12, 0 none chosen
    bool unconfigure = true;
    int icom = 0;                                // 1..3, 0 none chosen
    char connector = 0;                          // 'A'..'D', 0 none chosen
    QString protocolText = QStringLiteral("00"); // the "Código:" text
    int hardware = 1;
    int decimalsTotal = 0, decimalsVolume = 0, decimalsPrice = 0;
    std::array<AddressForm, 4> addresses;
};

// Channel 1..12 of a board and connector, and back.
int channelOf(int icom, char connector);
int icomOfChannel(int channel);
char connectorOfChannel(int channel);

// The pump protocols in code order ("Nenhuma" first) and the proposals of
// a protocol: hardware 0 proposes none; decimals {-1,-1,-1} propose none.
int protocolCount();
int proposedHardware(int protocol);
std::array<int, 3> proposedDecimals(int protocol);

struct SensorType {
    QString name;
    int code;
};
const std::array<SensorType, 6>& sensorTypes();
// The item of a type code text ("2B"), 0 when unknown.
int sensorTypeItem(const QString& code);
const QStringList& sensorModes();
const QStringList& sensorTimes();
// Hardware interface codes 1, 2 and 4 and their names.
const std::array<std::pair<int, QString>, 3>& hardwareInterfaces();

// Clears the address groups as a reload does.
void resetAddresses(ConfigForm& f);
// Loads the four positions of a channel (board and connector) from the
// read-back configuration; false when none of them is configured.
bool loadChannel(ConfigForm& f, const PositionTable& positions, int channel);

// The checks of "Enviar": the text of the first failure, empty when the
// form may be written. `serverVersion` is the wireless server's (0 unknown).
QString validate(const ConfigForm& f, int serverVersion);

// The position group to write, and the removal of a wireless channel.
PumpSetup toPumpSetup(const ConfigForm& f);
PumpSetup toRemoval(const ConfigForm& f);
// Whether the form asks for the removal of a wireless channel.
bool wantsRemoval(const ConfigForm& f);

} // namespace config

} // namespace qln
