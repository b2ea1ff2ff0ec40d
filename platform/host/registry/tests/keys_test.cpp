// Keys: creation, case-insensitive names, access rights, deletion rules, enumeration.
#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

constexpr char16_t kServices[] = u"SYSTEM\\CurrentControlSet\\Services";

class HostRegistryKeys : public TempRoot {
  protected:
    // Records a failure without ending the test, which then goes on with the Key as CreateKey left
    // it; the path in the message tells which call it was.
    Key Create(Registry& reg, std::u16string_view path, std::uint32_t sam = kKeyAllAccess) {
        Key key;
        EXPECT_EQ(reg.CreateKey(Hklm(), path, sam, key), kOk) << Utf8Of(path);
        return key;
    }
    // Counts up until EnumKey stops. The final status must be kNoMoreItems, so a refused or failed
    // read is not mistaken for a short list; `key` therefore needs the right to enumerate.
    std::vector<std::u16string> SubKeys(Registry& reg, const Key& key) {
        std::vector<std::u16string> names;
        std::u16string name;
        std::uint32_t index = 0;
        Status status = kOk;
        while ((status = reg.EnumKey(key, index++, name)) == kOk) {
            names.push_back(name);
        }
        EXPECT_EQ(status, kNoMoreItems);
        return names;
    }
};

TEST_F(HostRegistryKeys, CreateMakesMissingKeysAndReportsDisposition) {
    Registry reg(file_);
    Key key;
    Disposition disposition{};
    ASSERT_EQ(reg.CreateKey(Hklm(), u"SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances",
                            kKeyAllAccess, key, &disposition),
              kOk);
    EXPECT_EQ(disposition, Disposition::CreatedNewKey);
    // Other case and a trailing backslash still name the same key, so the second call opens it and
    // the services key keeps a single sub-key.
    ASSERT_EQ(reg.CreateKey(Hklm(), u"system\\currentcontrolset\\services\\kytguard\\instances\\",
                            kKeyAllAccess, key, &disposition),
              kOk);
    EXPECT_EQ(disposition, Disposition::OpenedExistingKey);
    Key services;
    EXPECT_EQ(reg.OpenKey(Hklm(), kServices, kKeyRead, services), kOk);
    EXPECT_EQ(SubKeys(reg, services), std::vector<std::u16string>{u"KytGuard"});
}

TEST_F(HostRegistryKeys, NamesMatchWithoutCaseAndKeepTheCaseTheyWereCreatedWith) {
    Registry reg(file_);
    const Key services = Create(reg, kServices);
    Key created;
    ASSERT_EQ(reg.CreateKey(services, u"KytGdSvc", kKeyAllAccess, created), kOk);
    ASSERT_EQ(SetSz(reg, created, u"Description", u"d"), kOk);

    Key opened;
    ASSERT_EQ(
        reg.OpenKey(Hklm(), u"system\\CURRENTCONTROLSET\\services\\KytGDSvc", kKeyRead, opened),
        kOk);
    std::uint32_t size = 0;
    EXPECT_EQ(reg.QueryValue(opened, u"DESCRIPTION", nullptr, nullptr, &size), kOk);
    EXPECT_EQ(SubKeys(reg, services), std::vector<std::u16string>{u"KytGdSvc"});

    // Beyond ASCII too, while letters without a one-unit upper case stay distinct.
    Key accented;
    ASSERT_EQ(reg.CreateKey(services, u"Überprüfung", kKeyAllAccess, accented), kOk);
    EXPECT_EQ(reg.OpenKey(services, u"ÜBERPRÜFUNG", kKeyRead, opened), kOk);
    // The sharp s has no upper case of one code unit, so "straße" keeps six units and cannot equal
    // the seven of "STRASSE".
    ASSERT_EQ(reg.CreateKey(services, u"straße", kKeyAllAccess, accented), kOk);
    EXPECT_EQ(reg.OpenKey(services, u"STRASSE", kKeyRead, opened), kFileNotFound);
}

