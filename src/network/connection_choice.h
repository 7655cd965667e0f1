#pragma once
// What the Ethernet page of the connection dialog decides without a widget:
// whether a typed or listed address can be connected to (and what the status
// label says about it), whether the network settings typed for a device can
// be sent, and which device and address "Conectar" uses.
//
// The choice follows the operator's last action: choosing a listed device
// (click, keys, double-click) makes "Conectar" connect to that device, found
// again by its MAC, whatever was typed before; typing in the address field
// afterwards makes it connect to the typed address.

#include "network/net_datagrams.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qln {

class ConnectionChoice {
public:
    // The host-name letters a device may take: "A" to "F".
    static constexpr int kHostLetters = 6;

    // --- address checks ---
    struct AddressCheck {
        enum class Result {
            Invalid,        // not an address the field accepts
            NotAllowed,     // the host filter refuses it
            NoLocalAddress, // this computer's address is unknown
            SameNetwork,    // first three octets equal to this computer's
            OtherNetwork,   // another network: a warning, still connectable
            Accepted,       // an IPv6 address, taken as it is
        };
        Result result = Result::Invalid;
        QString status;           // the status label's message
        std::uint32_t colour = 0; // its colour, 0xRRGGBB
        bool connectable() const { return result >= Result::SameNetwork; }
    };
    // Hosts a connection may go to (empty: all).
    using HostFilter = std::function<bool(const QString& host)>;
    // This computer's dotted address facing a device's address ("" unknown).
    using LocalAddressLookup = std::function<QString(const QString& deviceIp)>;

    void setHostFilter(HostFilter filter) { hostFilter_ = std::move(filter); }
    void setLocalAddressLookup(LocalAddressLookup lookup) { localAddress_ = std::move(lookup); }

    // The address field: a dotted IPv4 address, or an IPv6 address.
    AddressCheck checkTyped(const QString& text) const;
    // A listed device's address: dotted only.
    AddressCheck checkListed(const QString& ipText) const;

    // --- the settings group ---
    // What the group shows for a listed device.
    struct DeviceSettings {
        int hostIndex = -1;    // item of "A".."F", -1 for none
        QString family;        // the first three characters of the host name
        QString familyCaption; // "Quillon: ", "Orvanel: " or "Inv.: "
        bool dhcp = false;
        QString ip, mask, gateway;
    };
    static DeviceSettings settingsOf(const NetTrackerDevice& device);

    // The typed settings. The three flags say which captions are fine as
    // typed; `failed` and `error` give the first refusal of "Alterar", and
    // `settings` the command when nothing is refused.
    struct SettingsCheck {
        enum class Field { None, Ip, Mask, Gateway };
        bool ipOk = false;
        bool maskOk = false;
        bool gatewayOk = false;
        Field failed = Field::None;
        QString error;
        std::optional<discovery::NetworkSettings> settings;
    };
    static SettingsCheck checkSettings(const QString& ip, const QString& mask, const QString& gateway, bool dhcp,
                                       int hostIndex);

    // --- the choice ---
    // The operator entered or typed in the address field.
    void addressEntered() { addressTyped_ = true; }
    // The operator chose a listed device, or the empty row (nullptr).
    void chooseDevice(const NetTrackerDevice* device);
    bool addressTyped() const { return addressTyped_; }
    std::uint64_t chosenMac() const { return chosen_ ? chosen_->mac : 0; }
    // The chosen device as `listed` shows it now (found by MAC), else as it
    // was when chosen; none when nothing or the empty row was chosen.
    std::optional<NetTrackerDevice> chosenDevice(const QList<NetTrackerDevice>& listed) const;

    // What "Conectar" connects to.
    struct Target {
        QString host;              // empty: nothing to connect to
        QString mac, name, serial; // the connection texts
        bool manualPort = false;   // a typed address that no listed device has
    };
    // `typed` is the address field, `retryTcp` the link's flag (set by every
    // choice of a device, cleared by a connection that gave up), `listed`
    // the devices as the list shows them.
    Target target(const QString& typed, bool retryTcp, const QList<NetTrackerDevice>& listed) const;

    // The status texts.
    static QString allOkText();
    static QString badAddressText();
    static QString noLocalAddressText();
    static QString notAllowedText();
    static QString otherNetworkText(const QString& local, const QString& device);

private:
    AddressCheck checkAgainstLocal(const QString& ipText) const;
    bool allowed(const QString& host) const { return !hostFilter_ || hostFilter_(host); }

    HostFilter hostFilter_;
    LocalAddressLookup localAddress_;
    bool addressTyped_ = false;
    std::optional<NetTrackerDevice> chosen_;
};

} // namespace qln
