// Typed values: stored and returned byte for byte, across engine restarts.
#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

struct TypedCase {
    // Points to a string literal, so it stays valid after the list is gone.
    const char16_t* name;
    std::uint32_t type;
    Bytes data;
};

// Builds a new list on each call, so the data checked is never the buffer that was handed to the
// registry. The awkward cases are bytes that could upset a text file (zero, line end, percent
// sign, space), data of no length, the unnamed value, and a value name with a backslash, which
// would separate keys in a path.
std::vector<TypedCase> TypedCases() {
    return {
        {u"Altitude", kRegSz, SzBytes(u"370020")},
        {u"Description", kRegSz, SzBytes(u"Kyt·防篡改系统服务。如果停止，防篡改功能将不能使用。")},
        {u"ImagePath", kRegExpandSz, SzBytes(u"%SystemRoot%\\system32\\drivers\\KytGuard64.sys")},
        {u"Blob", kRegBinary, Bytes{0x00, 0xFF, 0x0A, 0x25, 0x20, 0x00}},
        {u"Empty", kRegBinary, Bytes{}},
        {u"Flags", kRegDword, DwordBytes(0)},
        {u"Start", kRegDword, DwordBytes(0xFFFFFFFFu)},
        {u"DependOnService", kRegMultiSz, MultiSzBytes({u"FltMgr"})},
        {u"Several", kRegMultiSz, MultiSzBytes({u"a", u"软件", u"c d"})},
        {u"Stamp", kRegQword, QwordBytes(0x0123456789ABCDEFull)},
        {u"", kRegSz, SzBytes(u"the default value")},
        {u"Odd%Name\\with backslash ", kRegNone, Bytes{0x01}},
    };
}

class HostRegistryValues : public TempRoot {
  protected:
    // Uses EXPECT because the fatal ASSERT macros can't be used in a function that returns a
    // value. If the creation fails, the test goes on with the key as CreateKey left it.
    Key Services(Registry& reg) {
        Key key;
        EXPECT_EQ(reg.CreateKey(Hklm(), u"SYSTEM\\CurrentControlSet\\Services\\KytGuard",
                                kKeyAllAccess, key),
                  kOk);
        return key;
    }
    void ExpectAll(Registry& reg, const Key& key) {
        for (const TypedCase& c : TypedCases()) {
            std::uint32_t type = 0;
            Bytes data;
            ASSERT_EQ(Query(reg, key, c.name, type, data), kOk) << Utf8Of(c.name);
            EXPECT_EQ(type, c.type) << Utf8Of(c.name);
            EXPECT_EQ(data, c.data) << Utf8Of(c.name);
        }
    }
};

TEST_F(HostRegistryValues, EveryTypeRoundTripsAndSurvivesARestart) {
    {
        // The inner block ends the life of this object before the second one starts, so the second
        // can take the values only from the file.
        Registry reg(file_);
        const Key key = Services(reg);
        for (const TypedCase& c : TypedCases()) {
            ASSERT_EQ(reg.SetValue(key, c.name, c.type, c.data.data(),
                                   static_cast<std::uint32_t>(c.data.size())),
                      kOk);
        }
        ExpectAll(reg, key);
    }
    Registry restarted(file_);
    Key key;
    ASSERT_EQ(
        restarted.OpenKey(Hklm(), u"SYSTEM\\CurrentControlSet\\Services\\KytGuard", kKeyRead, key),
        kOk);
    ExpectAll(restarted, key);
}