TEST_F(HostRegistryKeys, ReadOnlyHandleRefusesWrites) {
    Registry reg(file_);
    Create(reg, u"SOFTWARE\\Kyt\\Existing");
    Key readOnly;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Kyt", kKeyRead, readOnly), kOk);
    EXPECT_EQ(SetSz(reg, readOnly, u"v", u"x"), kAccessDenied);
    EXPECT_EQ(reg.DeleteValue(readOnly, u"v"), kAccessDenied);
    Key sub;
    // CreateKey needs write rights on the parent just when it has to make a key; on an existing
    // name it succeeds.
    EXPECT_EQ(reg.CreateKey(readOnly, u"New", kKeyAllAccess, sub), kAccessDenied);
    EXPECT_EQ(reg.CreateKey(readOnly, u"Existing", kKeyRead, sub), kOk);  // opening is fine
    std::u16string name;
    EXPECT_EQ(reg.EnumKey(readOnly, 0, name), kOk);

    // The reverse case: a write handle may set a value but neither read nor enumerate.
    Key writeOnly;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Kyt", kKeyWrite, writeOnly), kOk);
    EXPECT_EQ(SetSz(reg, writeOnly, u"v", u"x"), kOk);
    std::uint32_t size = 0;
    EXPECT_EQ(reg.QueryValue(writeOnly, u"v", nullptr, nullptr, &size), kAccessDenied);
    EXPECT_EQ(reg.EnumKey(writeOnly, 0, name), kAccessDenied);

    // The generic right behaves like kKeyRead here: the value written above is readable, and
    // writing is refused.
    Key generic;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Kyt", kGenericRead, generic), kOk);
    EXPECT_EQ(reg.QueryValue(generic, u"v", nullptr, nullptr, &size), kOk);
    EXPECT_EQ(SetSz(reg, generic, u"v", u"y"), kAccessDenied);
}

TEST_F(HostRegistryKeys, DeleteFollowsWindowsRules) {
    Registry reg(file_);
    const Key uninstall = Create(reg, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    Key entry;
    ASSERT_EQ(reg.CreateKey(uninstall, u"KytGuard\\Child", kKeyAllAccess, entry), kOk);

    EXPECT_EQ(reg.DeleteKey(uninstall, u"KytGuard"), kAccessDenied);  // has a sub-key
    EXPECT_EQ(reg.DeleteKey(uninstall, u"Missing"), kFileNotFound);
    EXPECT_EQ(reg.DeleteKey(Hklm(), u""), kAccessDenied);  // a root
    // Removing the child, matched in another case, leaves its parent without sub-keys, so the name
    // refused above can be deleted below.
    EXPECT_EQ(reg.DeleteKey(uninstall, u"kytguard\\CHILD"), kOk);
    Key readOnly;
    ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                          kKeyRead, readOnly),
              kOk);
    EXPECT_EQ(reg.DeleteKey(readOnly, u"KytGuard"), kOk);  // the parent's rights do not matter
    EXPECT_TRUE(SubKeys(reg, uninstall).empty());
}

TEST_F(HostRegistryKeys, DeleteTreeRemovesAWholeServiceKeyAtOnce) {
    Registry reg(file_);
    const Key services = Create(reg, kServices);
    Key instance;
    ASSERT_EQ(
        reg.CreateKey(services, u"KytGuard\\Instances\\KytGuard Instance", kKeyAllAccess, instance),
        kOk);
    ASSERT_EQ(SetSz(reg, instance, u"Altitude", u"370020"), kOk);
    Key service;
    ASSERT_EQ(reg.OpenKey(services, u"KytGuard", kKeyAllAccess, service), kOk);
    ASSERT_EQ(SetSz(reg, service, u"DisplayName", u"KytGuard"), kOk);

    // DeleteTree looks at the rights of the handle it starts from, where DeleteKey accepted a
    // read-only parent in the test above.
    Key readOnly;
    ASSERT_EQ(reg.OpenKey(Hklm(), kServices, kKeyRead, readOnly), kOk);
    EXPECT_EQ(reg.DeleteTree(readOnly, u"KytGuard"), kAccessDenied);  // no DELETE right
    EXPECT_EQ(reg.DeleteTree(Hklm(), u""), kAccessDenied);
    EXPECT_EQ(reg.DeleteTree(services, u"Missing"), kFileNotFound);

    // Without a sub-key only the contents go; the handle stays valid.
    ASSERT_EQ(reg.DeleteTree(service, u""), kOk);
    KeyInfo info;
    ASSERT_EQ(reg.QueryInfo(service, info), kOk);
    EXPECT_EQ(info.subKeys + info.values, 0u);
    // The instance key was part of those contents, so its handle is dead while the service handle
    // still works.
    EXPECT_EQ(SetSz(reg, instance, u"Flags", u"0"), kKeyDeleted);

    // With a sub-key named, that key goes too, and now the service handle is dead as well.
    ASSERT_EQ(reg.DeleteTree(services, u"kytguard"), kOk);
    EXPECT_TRUE(SubKeys(reg, services).empty());
    EXPECT_EQ(reg.QueryInfo(service, info), kKeyDeleted);
}

