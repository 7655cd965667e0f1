#pragma once
// What the connected device reports about itself: the identification reply,
// the clock, the controller's information record, the cloud-service state and
// the server texts. The session writes it as replies arrive; the information
// windows show it.

#include "link/reply_view.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

namespace qln {

struct Identification {
    QString bootVersion;     // 9-13
    QString firmwareText;    // 16-20
    int firmwareNumber = 0;  // 508 for "05.08"
    QString firmwareDate;    // 22-29
    char batteryState = 0;   // 31
    QString batteryVoltage;  // 33-37
    char mainsState = 0;     // 39
    QString mainsVoltage;    // 42-44
    QString serialNumber;    // 46-55
    QString deviceKey;       // 48-55
    QString manufactured;    // 57-64
    QString lvd;             // 66-73
    QString mac;             // 75-91
    QString ip;              // 93 .. next ';'
    QString certificateDate; // after the first ';'
    bool certificateValid = false;
    bool dhcp = false;
    char emulatedProtocolChar = 0;
    int emulatedProtocol = 0; // 0 off, 1 Delmaravic, 2 CBC, 3 CPI
    bool cpiActive = false;   // the character after the protocol is 'P'
    bool lockKnown = false;   // enough of the reply for the lock fields
    bool locked = false;
    QString lockedCode;
    char familyChar = 0;
    QString family;                  // "Qui", "Orv" or empty for another family
    int familyCode = 1;              // 0 Quillon, 1 other, 2 Orvanel
    char powerSupply = 0;            // from 604
    std::array<char, 3> portTypes{}; // from 604
    char batteryPresence = 0;        // from 800
    char activationPrice = 0;        // from 802
    char activationMeter = 0;
    QString tankServerAddress, tankServerPort; // from 803
    char tankServerState = 0;
    QString mqttAddress, mqttPort;
    char mqttState = 0;
    QString availablePorts;    // from 806
    char firmwareRevision = 0; // from 808
    char flashMemory = 0;
};

struct DeviceClock {
    QString date;    // dd/mm/yy
    QString time;    // hh:mm:ss
    QString weekday; // "(domingo)" ...
    QString raw;     // the 12 characters from position 8
};

// The controller family's information record (reply to 0x36).
struct OrvanelInfo {
    QString versionInfo, version, versionDate, leadBattery, liIonBattery, mains;
    QString polarity; // "Normal" / "Invertida"
    QString sdCard, customerId, mac, ip, dhcp, supplyType, supplySerial;
    struct Icom {
        QString hardware, firmware, serial;
    };
    std::array<Icom, 6> icoms;
    QString partner;
    bool loggedIn = false;
    QString lockedText;
    bool valid = false;
};

class DeviceInfo : public QObject {
    Q_OBJECT
public:
    explicit DeviceInfo(QObject* parent = nullptr) : QObject(parent) { }

    // Texts of the coded fields.
    static QString batteryText(char c);
    static QString mainsText(char c);
    static QString portTypeText(char c);
    static QString batteryPresenceText(char c);
    static QString emulatedProtocolText(char c);
    static QString weekdayText(char c);
    static QString mqttStateText(char c);
    static int firmwareNumberOf(const QString& text);
    // Whether an identification's certificate date names a certificate.
    static bool certificateDateValid(const QString& date);

    // Reads an identification reply into `id` (pure, for tests and callers
    // that must look before applying).
    static Identification parseIdentification(const ReplyView& r);
    static DeviceClock parseClock(const ReplyView& r);
    static OrvanelInfo parseOrvanel(const ReplyView& r);
    // Feature bits 0..17 of the cloud-service state reply.
    static std::uint32_t parseCloudFlags(const ReplyView& r);
    // The longest server URL kept.
    static constexpr int kMaxUrl = 254;
    // Delmaravic server URL reply; empty when none. At most kMaxUrl
    // characters are kept; `cut` tells whether the reply carried more.
    static QString parseDelmaravicUrl(const ReplyView& r, bool* cut = nullptr);
    // Vantorell server text reply; false when the reply is malformed.
    static bool parseVantorellText(const ReplyView& r, QString* text);

    const Identification& identification() const { return id_; }
    const DeviceClock& clock() const { return clock_; }
    const OrvanelInfo& orvanel() const { return orvanel_; }
    std::uint32_t cloudFlags() const { return cloudFlags_; }
    bool cloudKnown() const { return cloudKnown_; }
    const QString& delmaravicUrl() const { return delmaravicUrl_; }
    // The device's URL was longer than what is kept.
    bool delmaravicUrlCut() const { return delmaravicUrlCut_; }
    const QString& vantorellText() const { return vantorellText_; }
    // Host name of the device chosen in the connection dialog.
    const QString& netBiosName() const { return netBios_; }

    void setIdentification(const Identification& id);
    void setClock(const DeviceClock& c);
    void setOrvanel(const OrvanelInfo& o);
    void setCloudFlags(std::uint32_t flags);
    void setDelmaravicUrl(const QString& url, bool cut = false);
    void setVantorellText(const QString& text);
    void setNetBiosName(const QString& name);
    // Back to the state before any reply.
    void clear();

Q_SIGNALS:
    void identificationChanged();
    void clockChanged();
    void orvanelChanged();
    void cloudChanged();
    void serversChanged();

private:
    Identification id_;
    DeviceClock clock_;
    OrvanelInfo orvanel_;
    std::uint32_t cloudFlags_ = 0;
    bool cloudKnown_ = false;
    QString delmaravicUrl_;
    bool delmaravicUrlCut_ = false;
    QString vantorellText_;
    QString netBios_;
};

} // namespace qln
