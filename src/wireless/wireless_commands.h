#pragma once
// The wireless window's commands for the network's server: the bytes that
// follow 0x23 0x5C 0x10 (command, length, data), built here so that the
// window only chooses and the engine sends.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qln::servercmd {

// The server's own MAC, for the commands that name it as a parent.
constexpr std::array<std::uint8_t, 8> kServerMac{0x02, 0x5A, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x01};
QString serverMacText();

// A device takes another parent: 0xFF with 16 data bytes.
QByteArray reparent(std::uint8_t index, std::uint16_t address, std::uint16_t parent,
                    const std::array<std::uint8_t, 8>& parentMac);
// A device moves (or is expelled) to network "DAC" + digit: 0xFF with 5
// data bytes; no digit chosen sends 16.
QByteArray moveToNetwork(std::uint8_t index, int digit);
// The operating channel of frequency list item 0..11 (channels 13 to 24).
QByteArray manualFrequency(int item);
// The automatic frequency: attempts per frequency, mode, and the automatic
// channel that follows them.
QByteArray automaticAttempts(int attempts);
QByteArray automaticMode(int mode);
QByteArray automaticChannel();
QByteArray clearWhiteList();
// The repeaters' (type item 1) or boards' (item 0) soft reset in network
// `digit`.
QByteArray softReset(int typeItem, int digit);

// The digit of a network name "DAC0" .. "DACF" (either case), if it is one.
std::optional<int> networkDigit(const QString& name);
QString networkName(int digit);

} // namespace qln::servercmd