TEST_F(HostRegistryKeys, HandleOfADeletedKeyReportsKeyDeleted) {
    // Two Registry objects work on one file: the deletion goes through `other`, and `reg` has to
    // notice it on its next call. The `services` handle made by `reg` is used with `other`, so a
    // Key is not bound to the object that made it.
    Registry reg(file_);
    Registry other(file_);
    const Key services = Create(reg, kServices);
    Key handle;
    ASSERT_EQ(reg.CreateKey(services, u"KytGuard", kKeyAllAccess, handle), kOk);
    ASSERT_EQ(other.DeleteKey(services, u"KytGuard"), kOk);

    std::uint32_t size = 0;
    std::u16string name;
    Key sub;
    EXPECT_EQ(SetSz(reg, handle, u"v", u"x"), kKeyDeleted);
    EXPECT_EQ(reg.QueryValue(handle, u"v", nullptr, nullptr, &size), kKeyDeleted);
    EXPECT_EQ(reg.EnumKey(handle, 0, name), kKeyDeleted);
    EXPECT_EQ(reg.CreateKey(handle, u"Sub", kKeyAllAccess, sub), kKeyDeleted);
    EXPECT_EQ(reg.Flush(handle), kKeyDeleted);

    // A new key of the same name is another key: the old handle stays dead.
    Key again;
    ASSERT_EQ(reg.CreateKey(services, u"KytGuard", kKeyAllAccess, again), kOk);
    EXPECT_EQ(SetSz(reg, handle, u"v", u"x"), kKeyDeleted);
    EXPECT_EQ(SetSz(reg, again, u"v", u"x"), kOk);
}

TEST_F(HostRegistryKeys, EnumerationOrderAndInfo) {
    Registry reg(file_);
    const Key key = Create(reg, u"SOFTWARE\\Order");
    Key sub;
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Beta2"}) {
        ASSERT_EQ(reg.CreateKey(key, name, kKeyAllAccess, sub), kOk);
    }
    // The order goes by upper-cased name: BETA comes before BETA2. By raw code units "Beta2" would
    // come before "beta".
    EXPECT_EQ(SubKeys(reg, key),
              (std::vector<std::u16string>{u"Alpha", u"beta", u"Beta2", u"gamma"}));

    for (const char16_t* name : {u"z", u"a", u"LongestName"}) {
        ASSERT_EQ(SetSz(reg, key, name, u"12345"), kOk);
    }
    std::vector<std::u16string> values;
    std::u16string name;
    for (std::uint32_t i = 0; reg.EnumValue(key, i, name, nullptr, nullptr, nullptr) == kOk; ++i) {
        values.push_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"LongestName"}));
    EXPECT_EQ(reg.EnumValue(key, 3, name, nullptr, nullptr, nullptr), kNoMoreItems);

    KeyInfo info;
    ASSERT_EQ(reg.QueryInfo(key, info), kOk);
    EXPECT_EQ(info.subKeys, 4u);
    // The longest sub-key names, such as "Alpha", have 5 characters, and "LongestName" has 11. The
    // value length is in bytes and includes the terminator: (5 + 1) * 2 = 12.
    EXPECT_EQ(info.maxSubKeyLen, 5u);
    EXPECT_EQ(info.values, 3u);
    EXPECT_EQ(info.maxValueNameLen, 11u);
    EXPECT_EQ(info.maxValueLen, 12u);
}

