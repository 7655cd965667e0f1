#pragma once
// Names of the small protocol codes: pump protocols, products (fuels) and
// the radio texts of the wireless network.

#include <QString>

namespace qln {

// Name of a pump protocol code (0..72); "desconhecida" for any other code.
QString PumpProtocolName(int code);
// Protocols of identification readers rather than pumps: no pump
// configuration is written for them.
bool IsIdentifierProtocol(int code);
// Product name by the device family ("Qui" uses the concentrator's table,
// any other family the controller's); empty for 0 and unknown codes.
QString ProductName(int code, const QString& family);

// The frequency in MHz of a two-digit hexadecimal radio channel number 11..24
// ("2405" to "2470"); no text for anything else.
QString ChannelText(const QString& hex);
// " Travado", " Semi Travado", " Destravado" for 1, 2, 0 written as
// hexadecimal; no text for anything else.
QString LockText(const QString& hex);

} // namespace qln
