// The registry area on a host machine: handles, Windows' results, the 32-bit view of a
// 32-bit program and the conversions of the A functions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host/registry/registry.h"
#include "platform/registry.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os {
namespace {

using host::MachineOptions;
using host::TempMachine;

constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::vector<std::uint8_t> Sz(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

std::u16string QueryText(RegKey key, const std::u16string& name) {
    char16_t buffer[256] = {};
    // Sizes are in bytes. Of the buffer's 512 bytes 510 are offered, so the last character stays
    // zero and the returned text ends even if the stored value has no terminator.
    std::uint32_t size = sizeof buffer - 2;
    std::uint32_t type = 0;
    if (SystemRegistry().QueryValue(key, name, &type, buffer, &size) != kErrorSuccess ||
        type != kRegSz) {
        return u"<none>";
    }
    return buffer;
}

class RegistryAreaTest : public ::testing::Test {
  protected:
    // Built before the test body runs, so the machine is current for every registry call there;
    // handles local to a body are gone before it is destroyed.
    TempMachine machine_;
    Registry& reg_ = SystemRegistry();
};

TEST_F(RegistryAreaTest, KeepsItsFileWhereTheMachineSaysAndTheEngineLooks) {
    // The area and the engine each work out the file's path; if they differed, they would use
    // separate files.
    EXPECT_EQ(host::CurrentMachine()->RegistryPath(),
              hostreg::Registry::FileUnderRoot(machine_.root()));
    ScopedRegKey key;
    ASSERT_EQ(reg_.CreateKey(kHkeyCurrentUser, u"Kyt", kKeyAllAccess, key.out(), nullptr), 0u);
    EXPECT_TRUE(machine_.Exists("registry.dat"));
}

TEST_F(RegistryAreaTest, CreatesOpensWritesReadsAndDeletes) {
    ScopedRegKey instances;
    std::uint32_t disposition = 0;
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances";
    ASSERT_EQ(reg_.CreateKey(kHkeyLocalMachine, path, kKeyAllAccess, instances.out(), &disposition),
              kErrorSuccess);
    EXPECT_EQ(disposition, kRegCreatedNewKey);
    std::vector<std::uint8_t> text = Sz(u"KytGuard Instance");
    ASSERT_EQ(reg_.SetValue(instances.get(), u"DefaultInstance", kRegSz, text.data(),
                            static_cast<std::uint32_t>(text.size())),
              kErrorSuccess);
    EXPECT_EQ(reg_.FlushKey(instances.get()), kErrorSuccess);

    ScopedRegKey again;
    ASSERT_EQ(reg_.CreateKey(kHkeyLocalMachine, path, kKeyAllAccess, again.out(), &disposition),
              kErrorSuccess);
    // The same disposition variable is reused, so it must have changed from the "created" result
    // of the first call.
    EXPECT_EQ(disposition, kRegOpenedExistingKey);
    // The name is given in lower case here although it was stored in mixed case.
    EXPECT_EQ(QueryText(again.get(), u"defaultinstance"), u"KytGuard Instance");

    std::u16string name;
    std::uint32_t size = 0;
    // With no data buffer the call succeeds and reports the size alone: 17 characters and the
    // zero, 36 bytes.
    EXPECT_EQ(reg_.EnumValue(again.get(), 0, name, nullptr, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(name, u"DefaultInstance");
    EXPECT_EQ(size, text.size());
    // Index 1 is past the single value, which is how an enumeration ends.
    EXPECT_EQ(reg_.EnumValue(again.get(), 1, name, nullptr, nullptr, &size), kErrorNoMoreItems);

    EXPECT_EQ(reg_.DeleteValue(again.get(), u"DefaultInstance"), kErrorSuccess);
    EXPECT_EQ(reg_.DeleteValue(again.get(), u"DefaultInstance"), kErrorFileNotFound);
}

TEST_F(RegistryAreaTest, HandlesAreWindowsHandles) {
    ScopedRegKey services;
    // One call creates the whole path, so the key opened next as parent has exactly one sub-key.
    ASSERT_EQ(reg_.CreateKey(kHkeyLocalMachine, u"SYSTEM\\Services\\KytGuard\\Instances",
                             kKeyAllAccess, services.out(), nullptr),
              kErrorSuccess);
    // A plain handle rather than a scoped one, because the test closes it by hand and then goes on
    // using the stale value.
    RegKey parent = kNoKey;
    ASSERT_EQ(reg_.OpenKey(kHkeyLocalMachine, u"SYSTEM\\Services", kKeyRead, parent),
              kErrorSuccess);
    std::u16string name;
    EXPECT_EQ(reg_.EnumKey(parent, 0, name), kErrorSuccess);
    EXPECT_EQ(name, u"KytGuard");
    EXPECT_EQ(reg_.EnumKey(parent, 1, name), kErrorNoMoreItems);
    // A key with a sub-key stays; a read-only handle may not write.
    EXPECT_EQ(reg_.DeleteKey(parent, u"KytGuard"), kErrorAccessDenied);
    std::uint32_t zero = 0;
    EXPECT_EQ(reg_.SetValue(parent, u"Flags", kRegDword, &zero, 4), kErrorAccessDenied);

    EXPECT_EQ(reg_.CloseKey(parent), kErrorSuccess);
    // A closed handle is refused both by a second close and by the enumeration after it.
    EXPECT_EQ(reg_.CloseKey(parent), kErrorInvalidHandle);
    EXPECT_EQ(reg_.EnumKey(parent, 0, name), kErrorInvalidHandle);
    // Closing a predefined root succeeds and leaves it usable, as the open below relies on it.
    EXPECT_EQ(reg_.CloseKey(kHkeyLocalMachine), kErrorSuccess);

    // Starts with a value other than kNoKey, so the last check proves that a failed open resets
    // its output.
    RegKey missing = RegKey{0x1234};
    EXPECT_EQ(reg_.OpenKey(kHkeyLocalMachine, u"SYSTEM\\Nothing", kKeyRead, missing),
              kErrorFileNotFound);
    EXPECT_EQ(missing, kNoKey);
}

// The uninstaller's removal of the uninstall entry (64-bit view, values, then the key).
TEST_F(RegistryAreaTest, RemovesTheUninstallEntryInTheSixtyFourBitView) {
    const std::u16string entry = std::u16string(kUninstall) + u"\\KytGuard";
    ScopedRegKey key;
    // The entry is made, reopened and looked up with the 64-bit flag each time. Without it a
    // 32-bit program on a 64-bit machine would be sent to WOW6432Node instead.
    ASSERT_EQ(reg_.CreateKey(kHkeyLocalMachine, entry, kKeyAllAccess | kKeyWow64_64Key, key.out(),
                             nullptr),
              kErrorSuccess);
    std::vector<std::uint8_t> text = Sz(u"3.0.0.0");
    ASSERT_EQ(reg_.SetValue(key.get(), u"DisplayVersion", kRegSz, text.data(),
                            static_cast<std::uint32_t>(text.size())),
              kErrorSuccess);
    // The test's own handle to the entry is closed before the entry is deleted through its parent.
    key.Close();

    ScopedRegKey parent;
    // The path ends in a backslash, and the open must accept that.
    ASSERT_EQ(reg_.OpenKey(kHkeyLocalMachine, std::u16string(kUninstall) + u"\\",
                           kKeyAllAccess | kKeyWow64_64Key, parent.out()),
              kErrorSuccess);
    // The entry still holds a value but no sub-key. Values do not prevent a deletion; a sub-key
    // does, as the handle test shows.
    EXPECT_EQ(reg_.DeleteKey(parent.get(), u"KytGuard"), kErrorSuccess);
    RegKey gone = kNoKey;
    EXPECT_EQ(reg_.OpenKey(kHkeyLocalMachine, entry, kKeyRead | kKeyWow64_64Key, gone),
              kErrorFileNotFound);
}

// One combination of machine width and view flag. A viewFlag of 0 leaves the choice to the default
// view of a 32-bit program.
struct ViewCase {
    int width;
    std::uint32_t viewFlag;
    const char16_t* landsIn;  // seen through the 64-bit view
};

// Holds no machine, since the width comes from the parameter and must be in the options before the
// machine is created.
class RegistryViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RegistryViewTest, SoftwareKeysOfThisThirtyTwoBitProgram) {
    MachineOptions options;
    options.processorWidth = GetParam().width;
    TempMachine machine(options);
    Registry& reg = SystemRegistry();
    ScopedRegKey key;
    ASSERT_EQ(reg.CreateKey(kHkeyLocalMachine, u"SOFTWARE\\Kyt",
                            kKeyAllAccess | GetParam().viewFlag, key.out(), nullptr),
              kErrorSuccess);
    ScopedRegKey seen;
    EXPECT_EQ(
        reg.OpenKey(kHkeyLocalMachine, GetParam().landsIn, kKeyRead | kKeyWow64_64Key, seen.out()),
        kErrorSuccess);
}

// On a 64-bit machine no flag and the 32-bit flag both lead to WOW6432Node, and the 64-bit flag
// leads to the plain path. A 32-bit machine has a single view, so there the plain path is right
// even without a flag.
INSTANTIATE_TEST_SUITE_P(Views, RegistryViewTest,
                         ::testing::Values(ViewCase{64, 0, u"SOFTWARE\\WOW6432Node\\Kyt"},
                                           ViewCase{64, kKeyWow64_64Key, u"SOFTWARE\\Kyt"},
                                           ViewCase{64, kKeyWow64_32Key,
                                                    u"SOFTWARE\\WOW6432Node\\Kyt"},
                                           ViewCase{32, 0, u"SOFTWARE\\Kyt"}));

// A new machine has the keys every Windows has, in each view, so opening them (not
// creating them) works as it does on Windows.
class StandardKeysTest : public ::testing::TestWithParam<int> {};

TEST_P(StandardKeysTest, ANewMachineHasTheServicesAndUninstallKeys) {
    MachineOptions options;
    options.processorWidth = GetParam();
    TempMachine machine(options);
    Registry& reg = SystemRegistry();
    for (const char16_t* path : {u"SYSTEM\\CurrentControlSet\\Services", kUninstall}) {
        // Two paths in three views make six opens for each width. The view flags must also be
        // accepted on the 32-bit machine, which has nothing to redirect.
        for (std::uint32_t view : {0u, kKeyWow64_64Key, kKeyWow64_32Key}) {
            ScopedRegKey key;
            // Read access and OpenKey on purpose: CreateKey would make a missing key and hide the
            // difference.
            EXPECT_EQ(reg.OpenKey(kHkeyLocalMachine, path, kKeyRead | view, key.out()),
                      kErrorSuccess)
                << "width " << GetParam() << " view " << view;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, StandardKeysTest, ::testing::Values(32, 64));

// The A functions: names and string data in code page 936, stored as UTF-16.
class RegistryAnsiTest : public RegistryAreaTest {
  protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the bodies can rely on
        // an open key_.
        ASSERT_EQ(reg_.CreateKeyA(kHkeyLocalMachine, "SYSTEM\\Kyt\xc8\xed\xbc\xfe", kKeyAllAccess,
                                  key_.out(), nullptr),
                  kErrorSuccess);
    }
    // A member of the derived class is destroyed before those of its base, so the handle goes
    // while machine_ still exists.
    ScopedRegKey key_;
};

TEST_F(RegistryAnsiTest, StoresNarrowTextAsUtf16) {
    const char narrow[] = "\xc8\xed\xbc\xfe 370020";  // "软件 370020" and its zero
    // The narrow size counts bytes with the zero: 4 for the two Chinese characters, 1 blank, 6
    // digits and 1 zero make 12.
    ASSERT_EQ(reg_.SetValueA(key_.get(), "Altitude", kRegSz, narrow, sizeof narrow), kErrorSuccess);
    EXPECT_EQ(QueryText(key_.get(), u"Altitude"), u"软件 370020");
    ScopedRegKey wide;
    // Finding the key by its UTF-16 name shows that SetUp's narrow key name was converted too, not
    // just the value.
    EXPECT_EQ(reg_.OpenKey(kHkeyLocalMachine, u"SYSTEM\\Kyt软件", kKeyRead, wide.out()),
              kErrorSuccess);
}

TEST_F(RegistryAnsiTest, ReadsUtf16TextAsNarrowTextByTheBufferRules) {
    std::vector<std::uint8_t> text = Sz(u"软件");
    ASSERT_EQ(reg_.SetValue(key_.get(), u"Name", kRegSz, text.data(),
                            static_cast<std::uint32_t>(text.size())),
              kErrorSuccess);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // A null buffer asks for the size. It must be that of the converted text, 5 bytes, and not the
    // 6 bytes stored as UTF-16.
    EXPECT_EQ(reg_.QueryValueA(key_.get(), "Name", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 5u);  // four bytes of 936 text and the zero
    char small[2] = {};
    size = sizeof small;
    // Two bytes are too few for five, so the call reports more data and puts the needed size in
    // place of the offered one.
    EXPECT_EQ(reg_.QueryValueA(key_.get(), "Name", nullptr, small, &size), kErrorMoreData);
    EXPECT_EQ(size, 5u);
    char buffer[16] = {};
    // The size is both input and output, so it has to be set to the buffer's capacity again before
    // each call.
    size = sizeof buffer;
    EXPECT_EQ(reg_.QueryValueA(key_.get(), "Name", nullptr, buffer, &size), kErrorSuccess);
    EXPECT_EQ(size, 5u);
    // Five bytes are compared, which includes the terminating zero of the literal.
    EXPECT_EQ(std::memcmp(buffer, "\xc8\xed\xbc\xfe", 5), 0);
}

TEST_F(RegistryAnsiTest, LeavesOtherTypesAsTheyAre) {
    // Four different bytes, so that a text conversion or a change of byte order would show in the
    // value read back.
    const std::uint32_t flags = 0x01020304;
    ASSERT_EQ(reg_.SetValueA(key_.get(), "Flags", kRegDword, &flags, 4), kErrorSuccess);
    std::uint32_t read = 0;
    std::uint32_t size = 4;
    EXPECT_EQ(reg_.QueryValueA(key_.get(), "Flags", nullptr, &read, &size), kErrorSuccess);
    EXPECT_EQ(read, flags);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(reg_.QueryValueA(key_.get(), "Missing", nullptr, nullptr, &size), kErrorFileNotFound);
}

// Without a known code page the A functions fail; they never act on the parent instead.
TEST(RegistryAnsiCodePageTest, AnUnknownCodePageFailsTheNarrowCalls) {
    TempMachine machine;
    std::string settings = machine.Get("machine");
    // 12 is the length of "codepage=936". If the setting were not found, replace would throw and
    // end the test there.
    settings.replace(settings.find("codepage=936"), 12, "codepage=12345");
    machine.Put("machine", settings);
    // The root is made current again after the edit, so that the calls below work under the
    // changed setting.
    host::UseMachineRoot(machine.root());
    RegKey key = RegKey{0x1234};
    EXPECT_EQ(SystemRegistry().CreateKeyA(kHkeyLocalMachine, "SOFTWARE\\Kyt", kKeyAllAccess, key,
                                          nullptr),
              kErrorNoUnicodeTranslation);
    EXPECT_EQ(key, kNoKey);
    const char text[] = "1";
    // Aimed at the root key itself, so the wide query below can tell whether the failed call
    // stored anything.
    EXPECT_EQ(SystemRegistry().SetValueA(kHkeyLocalMachine, "Flag", kRegSz, text, 2),
              kErrorNoUnicodeTranslation);
    std::uint32_t size = 0;
    EXPECT_EQ(SystemRegistry().QueryValue(kHkeyLocalMachine, u"Flag", nullptr, nullptr, &size),
              kErrorFileNotFound);
}

}  // namespace
}  // namespace kyt::os
