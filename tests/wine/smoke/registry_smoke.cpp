// Registry in both views: the same HKLM\SOFTWARE path holds one value in the 64-bit
// view and another in the 32-bit view, which this 32-bit program sees by default; the A
// forms convert string data through code page 936. The script reads the views back with
// Wine's reg.exe. Usage: kyt_wine_registry write|remove
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/registry.h"
#include "tests/wine/smoke/check.h"

namespace {

namespace os = kyt::os;

// WriteNarrow spells this path again as a narrow string and Remove names its last part, so all
// three must change together.
constexpr char16_t kKey[] = u"SOFTWARE\\KytWineSmoke";

// The view flag is joined to the access rights, and 0 leaves the choice to the default view.
// Failures come back as marker texts, so a caller can compare them like values and a failed check
// shows which step went wrong.
std::u16string ReadText(std::uint32_t view, const std::u16string& name) {
    os::ScopedRegKey key;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, kKey, os::kKeyRead | view, key.out()) !=
        os::kErrorSuccess) {
        return u"<no key>";
    }
    char16_t data[128] = {};
    // One character less than the buffer is offered, 254 of 256 bytes, so the last zero stays as a
    // terminator even if the stored data has none.
    std::uint32_t size = sizeof data - sizeof(char16_t);
    std::uint32_t type = 0;
    if (os::SystemRegistry().QueryValue(key.get(), name, &type, data, &size) != os::kErrorSuccess ||
        type != os::kRegSz) {
        return u"<no value>";
    }
    return data;
}

void WriteView(std::uint32_t view, const std::u16string& text) {
    os::ScopedRegKey key;
    std::uint32_t disposition = 0;
    KYT_CHECK_EQ(os::SystemRegistry().CreateKey(os::kHkeyLocalMachine, kKey,
                                                os::kKeyAllAccess | view, key.out(), &disposition),
                 os::kErrorSuccess);
    // Either outcome is fine, which lets the write step run again over keys left by an earlier
    // run.
    KYT_CHECK(disposition == os::kRegCreatedNewKey || disposition == os::kRegOpenedExistingKey);
    // The size is in bytes and counts the terminator: "64" takes (2 + 1) * 2 = 6.
    const auto bytes = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
    KYT_CHECK_EQ(os::SystemRegistry().SetValue(key.get(), u"View", os::kRegSz, text.c_str(), bytes),
                 os::kErrorSuccess);
}

