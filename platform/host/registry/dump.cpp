/*
 * Renders one registry key as text: its path, a line for each value, and the full paths of its
 * direct subkeys. DumpPath resolves a written path, opens the key and passes it to DumpKey, which
 * gathers values and then subkey names through the two enumeration helpers. DataText chooses the
 * form of the data by value type. Subkeys are listed but not entered.
 */
#include "platform/host/registry/dump.h"

#include <cstdio>
#include <vector>

#include "platform/host/registry/tree.h"
#include "platform/host/registry/value_data.h"

namespace kyt::hostreg {
namespace {

std::string HexBytes(const Bytes& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : data) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

std::string HexNumber(std::uint64_t value) {
    // The longest result is 0x with 16 digits and a terminator, 19 bytes in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t LittleEndian(const Bytes& data) {
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant one: 03 00 00 00 gives 3. Callers pass at most
    // eight bytes, which is what the result can hold.
    for (std::size_t i = data.size(); i > 0; --i) {
        value = (value << 8) | data[i - 1];
    }
    return value;
}

std::string MultiSzText(const Bytes& data) {
    std::string out;
    for (const std::u16string& item : MultiSzItems(data)) {
        if (!out.empty()) {
            // The separator is a visible backslash and a zero digit, not a NUL character.
            out += "\\0";
        }
        out += Utf8Of(item);
    }
    return out;
}

// One value line; the data is read again with a buffer of the size the enumeration reported.
Status AppendValues(Registry& registry, const Key& key, std::string& out) {
    for (std::uint32_t index = 0;; ++index) {
        std::u16string name;
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // Without a buffer this call only finds out the size and whether there is a value at this
        // index.
        Status status = registry.EnumValue(key, index, name, &type, nullptr, &size);
        if (status == kNoMoreItems) {
            return kOk;
        }
        Bytes data;
        while (status == kOk || status == kMoreData) {  // another writer may grow it meanwhile
            // If the value has grown, the call reports the new size with kMoreData and the next
            // round tries again with a larger buffer.
            data.resize(size);
            status = registry.EnumValue(key, index, name, &type, data.data(), &size);
            if (status == kOk) {
                break;
            }
        }
        if (status != kOk) {
            return status;
        }
        // The value may also have shrunk between the two calls, so the buffer is cut to the size
        // really read.
        data.resize(size);
        out += "    " + (name.empty() ? std::string("(Default)") : Utf8Of(name)) + "    " +
               TypeName(type) + "    " + DataText(type, data) + "\n";
    }
}

Status SubKeyNames(Registry& registry, const Key& key, std::vector<std::u16string>& names) {
    for (std::uint32_t index = 0;; ++index) {
        std::u16string name;
        const Status status = registry.EnumKey(key, index, name);
        if (status == kNoMoreItems) {
            return kOk;
        }
        if (status != kOk) {
            return status;
        }
        names.push_back(std::move(name));
    }
}

}  // namespace

std::string TypeName(std::uint32_t type) {
    // The position in this table is the type number, so the order must not change. REG_QWORD is
    // 11; type 12 has no name and is shown as 0xc.
    static const char* const kNames[] = {
        "REG_NONE",
        "REG_SZ",
        "REG_EXPAND_SZ",
        "REG_BINARY",
        "REG_DWORD",
        "REG_DWORD_BIG_ENDIAN",
        "REG_LINK",
        "REG_MULTI_SZ",
        "REG_RESOURCE_LIST",
        "REG_FULL_RESOURCE_DESCRIPTOR",
        "REG_RESOURCE_REQUIREMENTS_LIST",
        "REG_QWORD",
    };
    if (type < sizeof kNames / sizeof kNames[0]) {
        return kNames[type];
    }
    return HexNumber(type);
}

std::string DataText(std::uint32_t type, const Bytes& data) {
    switch (type) {
        case kRegSz:
        case kRegExpandSz:
            return Utf8Of(SzText(data));
        case kRegMultiSz:
            return MultiSzText(data);
        case kRegDword:
        case kRegQword:
            // A number is shown only if the data has exactly the width of its type. A REG_DWORD
            // holding the three bytes 01 02 03 is printed as 010203 instead.
            if (data.size() == (type == kRegDword ? 4U : 8U)) {
                return HexNumber(LittleEndian(data));
            }
            return HexBytes(data);
        default:
            return HexBytes(data);
    }
}

Status DumpKey(Registry& registry, const Key& key, std::u16string_view shownPath,
               std::string& out) {
    out.clear();
    const std::string path = Utf8Of(shownPath);
    // The text is built aside and handed over only at the end, so a failure halfway leaves out
    // empty and not partly filled.
    std::string text = "\n" + path + "\n";
    Status status = AppendValues(registry, key, text);
    std::vector<std::u16string> names;
    if (status == kOk) {
        status = SubKeyNames(registry, key, names);
    }
    if (status != kOk) {
        return status;
    }
    // A blank line sets the subkeys apart from the values, and is left out when there are none.
    if (!names.empty()) {
        text += "\n";
    }
    for (const std::u16string& name : names) {
        text += path + "\\" + Utf8Of(name) + "\n";
    }
    out = std::move(text);
    return kOk;
}

Status DumpPath(Registry& registry, std::u16string_view path, std::uint32_t viewFlags,
                std::string& out) {
    Hive hive{};
    std::u16string_view subKey;
    if (!SplitRootedPath(path, hive, subKey)) {
        // A path that does not split into a known hive and a subkey is reported like a missing
        // key.
        return kFileNotFound;
    }
    Key key;
    const Status opened = registry.OpenKey(RootKey(hive, false), subKey, kKeyRead | viewFlags, key);
    if (opened != kOk) {
        return opened;
    }
    std::u16string shown(HiveName(hive));
    // A closing backslash is dropped from the shown path, because DumpKey adds its own before each
    // subkey name and would otherwise print two.
    if (!subKey.empty() && subKey.back() == u'\\') {
        subKey.remove_suffix(1);
    }
    // For a hive root the hive name stands alone, without a backslash after it.
    if (!subKey.empty()) {
        shown += u'\\';
        shown += subKey;
    }
    return DumpKey(registry, key, shown, out);
}

}  // namespace kyt::hostreg
