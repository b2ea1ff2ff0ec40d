// The console's password as it is stored in SysPass.
#include "admin/password.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/random.h"

namespace kyt::admin {
namespace {

// Stands in for a random source that fails, so that no salt can be drawn.
class NoRandom : public os::RandomSource {
  public:
    os::WinError Fill(void*, std::size_t) override { return os::kErrorGenFailure; }
};

TEST(PasswordTest, HashRoundTripsAndHidesThePassword) {
    const std::string stored = HashPassword("管理员 secret");
    ASSERT_EQ(stored.rfind("pbkdf2-sha256$100000$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    // The stored text becomes the content of a markup element, where an angle bracket would break
    // the tags.
    EXPECT_EQ(stored.find_first_of("<>|"), std::string::npos);
    EXPECT_TRUE(CheckPassword(stored, "管理员 secret"));
    // Near misses: nothing, one letter in the other case, a trailing space, a missing start.
    for (const char* wrong : {"", "管理员 secreT", "管理员 secret ", "secret"})
        EXPECT_FALSE(CheckPassword(stored, wrong)) << wrong;
}

TEST(PasswordTest, FreshSaltEveryTime) {
    // The salt differs on each call, so two hashes can't be compared for equality; use
    // CheckPassword.
    EXPECT_NE(HashPassword("same"), HashPassword("same"));
}

TEST(PasswordTest, EmptyStoredMeansNoPasswordAndClearTextIsCompared) {
    EXPECT_TRUE(CheckPassword("", "anything"));
    EXPECT_TRUE(CheckPassword("old-clear", "old-clear"));
    // Neither a beginning of the stored text nor a longer text that starts with it may pass.
    EXPECT_FALSE(CheckPassword("old-clear", "old-clea"));
    EXPECT_FALSE(CheckPassword("old-clear", "old-clearer"));
    // A damaged hash form is no hash: compared as the text it is.
    EXPECT_FALSE(CheckPassword("pbkdf2-sha256$1$zz$00", "x"));
    EXPECT_TRUE(CheckPassword("pbkdf2-sha256$1$zz$00", "pbkdf2-sha256$1$zz$00"));
}

TEST(PasswordTest, SetAndClearOnTheDocument) {
    ConfigDocument doc;
    EXPECT_FALSE(HasPassword(doc));
    ASSERT_TRUE(SetPassword(doc, "pw"));
    EXPECT_TRUE(HasPassword(doc));
    EXPECT_TRUE(CheckPassword(doc.settings[SettingElement::SysPass], "pw"));
    // An empty password removes the stored one instead of storing a hash of "".
    ASSERT_TRUE(SetPassword(doc, ""));
    EXPECT_FALSE(HasPassword(doc));
}

TEST(PasswordTest, NoSaltNoPasswordStored) {
    NoRandom broken;
    // Declared after broken, so the scope ends before the object it refers to is destroyed.
    os::ScopedArea<os::RandomSource> scope(broken);
    // The empty result means failure. Stored, it would read as "no password" and let anyone in, so
    // SetPassword must return false and keep the old value.
    EXPECT_EQ(HashPassword("pw"), "");
    ConfigDocument doc;
    doc.settings[SettingElement::SysPass] = "kept";
    EXPECT_FALSE(SetPassword(doc, "pw"));
    EXPECT_EQ(doc.settings[SettingElement::SysPass], "kept");
}

}  // namespace
}  // namespace kyt::admin