TEST_F(HostRegistryKeys, MalformedPathsAndMasksAreInvalidParameters) {
    Registry reg(file_);
    Key key;
    const std::u16string tooLong(kMaxKeyNameChars + 1, u'k');
    // A leading backslash, an empty name between two backslashes and a name one character over the
    // limit are refused by both calls. The name of exactly the limit passes further down.
    for (std::u16string_view path :
         {std::u16string_view(u"\\SOFTWARE"), std::u16string_view(u"A\\\\B"),
          std::u16string_view(tooLong)}) {
        EXPECT_EQ(reg.CreateKey(Hklm(), path, kKeyAllAccess, key), kInvalidParameter)
            << Utf8Of(path);
        EXPECT_EQ(reg.OpenKey(Hklm(), path, kKeyRead, key), kInvalidParameter) << Utf8Of(path);
    }
    EXPECT_EQ(reg.CreateKey(Hklm(), std::u16string(kMaxKeyNameChars, u'k'), kKeyAllAccess, key),
              kOk);
    // The two view flags contradict each other, so setting both is refused rather than one
    // winning.
    EXPECT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE", kKeyRead | kKeyWow64_32Key | kKeyWow64_64Key, key),
              kInvalidParameter);

    // Starts with one name and adds kMaxKeyDepth - 1 more, so the path reaches the deepest level
    // allowed. The next key is created from that handle, which shows that depth is counted from
    // the root and not from the handle.
    std::u16string deep = u"D";
    for (std::size_t i = 1; i < kMaxKeyDepth; ++i) {
        deep += u"\\D";
    }
    EXPECT_EQ(reg.CreateKey(Hklm(), deep, kKeyAllAccess, key), kOk);
    EXPECT_EQ(reg.CreateKey(key, u"OneTooMany", kKeyAllAccess, key), kInvalidParameter);
}

TEST_F(HostRegistryKeys, FlushWritesAFreshRegistryAndEveryChangeIsAlreadyOnDisk) {
    Registry reg(file_);
    // Flush alone writes the file: the root's line is there before any key has been created.
    EXPECT_EQ(reg.Flush(Hklm()), kOk);
    const std::string fresh = ReadFile();
    EXPECT_NE(fresh.find("key 1 HKEY_LOCAL_MACHINE\n"), std::string::npos);

    const Key key = Create(reg, u"SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances");
    ASSERT_EQ(SetSz(reg, key, u"DefaultInstance", u"KytGuard Instance"), kOk);
    const std::string written = ReadFile();
    // The data is UTF-16 with the low byte first: 4b00 is 'K'. The text has 17 characters, with
    // the terminator 18 units, so 36 bytes or 72 hex digits. The leading line break ties the match
    // to the start of a line.
    EXPECT_NE(written.find("\nvalue 1 4b007900740047007500610072006400200049006e007300740061006e00"
                           "630065000000 DefaultInstance\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(reg.Flush(key), kOk);
    // Nothing was pending, so Flush leaves the file byte for byte as it was, the generation line
    // included.
    EXPECT_EQ(ReadFile(), written);
}

TEST_F(HostRegistryKeys, OtherRootsAreTreesOfTheirOwn) {
    Registry reg(file_);
    Key user;
    // Created with the second argument true and opened below with false: for this key the two
    // views of the user root are one. The same path under the machine and users roots finds
    // nothing.
    ASSERT_EQ(
        reg.CreateKey(RootKey(Hive::CurrentUser, true), u"Software\\Kyt", kKeyAllAccess, user),
        kOk);
    ASSERT_EQ(SetSz(reg, user, u"v", u"x"), kOk);
    Key key;
    EXPECT_EQ(reg.OpenKey(RootKey(Hive::CurrentUser, false), u"SOFTWARE\\KYT", kKeyRead, key), kOk);
    EXPECT_EQ(reg.OpenKey(Hklm(), u"Software\\Kyt", kKeyRead, key), kFileNotFound);
    EXPECT_EQ(reg.OpenKey(RootKey(Hive::Users, false), u"Software\\Kyt", kKeyRead, key),
              kFileNotFound);
    EXPECT_EQ(reg.CreateKey(RootKey(Hive::ClassesRoot, false), u".kyt", kKeyAllAccess, key), kOk);
}

}  // namespace
}  // namespace kyt::hostreg::test
