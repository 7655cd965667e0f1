#pragma once
// What the cloud and remote-server windows store for the session: the
// feature switches (a user request 0x1C each), the tank-gauge, MQTT,
// Vantorell and Delmaravic server settings (ServerTarget and a request bit).
// Nothing here sends: the session carries the request out at its next step.

#include "session/device_info.h"
#include "session/intents.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qln {

class Session;

struct FeatureSwitch {
    int bit;
    const char* caption;
    std::uint8_t tickedCode;
    std::uint8_t clearedCode;
    const char* label;
};

// The fifteen switches in their order on the window.
const std::array<FeatureSwitch, 15>& featureSwitches();
// Whether a switch's box is ticked for the feature flags of the device
// (bit 0 is shown inverted).
bool featureTicked(std::uint32_t flags, int bit);

namespace server_text {
inline QString invalidAddress()
{
    return QStringLiteral("Endereço IP inválido...");
}
inline QString invalidPort()
{
    return QStringLiteral("Porta inválida...");
}
inline QString portTooLarge()
{
    return QStringLiteral("Porta inválida: o valor máximo é 65535.");
}
inline QString urlTooLong()
{
    return QStringLiteral("Endereço do servidor grande demais: no máximo 254 caracteres.");
}
inline QString boxTitle()
{
    return QStringLiteral("MxrManager");
}
} // namespace server_text

// A server address as typed: four decimal numbers separated by '.', each at
// most 255, digits and dots only (a blank left by the entry mask is not), the
// last number not empty, the first and last numbers not 0.
std::optional<std::array<std::uint8_t, 4>> checkServerAddress(const QString& text);
// A port as typed: a decimal number 0..65535. `error` tells why it is not.
std::optional<std::uint16_t> checkServerPort(const QString& text, QString* error);

class ServerForms {
public:
    static constexpr int kMaxUrl = DeviceInfo::kMaxUrl;

    explicit ServerForms(Session& session) : session_(session) { }

    enum class Click {
        Stored,     // the switch's command leaves at the session's next turn
        Queued,     // it waits behind other commands (the status line says so)
        StateAsked, // nothing stored: the device's state is read first
        Ignored,    // the state is not known yet: only the box changed
        Busy,       // refused by the session (no connection, a full queue)
    };
    // A feature switch ticked or cleared by the operator.
    Click featureClicked(int bit, bool ticked);

    // The buttons. Each returns an empty text when the request is stored, or
    // the reason it was refused (nothing stored).
    QString sendTankServer(const QString& address, const QString& port);
    QString sendMqttServer(const QString& address, const QString& port);
    QString sendVantorell(const QString& address, const QString& port);
    void clearVantorell();
    QString sendDelmaravic(const QString& url);

private:
    QString sendAddress(const QString& address, const QString& port, bool mqtt);
    // Submits a server setting: empty when it was taken, else why not.
    QString send(IntentKind kind, const ServerTarget& target, const QString& label);
    // Submits a read of the window's own (without messages).
    void read(IntentKind kind, const QString& label);
    Session& session_;
};

} // namespace qln
