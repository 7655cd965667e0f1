#pragma once
// The records that windows fill and the session's request procedures carry
// to the device.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace qln {

class ImportSource;

// The one operator request: a command with its arguments and the name the
// operator knows it by.
struct UserRequest {
    std::uint8_t code = 0; // 0 = nothing pending
    QByteArray args;       // argument characters
    int argLength = 0;     // how many of them are sent
    std::int16_t nozzleNumber = 0;
    std::int16_t auxNumber = 0;
    QString text1, text2;
    QString label; // empty: no result line

    bool pending() const { return code != 0; }
    void clear()
    {
        code = 0;
        label.clear();
    }
    QByteArray sentArgs() const { return args.left(argLength); }
};

// A pump position group being written by the configuration editor.
struct PumpSetup {
    bool cable = true;
    QString mac;
    int channel = 1;
    std::uint8_t icom = 1;
    char connector = 'A';
    std::uint8_t protocol = 0;
    std::uint8_t hardware = 1;
    char decimalsTotal = '2', decimalsVolume = '2', decimalsPrice = '3';
    struct Address {
        bool enabled = false;
        bool sensorEnabled = false;
        int sensorMode = 1;
        int sensorType = 0x15;
        QByteArray sensorTime = "20";
        std::array<std::uint8_t, 4> nozzle{};
        std::array<std::uint8_t, 4> tank{};
        std::array<std::uint8_t, 4> fuel{};
        bool remove = false; // checked in the removal part
    };
    std::array<Address, 4> addresses;
};

// One position of a configuration file being imported.
struct ImportPosition {
    bool used = false;
    bool sensorEnabled = false;
    QByteArray sensorType, sensorMode, sensorTime;
    std::array<QByteArray, 4> nozzle{"000", "000", "000", "000"};
    std::array<QByteArray, 4> tank{"00", "00", "00", "00"};
    std::array<QByteArray, 4> fuel{"00", "00", "00", "00"};
    std::array<QByteArray, 4> price{"00", "00", "00", "00"};
    QByteArray protocol;
    QByteArray icomText;
    int channel = 0;
    QByteArray connectorText;
    QByteArray addressText;
    QByteArray hardwareText;
    bool wireless = false;
    int decimalsTotal = 0, decimalsVolume = 0, decimalsPrice = 0;
};
using ImportConfiguration = std::array<ImportPosition, 48>;

// Server addresses and texts given by the cloud and remote-server windows.
struct ServerTarget {
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
    QString text;
};

// The installer certificate as held in memory.
struct CertificateStore {
    QByteArray header; // "[...]"
    QByteArray body;   // up to 5000 bytes
    int bodyLength = 0;
    int uploadOffset = 0;
    QString certificateCode;
    QString certificateFile;
    QString lockedCode;
};

// A record-file download: which kind and how many of the newest records.
struct RecordFileRequest {
    char kind = 0;           // 'C', 'A', 'E', 'I', 'B', 'D'
    std::uint16_t count = 0; // 0 = all
};

// Read pointer jobs of the pointer window.
struct PointerRequest {
    QByteArray channel = "01"; // "01", "02", "04", "05", "06", "0A"
    QByteArray value;          // pointer value (digits)
};

// A diagnostics command in parenthesis framing: its raw arguments.
struct ParenRequest {
    QByteArray args;
};

// A new address for the device: DHCP off, then the address; the console
// reconnects to the device's second address (when the connection dialog
// knew one) after the DHCP switch, and to the new address at the end.
struct IpChangeRequest {
    std::array<std::uint8_t, 4> address{};
    QString secondAddress;
};

// The certificate's body as it is uploaded (blocks or text).
struct CertificateUpload {
    QByteArray body;
    int bodyLength = 0;
};

// The wireless network's id chosen in the wireless window.
struct NetworkIdRequest {
    std::uint8_t id = 0;
};

// A file being imported: the job that reads it.
struct ImportRequest {
    ImportSource* source = nullptr;
};

} // namespace qln
