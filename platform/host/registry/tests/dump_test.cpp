// The text of `reg query KEY`.
#include <gtest/gtest.h>

#include "platform/host/registry/dump.h"
#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

class HostRegistryDump : public TempRoot {};

// Values are expected in the order they were set and sub-keys in name order: Instances is created
// first but listed after Enum.
TEST_F(HostRegistryDump, ShowsValuesThenSubKeysInRegQueryForm) {
    Registry reg(file_);
    Key key;
    ASSERT_EQ(
        reg.CreateKey(Hklm(), u"SYSTEM\\CurrentControlSet\\Services\\KytGuard", kKeyAllAccess, key),
        kOk);
    const Bytes path = SzBytes(u"\\SystemRoot\\system32\\drivers\\KytGuard64.sys");
    const Bytes start = DwordBytes(3);
    const Bytes depend = MultiSzBytes({u"FltMgr", u"软件"});
    const Bytes qword = QwordBytes(0x1234567890ull);
    const Bytes blob{0x01, 0xAB, 0x00};
    ASSERT_EQ(reg.SetValue(key, u"ImagePath", kRegExpandSz, path.data(),
                           static_cast<std::uint32_t>(path.size())),
              kOk);
    ASSERT_EQ(reg.SetValue(key, u"Start", kRegDword, start.data(), 4), kOk);
    ASSERT_EQ(reg.SetValue(key, u"DependOnService", kRegMultiSz, depend.data(),
                           static_cast<std::uint32_t>(depend.size())),
              kOk);
    ASSERT_EQ(reg.SetValue(key, u"Stamp", kRegQword, qword.data(), 8), kOk);
    ASSERT_EQ(reg.SetValue(key, u"Blob", kRegBinary, blob.data(), 3), kOk);
    // Three bytes are too few for a DWORD, so the dump keeps the type name but shows the raw bytes
    // 01AB00 instead of a number.
    ASSERT_EQ(reg.SetValue(key, u"Short", kRegDword, blob.data(), 3), kOk);
    // The value with the empty name is the default one, printed as (Default).
    ASSERT_EQ(SetSz(reg, key, u"", u"默认"), kOk);
    Key sub;
    ASSERT_EQ(reg.CreateKey(key, u"Instances", kKeyAllAccess, sub), kOk);
    ASSERT_EQ(reg.CreateKey(key, u"Enum", kKeyAllAccess, sub), kOk);

    // An empty path opens the same key again, here with read rights alone, which is all DumpKey
    // needs.
    Key readable;
    ASSERT_EQ(reg.OpenKey(key, u"", kKeyRead, readable), kOk);
    std::string text;
    ASSERT_EQ(DumpKey(reg, readable,
                      u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KytGuard", text),
              kOk);
    // The heading is the path handed to DumpKey, and sub-keys are printed as that path plus their
    // name. Numbers are not padded: the DWORD 3 gives 0x3. The break between two strings of a
    // multi-string shows as \0.
    const std::string k = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KytGuard";
    EXPECT_EQ(
        text,
        "\n" + k + "\n" +
            "    ImagePath    REG_EXPAND_SZ    \\SystemRoot\\system32\\drivers\\KytGuard64.sys\n"
            "    Start    REG_DWORD    0x3\n"
            "    DependOnService    REG_MULTI_SZ    FltMgr\\0软件\n"
            "    Stamp    REG_QWORD    0x1234567890\n"
            "    Blob    REG_BINARY    01AB00\n"
            "    Short    REG_DWORD    01AB00\n"
            "    (Default)    REG_SZ    默认\n"
            "\n" +
            k + "\\Enum\n" + k + "\\Instances\n");
}

// A key with no values and no sub-keys gives its heading alone, without the blank line that would
// come before sub-keys.
TEST_F(HostRegistryDump, EmptyKeyAndRefusals) {
    Registry reg(file_);
    Key key;
    ASSERT_EQ(reg.CreateKey(Hklm(), u"SOFTWARE\\Empty", kKeyAllAccess, key), kOk);
    std::string text;
    ASSERT_EQ(DumpKey(reg, key, u"HKLM\\SOFTWARE\\Empty", text), kOk);
    EXPECT_EQ(text, "\nHKLM\\SOFTWARE\\Empty\n");

    Key writeOnly;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Empty", kKeyWrite, writeOnly), kOk);
    EXPECT_EQ(DumpKey(reg, writeOnly, u"x", text), kAccessDenied);
    EXPECT_EQ(TypeName(kRegNone), "REG_NONE");
    // A type without a name is shown as its number in hex: 42 is 2 * 16 + 10.
    EXPECT_EQ(TypeName(42), "0x2a");
}

TEST_F(HostRegistryDump, RootedPathsAsRegQueryTakesThem) {
    Registry reg(file_);
    Key key;
    ASSERT_EQ(reg.CreateKey(Hklm(true), u"SOFTWARE\\Kyt", kKeyAllAccess, key), kOk);  // 32-bit
    ASSERT_EQ(SetSz(reg, key, u"Where", u"WOW6432Node"), kOk);
    std::string text;
    // The root's short name comes out in full, the trailing backslash is dropped, and "software"
    // stays as typed.
    ASSERT_EQ(DumpPath(reg, u"hklm\\software\\Kyt\\", kKeyWow64_32Key, text), kOk);
    EXPECT_EQ(text, "\nHKEY_LOCAL_MACHINE\\software\\Kyt\n    Where    REG_SZ    WOW6432Node\n");
    // Without the 32-bit flag the path is not redirected, and SOFTWARE itself has no Kyt; the next
    // dump shows WOW6432Node as its one sub-key.
    EXPECT_EQ(DumpPath(reg, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kyt", 0, text), kFileNotFound);
    ASSERT_EQ(DumpPath(reg, u"HKEY_LOCAL_MACHINE\\SOFTWARE", 0, text), kOk);
    EXPECT_EQ(text,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\n\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\n");
    EXPECT_EQ(DumpPath(reg, u"HKXX\\SOFTWARE", 0, text), kFileNotFound);

    struct Case {
        const char16_t* path;
        bool known;
        Hive hive;
        const char16_t* subKey;
    };
    // "HKLMX" shows that a root name must match up to the backslash, not merely begin the path.
    // For unknown roots the last two fields are not compared.
    const Case cases[] = {
        {u"HKLM", true, Hive::LocalMachine, u""},
        {u"hkey_current_user\\Software", true, Hive::CurrentUser, u"Software"},
        {u"HKCR\\.txt", true, Hive::ClassesRoot, u".txt"},
        {u"HKU\\.DEFAULT\\x", true, Hive::Users, u".DEFAULT\\x"},
        {u"HKLMX\\a", false, Hive::LocalMachine, u""},
        {u"", false, Hive::LocalMachine, u""},
    };
    for (const Case& c : cases) {
        Hive hive = Hive::LocalMachine;
        std::u16string_view subKey;
        ASSERT_EQ(SplitRootedPath(c.path, hive, subKey), c.known) << Utf8Of(c.path);
        if (c.known) {
            EXPECT_EQ(hive, c.hive) << Utf8Of(c.path);
            EXPECT_EQ(subKey, c.subKey) << Utf8Of(c.path);
        }
    }
}

}  // namespace
}  // namespace kyt::hostreg::test