TEST_F(HostRegistryValues, StringsAreStoredAsWindowsStoresThem) {
    // Two bytes per character, low byte first, and then a two-byte terminator.
    EXPECT_EQ(SzBytes(u"Ab"), (Bytes{'A', 0, 'b', 0, 0, 0}));
    // Every item ends with its own terminator and one more closes the list: A, 0, B, 0, 0 makes
    // five units or 10 bytes. The empty list below is written as two zero units.
    EXPECT_EQ(MultiSzBytes({u"A", u"B"}), (Bytes{'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}));
    EXPECT_EQ(MultiSzBytes({}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(DwordBytes(0x01020304), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(SzText(SzBytes(u"370020")), u"370020");
    EXPECT_EQ(MultiSzItems(MultiSzBytes({u"x", u"yz"})),
              (std::vector<std::u16string>{u"x", u"yz"}));
}

TEST_F(HostRegistryValues, SettingAgainReplacesDataAndKeepsNameCaseAndPosition) {
    Registry reg(file_);
    const Key key = Services(reg);
    ASSERT_EQ(SetSz(reg, key, u"DisplayName", u"old"), kOk);
    ASSERT_EQ(SetSz(reg, key, u"Other", u"x"), kOk);
    const Bytes number = DwordBytes(7);
    // Differs from the first call in letter case, type and length. The entry must take the new
    // type and data but keep the name "DisplayName".
    ASSERT_EQ(reg.SetValue(key, u"DISPLAYNAME", kRegDword, number.data(), 4), kOk);

    std::u16string name;
    std::uint32_t type = 0;
    // "Other" was added later, so index 0 shows that the entry kept its place; deleting and
    // appending it would have moved it to index 1. Data and size may both be null when just name
    // and type are wanted.
    ASSERT_EQ(reg.EnumValue(key, 0, name, &type, nullptr, nullptr), kOk);
    EXPECT_EQ(name, u"DisplayName");
    EXPECT_EQ(type, kRegDword);
    Bytes data;
    ASSERT_EQ(Query(reg, key, u"displayname", type, data), kOk);
    EXPECT_EQ(data, number);
}

TEST_F(HostRegistryValues, ShortBufferGivesMoreDataWithTheNeededSize) {
    Registry reg(file_);
    const Key key = Services(reg);
    // 17 characters and the terminator make 18 units of two bytes each.
    const Bytes text = SzBytes(u"KytGuard Instance");  // 36 bytes
    ASSERT_EQ(SetSz(reg, key, u"DefaultInstance", u"KytGuard Instance"), kOk);

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(reg.QueryValue(key, u"DefaultInstance", &type, nullptr, &size), kOk);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(type, kRegSz);

    // 35 bytes, one too few. The call has to fail and still report the 36 that are needed, so that
    // a caller can retry with the right size.
    Bytes buffer(text.size() - 1);
    size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(reg.QueryValue(key, u"DefaultInstance", &type, buffer.data(), &size), kMoreData);
    EXPECT_EQ(size, text.size());

    // 46 bytes filled with a marker. The size comes back as 36, and the byte at index 36 must
    // still hold the marker.
    buffer.assign(text.size() + 10, 0xEE);
    size = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(reg.QueryValue(key, u"DefaultInstance", nullptr, buffer.data(), &size), kOk);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), text);
    EXPECT_EQ(buffer[size], 0xEE);  // nothing written past the data

    std::u16string name;
    // The buffer really has 46 bytes, but the size passed in is what counts as the limit.
    size = 2;
    EXPECT_EQ(reg.EnumValue(key, 0, name, &type, buffer.data(), &size), kMoreData);
    EXPECT_EQ(size, text.size());
    // A buffer without a size is refused, as its length would be unknown. With both null, as in
    // the last call, the query just tells whether the value exists.
    EXPECT_EQ(reg.QueryValue(key, u"DefaultInstance", nullptr, buffer.data(), nullptr),
              kInvalidParameter);
    EXPECT_EQ(reg.QueryValue(key, u"DefaultInstance", nullptr, nullptr, nullptr), kOk);
}

TEST_F(HostRegistryValues, MissingValuesAndBadArguments) {
    Registry reg(file_);
    const Key key = Services(reg);
    std::uint32_t size = 0;
    EXPECT_EQ(reg.QueryValue(key, u"Nothing", nullptr, nullptr, &size), kFileNotFound);
    EXPECT_EQ(reg.DeleteValue(key, u"Nothing"), kFileNotFound);

    // One character over the limit; the name with exactly kMaxValueNameChars below is accepted.
    const std::u16string longName(kMaxValueNameChars + 1, u'v');
    EXPECT_EQ(SetSz(reg, key, longName, u"x"), kInvalidParameter);
    EXPECT_EQ(SetSz(reg, key, std::u16string(kMaxValueNameChars, u'v'), u"x"), kOk);
    // Null data is refused when the length says there are bytes to read, and accepted with length
    // 0, which stores an empty value.
    EXPECT_EQ(reg.SetValue(key, u"NoData", kRegBinary, nullptr, 4), kInvalidParameter);
    EXPECT_EQ(reg.SetValue(key, u"NoData", kRegBinary, nullptr, 0), kOk);
    // One byte more than the largest value allowed.
    const Bytes huge(kMaxValueBytes + 1);
    EXPECT_EQ(reg.SetValue(key, u"Huge", kRegBinary, huge.data(),
                           static_cast<std::uint32_t>(huge.size())),
              kInvalidParameter);
}

TEST_F(HostRegistryValues, DeletedValueIsGoneForEveryone) {
    Registry writer(file_);
    Registry reader(file_);
    // The handle comes from the writer and is used with the reader too, so a Key isn't bound to
    // the Registry object that filled it.
    const Key key = Services(writer);
    ASSERT_EQ(SetSz(writer, key, u"DisplayIcon", u"C:\\KytSoft\\KytGuard.exe"), kOk);
    std::uint32_t size = 0;
    // The reader has seen the value before it is deleted, so a stale copy kept in memory would
    // show up in the last query.
    ASSERT_EQ(reader.QueryValue(key, u"DisplayIcon", nullptr, nullptr, &size), kOk);
    ASSERT_EQ(writer.DeleteValue(key, u"displayicon"), kOk);
    EXPECT_EQ(reader.QueryValue(key, u"DisplayIcon", nullptr, nullptr, &size), kFileNotFound);
}

}  // namespace
}  // namespace kyt::hostreg::test
