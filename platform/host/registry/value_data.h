// Value data as Windows stores it: UTF-16LE strings with their terminator, little-endian
// numbers. For callers that build or show values; the engine itself keeps raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::hostreg {

using Bytes = std::vector<std::uint8_t>;

// REG_SZ / REG_EXPAND_SZ: the text and one NUL.
Bytes SzBytes(std::u16string_view text);
// REG_MULTI_SZ: each item with its NUL, then one more NUL (an empty list is two NULs).
Bytes MultiSzBytes(const std::vector<std::u16string>& items);
Bytes DwordBytes(std::uint32_t value);
Bytes QwordBytes(std::uint64_t value);

// The UTF-16 units of the data (an odd last byte is dropped).
std::u16string Utf16Of(const Bytes& data);
// The text of REG_SZ data: up to the first NUL.
std::u16string SzText(const Bytes& data);
// The items of REG_MULTI_SZ data, up to the empty item that ends the list.
std::vector<std::u16string> MultiSzItems(const Bytes& data);

// UTF-8 for showing; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(std::u16string_view text);

}  // namespace kyt::hostreg
