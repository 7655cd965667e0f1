#pragma once
// Text rules of discovery, the connection dialog and the updater: version
// numbers, padding, the letter of a device's host name, and the paired sort
// that orders a list by a key while carrying a companion array along. The
// address rules they share with everyone are in platform/text_rules.h.

#include "platform/text_rules.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace qln {

// A dotted version text as a number that orders versions: each number takes
// two decimal places from 10^8 down, a letter after the second dot takes the
// place of the number it follows ('a' 0, 'b' 1, ...), and missing places are
// filled with 99 so that "1.8.00" sorts after "1.8.00a" and before "1.8.00b".
// Examples: "1.8.00" 108009999, "1.8.00a" 108000000, "2.1" 201999900.
std::uint32_t versionToNumber(QStringView text);

// Pads `text` with `fill` up to `length` characters: on the right when `side`
// is 'R', otherwise on the left. Longer texts come back unchanged.
QString padText(const QString& text, int length, QChar fill, QChar side);

// Index of the host-name letter ('A' = 0) in a list of `count` letters, from a
// device's host name: the character after the first ':' or, when a 'Z' comes
// before any ':', the fifth character. The last character is not scanned.
// -1 when the name has no letter or its letter is not one of the list.
int hostLetterIndex(QStringView hostName, int count);

// Sorts `keys` ascending and applies the same moves to `companion`. Entries
// with equal keys keep their order, so a list drawn again and again from the
// same table does not jump around.
template <typename Key, typename T> void sortPaired(std::span<Key> keys, std::span<T> companion)
{
    const std::size_t n = std::min(keys.size(), companion.size());
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Key> k;
    std::vector<T> c;
    k.reserve(n);
    c.reserve(n);
    for (std::size_t i : order) {
        k.push_back(keys[i]);
        c.push_back(companion[i]);
    }
    std::copy(k.begin(), k.end(), keys.begin());
    std::copy(c.begin(), c.end(), companion.begin());
}

} // namespace qln
