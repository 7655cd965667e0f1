#pragma once
// Names of the small protocol codes: pump protocols and products (fuels).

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

} // namespace qln
