// The event source's key on a real host machine's registry.
#include "common/event_source.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

class EventSourceTest : public testing::Test {
  protected:
    // The key's value as the registry gives it; type 0 when there is none.
    std::pair<std::uint32_t, std::string> Value(const std::u16string& name) {
        os::ScopedRegKey key;
        std::pair<std::uint32_t, std::string> value{0, std::string(512, '\0')};
        if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, kEventSourceKey, os::kKeyRead,
                                         key.out()) != os::kErrorSuccess) {
            return {0, ""};
        }
        auto size = static_cast<std::uint32_t>(value.second.size());
        if (os::SystemRegistry().QueryValue(key.get(), name, &value.first, value.second.data(),
                                            &size) != os::kErrorSuccess) {
            return {0, ""};
        }
        value.second.resize(size);
        return value;
    }
    static std::string Bytes(const std::u16string& text) {
        return std::string(reinterpret_cast<const char*>(text.c_str()),
                           (text.size() + 1) * sizeof(char16_t));
    }

    os::host::TempMachine machine_;
};

TEST_F(EventSourceTest, RegisteredWithItsMessageFileAndTypesThenRemoved) {
    ASSERT_TRUE(RegisterEventLogSource(u"C:\\KytSoft\\网站 防护\\KytGdSvc.exe"));
    EXPECT_EQ(Value(u"EventMessageFile"),
              std::make_pair(os::kRegExpandSz, Bytes(u"C:\\KytSoft\\网站 防护\\KytGdSvc.exe")));
    EXPECT_EQ(Value(u"TypesSupported"),
              std::make_pair(os::kRegDword, std::string("\x07\0\0\0", 4)));

    // Installed again elsewhere: the values follow.
    ASSERT_TRUE(RegisterEventLogSource(u"D:\\Kyt\\KytGdSvc.exe"));
    EXPECT_EQ(Value(u"EventMessageFile").second, Bytes(u"D:\\Kyt\\KytGdSvc.exe"));

    RemoveEventLogSource();
    EXPECT_EQ(Value(u"TypesSupported").first, 0u);
    os::ScopedRegKey application;
    EXPECT_EQ(
        os::SystemRegistry().OpenKey(os::kHkeyLocalMachine,
                                     u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application",
                                     os::kKeyRead, application.out()),
        os::kErrorSuccess);  // only the source's own key goes
    RemoveEventLogSource();  // twice: nothing happens
}

TEST_F(EventSourceTest, RemovingWithoutARegistrationTouchesNothing) {
    RemoveEventLogSource();
    os::ScopedRegKey application;
    EXPECT_EQ(os::SystemRegistry().OpenKey(os::kHkeyLocalMachine,
                                           u"SYSTEM\\CurrentControlSet\\Services\\EventLog",
                                           os::kKeyRead, application.out()),
              os::kErrorFileNotFound);
}

}  // namespace
}  // namespace kyt
