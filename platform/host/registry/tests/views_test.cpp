// The 64-bit and 32-bit views of HKLM\SOFTWARE on a 64-bit machine.
#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

constexpr char16_t kUninstall[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard";

struct ViewCase {
    const char* what;  // also the test's name
    bool machine64;
    bool program32;
    // Holds just the view flag, or 0 for the program's default view; the tests add the access
    // rights.
    std::uint32_t sam;
    const char16_t* written;  // the path written through the view
    const char16_t* lands;    // where a 64-bit program without flags finds it
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.what;
}

// TempRoot already derives from ::testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class HostRegistryViews : public TempRoot, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(HostRegistryViews, KeyLandsWhereWindowsPutsIt) {
    const ViewCase& c = GetParam();
    Registry reg(file_, RegistryOptions{c.machine64});
    Key key;
    ASSERT_EQ(reg.CreateKey(Hklm(c.program32), c.written, kKeyAllAccess | c.sam, key), kOk);
    ASSERT_EQ(SetSz(reg, key, u"Marker", u"here"), kOk);

    Key native;
    // The lookup always plays a 64-bit program without flags, so `lands` is the real place in the
    // tree, free of redirection.
    ASSERT_EQ(reg.OpenKey(Hklm(false), c.lands, kKeyRead, native), kOk) << c.what;
    std::uint32_t size = 0;
    EXPECT_EQ(reg.QueryValue(native, u"Marker", nullptr, nullptr, &size), kOk) << c.what;
    // And the same program reads it back through the same view.
    Key back;
    EXPECT_EQ(reg.OpenKey(Hklm(c.program32), c.written, kKeyRead | c.sam, back), kOk) << c.what;
    EXPECT_EQ(reg.QueryValue(back, u"Marker", nullptr, nullptr, &size), kOk) << c.what;
}

// A 32-bit program that writes SOFTWARE\Kyt ends up in SOFTWARE\WOW6432Node\Kyt, unless it asks
// for the 64-bit view. The lower-case "software" is redirected too, since names ignore case.
// SYSTEM is shared by both views, a path that already names WOW6432Node isn't redirected again,
// and on a 32-bit machine the view flag changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, HostRegistryViews,
    ::testing::Values(ViewCase{"32-bit program, default view", true, true, 0, u"SOFTWARE\\Kyt",
                               u"SOFTWARE\\WOW6432Node\\Kyt"},
                      ViewCase{"32-bit program, 64-bit view", true, true, kKeyWow64_64Key,
                               kUninstall, kUninstall},
                      ViewCase{"64-bit program, default view", true, false, 0, u"SOFTWARE\\Kyt",
                               u"SOFTWARE\\Kyt"},
                      ViewCase{"64-bit program, 32-bit view", true, false, kKeyWow64_32Key,
                               u"software\\Kyt", u"SOFTWARE\\WOW6432Node\\Kyt"},
                      ViewCase{"services are shared", true, true, 0,
                               u"SYSTEM\\CurrentControlSet\\Services\\KytGuard",
                               u"SYSTEM\\CurrentControlSet\\Services\\KytGuard"},
                      ViewCase{"explicit WOW6432Node is not doubled", true, true, 0,
                               u"SOFTWARE\\WOW6432Node\\Kyt", u"SOFTWARE\\WOW6432Node\\Kyt"},
                      ViewCase{"32-bit machine has one view", false, true, kKeyWow64_32Key,
                               u"SOFTWARE\\Kyt", u"SOFTWARE\\Kyt"}),
    [](const ::testing::TestParamInfo<ViewCase>& param) {
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c) {
            // Test names may hold just letters, digits and underscores, so "32-bit program,
            // default view" becomes "32_bit_program__default_view". Labels must still differ after
            // this, because the names have to be unique. The cast is needed because isalnum is
            // undefined for negative char values.
            name.push_back(std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_');
        }
        return name;
    });

TEST_F(HostRegistryViews, ViewsAreSeparate) {
    Registry reg(file_);
    Key key32;
    Key key64;
    // The same program and the same path as the next call; the view flag alone separates the two
    // keys. If they were one key, the later "64" would replace the "32" read below.
    ASSERT_EQ(reg.CreateKey(Hklm(true), kUninstall, kKeyAllAccess, key32), kOk);
    ASSERT_EQ(reg.CreateKey(Hklm(true), kUninstall, kKeyAllAccess | kKeyWow64_64Key, key64), kOk);
    ASSERT_EQ(SetSz(reg, key32, u"DisplayName", u"32"), kOk);
    ASSERT_EQ(SetSz(reg, key64, u"DisplayName", u"64"), kOk);
    std::uint32_t type = 0;
    Bytes data;
    ASSERT_EQ(Query(reg, key32, u"DisplayName", type, data), kOk);
    EXPECT_EQ(SzText(data), u"32");
    ASSERT_EQ(Query(reg, key64, u"DisplayName", type, data), kOk);
    EXPECT_EQ(SzText(data), u"64");
}

TEST_F(HostRegistryViews, KeysOpenedBelowSoftwareKeepTheirHandlesView) {
    Registry reg(file_);
    Key software64;
    // The flag is given just here, where the path passes through SOFTWARE. From then on the handle
    // stands for a place in the 64-bit view.
    ASSERT_EQ(reg.CreateKey(Hklm(true), u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                            kKeyAllAccess | kKeyWow64_64Key, software64),
              kOk);
    Key entry;
    ASSERT_EQ(reg.CreateKey(software64, u"KytGuard", kKeyAllAccess, entry), kOk);  // no flag now
    Key native;
    EXPECT_EQ(reg.OpenKey(Hklm(false), kUninstall, kKeyRead, native), kOk);
    // RegDeleteKey through that handle removes the native key, as the uninstaller expects.
    ASSERT_EQ(reg.DeleteKey(software64, u"KytGuard"), kOk);
    // Not found proves that the delete went to the native key and not to a WOW6432Node path.
    EXPECT_EQ(reg.OpenKey(Hklm(false), kUninstall, kKeyRead, native), kFileNotFound);

    Key software32;
    ASSERT_EQ(reg.CreateKey(Hklm(true), u"SOFTWARE", kKeyAllAccess, software32), kOk);
    // The reverse case: the handle already lies in the 32-bit view, and a 64-bit flag on a key
    // below it comes too late to change that.
    ASSERT_EQ(reg.CreateKey(software32, u"Kyt", kKeyAllAccess | kKeyWow64_64Key, entry), kOk);
    EXPECT_EQ(reg.OpenKey(Hklm(false), u"SOFTWARE\\WOW6432Node\\Kyt", kKeyRead, native), kOk);
}

TEST_F(HostRegistryViews, DeleteKeyTakesTheViewFlag) {
    Registry reg(file_);
    Key key;
    ASSERT_EQ(reg.CreateKey(Hklm(false), kUninstall, kKeyAllAccess, key), kOk);
    // The key exists in the 64-bit view alone, so this delete finds nothing and must leave that
    // key in place. The next call, with the flag, removes it.
    EXPECT_EQ(reg.DeleteKey(Hklm(true), kUninstall), kFileNotFound);  // looks in WOW6432Node
    EXPECT_EQ(reg.DeleteKey(Hklm(true), kUninstall, kKeyWow64_64Key), kOk);
}

}  // namespace
}  // namespace kyt::hostreg::test
