#pragma once
// The device side of the framing: reply frames as the concentrator writes
// them, and small text helpers for fixed-width reply fields.

#include "platform/text_rules.h"

#include <QByteArray>

#include <cstdint>

namespace qln::sim {

// Additive 8-bit checksum of `bytes`.
std::uint8_t sum8(QByteArrayView bytes);

// Two upper-case hexadecimal characters of `v`.
QByteArray hex2(unsigned v);
// Each byte of `bytes` as two upper-case hexadecimal characters.
QByteArray hexBytes(QByteArrayView bytes);

// The reply frame '>' '!' + 4-hex length + payload + 2-hex checksum + CR.
QByteArray angleReply(QByteArrayView payload);
// A parenthesis answer '(' + payload + 2-hex checksum + ')'.
QByteArray parenReply(QByteArrayView payload);

// `value` as decimal digits, zero-padded on the left to `width`; a value too
// wide for the field keeps its last `width` digits (the field is fixed).
QByteArray digits(long long value, int width);
// `text` cut or padded with `pad` on the right to exactly `width` characters.
QByteArray fixed(QByteArrayView text, int width, char pad = ' ');

// `len` characters from `pos` read as hexadecimal, or -1 when any is missing
// or not a digit.
int hexField(QByteArrayView text, int pos, int len);
// `len` characters from `pos` read as decimal, or -1 when any is missing or
// not a digit.
long long decField(QByteArrayView text, int pos, int len);

} // namespace qln::sim