// A forms: names and string data in the ANSI code page, numbers as they are.
void WriteNarrow() {
    // No view flag is given, so these values join the "View" value of the 32-bit view, where
    // Enumerate looks for them.
    os::ScopedRegKey key;
    KYT_CHECK_EQ(os::SystemRegistry().CreateKeyA(os::kHkeyLocalMachine, "SOFTWARE\\KytWineSmoke",
                                                 os::kKeyAllAccess, key.out(), nullptr),
                 os::kErrorSuccess);
    // Three characters of two bytes each; sizeof adds the terminator, so 7 bytes are stored.
    const char text[] = "\xb7\xc0\xb4\xdb\xb8\xc4";  // 防篡改 in code page 936
    KYT_CHECK_EQ(os::SystemRegistry().SetValueA(key.get(), "Narrow", os::kRegSz, text, sizeof text),
                 os::kErrorSuccess);
    const std::uint32_t flags = 0;
    KYT_CHECK_EQ(
        os::SystemRegistry().SetValueA(key.get(), "Flags", os::kRegDword, &flags, sizeof flags),
        os::kErrorSuccess);
    char back[32] = {};
    std::uint32_t size = sizeof back;
    KYT_CHECK_EQ(os::SystemRegistry().QueryValueA(key.get(), "Narrow", nullptr, back, &size),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(std::string(back), std::string(text));
    char16_t wide[32] = {};
    // The wide read of a value written narrow shows the conversion. Again one character is held
    // back as terminator.
    size = sizeof wide - sizeof(char16_t);
    KYT_CHECK_EQ(os::SystemRegistry().QueryValue(key.get(), u"Narrow", nullptr, wide, &size),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(std::u16string(wide), std::u16string(u"防篡改"));
    // Without a buffer the query only reports the size: three characters and the terminator at two
    // bytes each make 8.
    std::uint32_t needed = 0;
    KYT_CHECK_EQ(os::SystemRegistry().QueryValue(key.get(), u"Narrow", nullptr, nullptr, &needed),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(needed, 8u);
    // Four bytes can't hold those 8, so the query must report more data instead of success.
    char16_t small[2] = {};
    size = sizeof small;
    KYT_CHECK_EQ(os::SystemRegistry().QueryValue(key.get(), u"Narrow", nullptr, small, &size),
                 os::kErrorMoreData);
}

// Needs WriteView for the 32-bit view and WriteNarrow to have run, since the three names are
// counted in the default view.
void Enumerate() {
    os::ScopedRegKey key;
    KYT_CHECK_EQ(os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, kKey, os::kKeyRead, key.out()),
                 os::kErrorSuccess);
    int found = 0;
    std::u16string name;
    for (std::uint32_t i = 0;; ++i) {
        // Only the names are wanted, so no data buffer is passed and the size is reset for each
        // call.
        std::uint32_t size = 0;
        const os::WinError error =
            os::SystemRegistry().EnumValue(key.get(), i, name, nullptr, nullptr, &size);
        // The loop has no other end: any error stops it, and the check accepts only the one that
        // means the values ran out.
        if (error != os::kErrorSuccess) {
            KYT_CHECK_EQ(error, os::kErrorNoMoreItems);
            break;
        }
        // The conditional binds more loosely than ||, so a match on any of the three names adds 1.
        // Other values are passed over.
        found += name == u"View" || name == u"Narrow" || name == u"Flags" ? 1 : 0;
    }
    KYT_CHECK_EQ(found, 3);
}

// Both views are written before either is read back. If they shared one key, the later "32" would
// replace "64" and the first read would fail.
void Write() {
    WriteView(os::kKeyWow64_64Key, u"64");
    WriteView(os::kKeyWow64_32Key, u"32");
    WriteNarrow();
    KYT_CHECK_EQ(ReadText(os::kKeyWow64_64Key, u"View"), std::u16string(u"64"));
    KYT_CHECK_EQ(ReadText(os::kKeyWow64_32Key, u"View"), std::u16string(u"32"));
    // A 32-bit program without a view flag reaches the 32-bit view.
    KYT_CHECK_EQ(ReadText(0, u"View"), std::u16string(u"32"));
    Enumerate();
}

// Expects the keys of an earlier write step, as a missing key in either view fails its delete
// check.
void Remove() {
    os::ScopedRegKey missing;
    KYT_CHECK_EQ(os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, u"SOFTWARE\\KytWineNoSuchKey",
                                              os::kKeyRead, missing.out()),
                 os::kErrorFileNotFound);
    for (std::uint32_t view : {os::kKeyWow64_64Key, os::kKeyWow64_32Key}) {
        // DeleteKey is given no view, so the parent is opened once per view and its handle decides
        // which copy goes.
        os::ScopedRegKey software;
        KYT_CHECK_EQ(os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, u"SOFTWARE",
                                                  os::kKeyAllAccess | view, software.out()),
                     os::kErrorSuccess);
        KYT_CHECK_EQ(os::SystemRegistry().DeleteKey(software.get(), u"KytWineSmoke"),
                     os::kErrorSuccess);
    }
    KYT_CHECK_EQ(ReadText(os::kKeyWow64_64Key, u"View"), std::u16string(u"<no key>"));
    KYT_CHECK_EQ(ReadText(os::kKeyWow64_32Key, u"View"), std::u16string(u"<no key>"));
}

}  // namespace

int main(int argc, char** argv) {
    // Write leaves its keys in place for a later run with remove. An unknown or absent step
    // returns 2, apart from the 0 or 1 of Finish.
    const std::string step = argc > 1 ? argv[1] : "";
    if (step == "write") {
        Write();
    } else if (step == "remove") {
        Remove();
    } else {
        std::printf("usage: kyt_wine_registry write|remove\n");
        return 2;
    }
    return kyt::wine::Finish("kyt_wine_registry");
}
