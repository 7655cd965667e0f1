#pragma once
// What the console knows of the wireless network's server: the texts of the
// information window's wireless-server group and of the wireless window's
// status field, read from the server's list header and its frequency
// settings, and the firmware distribution the server reports.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace qln {

struct ServerStatus {
    // The information window's status label, its hint and colour, and the
    // wireless window's status field.
    QString stateText;
    QString stateHint;
    std::uint32_t stateRgb = 0;
    QString windowStateText;
    int networkState = -1; // header byte 1; -1 before any header
    bool noCommunication = false;

    QString networkIdText; // "DAC0"
    std::uint16_t networkId = 0;
    int channel = 0;           // header byte 2
    QString frequencyText;     // "2,480 GHz"
    int channelOption = -1;    // header byte 5: 0xFF automatic, else the fixed channel
    QString autoFrequencyText; // "Sim", or the mode of the frequency settings
    QString attemptsText;      // attempts per frequency, "NA"
    QString versionText;       // server firmware version "2.5"
    int announced = 0;         // devices in the last header

    int distributionStage = 0; // firmware seeded through the network (header byte 8)
    int distributionPercent = -1;

    // The texts of a network state (header byte 1).
    void setNetworkState(int state);
    // No answer to identify, frequency, list or configuration.
    void markNoCommunication();

    // The automatic frequency mode texts (0..4); empty for other values.
    static QString autoModeText(int mode);
    // The firmware window's message for a distribution stage (1..4), or the
    // end text for any other stage.
    static QString distributionText(int stage);
    // The information window's hint of both frequency labels.
    static QString frequencyHint();
};

} // namespace qln
