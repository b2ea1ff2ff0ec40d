// The host resources area over this suite's own linked-in entries, and the default
// configuration the installer carries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "common/config/stored_form.h"
#include "common/text.h"
#include "installer/payload/payload.h"
#include "installer/tests/installer_fakes.h"
#include "platform/resources.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer {
namespace {

// Looks up resource entries linked into the test program, expects a distinct error for the
// different ways a lookup can fail, and writes entries out to a temporary machine. The expected
// bytes come from HostFile, which reads the original files directly from the building machine's
// disk, at paths given as macros. It opens them in binary mode so that nothing is translated, and
// a file that cannot be opened reads as empty text.
std::string HostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the length from the view and does not look for a terminator, so zero bytes inside an icon
// are kept.
std::string Bytes(const os::ResourceView& view) {
    return std::string(reinterpret_cast<const char*>(view.data), view.size);
}

TEST(HostResources, AnEntryIsFoundByTypeIgnoringCaseAndId) {
    os::Resources& resources = os::ProgramResources();
    for (const char16_t* type : {u"TXT", u"txt", u"Txt"}) {
        os::ResourceView view;
        ASSERT_EQ(resources.Load(nullptr, type, 7, view), os::kErrorSuccess);
        EXPECT_EQ(Bytes(view), "seven");
    }
    // A null module and the program's own module lead to the same entry.
    os::ResourceView own;
    EXPECT_EQ(resources.Load(resources.OwnModule(), u"TXT", 7, own), os::kErrorSuccess);
}

TEST(HostResources, AbsentEmptyAndForeignAreRefused) {
    os::Resources& resources = os::ProgramResources();
    os::ResourceView view;
    // Entry 8 exists but is empty, so its name is found and its data is not. Entry 9 has no name
    // to find, and for SYS the search already ends at the type.
    EXPECT_EQ(resources.Load(nullptr, u"TXT", 8, view), os::kErrorResourceDataNotFound);
    EXPECT_EQ(resources.Load(nullptr, u"TXT", 9, view), os::kErrorResourceNameNotFound);
    EXPECT_EQ(resources.Load(nullptr, u"SYS", 7, view), os::kErrorResourceTypeNotFound);
    // The address of a local serves as a module that is neither null nor the program's own.
    int other = 0;
    EXPECT_EQ(resources.Load(&other, u"TXT", 7, view), os::kErrorInvalidHandle);
    // The failed loads above left the view untouched.
    EXPECT_EQ(view.data, nullptr);
    os::ResourceView payload;
    EXPECT_FALSE(LoadPayloadResource(nullptr, u"TXT", 8, payload));
}

TEST(HostResources, TheIconIsTheLinkedIcoFile) {
    os::IconResource icon;
    ASSERT_EQ(os::ProgramResources().LoadIcon(nullptr, 123, icon), os::kErrorSuccess);
    EXPECT_EQ(Bytes(icon.bytes), HostFile(KYT_TEST_ICON));
    EXPECT_EQ(os::ProgramResources().LoadIcon(nullptr, 124, icon), os::kErrorResourceNameNotFound);
}

TEST(DefaultConfiguration, DeciphersToTheInstallersDocumentWithNoTask) {
    const std::string stored = HostFile(KYT_TEST_DEFAULT_CONFIG);
    // Two hexadecimal digits make a byte, so 352 characters hold 176 bytes. The next check admits
    // upper-case digits only, which also rules out a line break at the end.
    EXPECT_EQ(stored.size(), 352u);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(DecipherFromText(stored),
              "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
              "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>"
              "</Tasks>");
}

TEST(DefaultConfiguration, IsWrittenOutByteForByte) {
    os::host::TempMachine machine;
    ASSERT_EQ(machine.created(), os::kErrorSuccess);
    machine.Put("drives/C/Guard/config.db", "an older file, longer than the new one");
    os::ResourceView view;
    ASSERT_TRUE(LoadPayloadResource(nullptr, u"DB", 121, view));
    EXPECT_TRUE(WritePayloadFile(u"C:\\Guard\\config.db", view));
    EXPECT_EQ(machine.Get("drives/C/Guard/config.db"), HostFile(KYT_TEST_DEFAULT_CONFIG));
    EXPECT_FALSE(WritePayloadFile(u"Q:\\Guard\\config.db", view));
    EXPECT_FALSE(WritePayloadFile(u"C:\\Guard\\empty.db", os::ResourceView{}));
    EXPECT_FALSE(machine.Exists("drives/C/Guard/empty.db"));
}

// The whole payload is found before anything changes: the driver of the width and the
// two programs are needed, the uninstaller and the default configuration are not.
TEST(Payload, IsLoadedWholeOrNamesWhatIsMissing) {
    struct Case {
        std::vector<std::pair<const char16_t*, std::uint32_t>> present;
        bool wow64;
        PayloadLoad result;
    };
    const Case cases[] = {
        {{{u"SYS", 120}, {u"EXE", 113}, {u"EXE", 114}}, true, PayloadLoad::Loaded},
        {{{u"SYS", 119}, {u"EXE", 113}, {u"EXE", 114}}, false, PayloadLoad::Loaded},
        {{{u"SYS", 119}, {u"EXE", 113}, {u"EXE", 114}}, true, PayloadLoad::NoDriver},
        {{{u"SYS", 120}, {u"EXE", 114}}, true, PayloadLoad::NoProgram},
        {{{u"SYS", 120}, {u"EXE", 113}}, true, PayloadLoad::NoProgram},
    };
    for (const Case& c : cases) {
        testing::FakeResources resources;
        for (const auto& [type, id] : c.present) {
            resources.Add(type, id, WideToUtf8(type) + std::to_string(id));
        }
        os::ScopedArea<os::Resources> area(resources);
        Payload payload;
        EXPECT_EQ(LoadPayload(nullptr, c.wow64, payload), c.result);
        if (c.result == PayloadLoad::Loaded) {
            EXPECT_EQ(Bytes(payload.driver), c.wow64 ? "SYS120" : "SYS119");
            EXPECT_EQ(Bytes(payload.console), "EXE113");
            EXPECT_EQ(Bytes(payload.service), "EXE114");
            EXPECT_EQ(payload.uninstaller.size, 0u);
            EXPECT_EQ(payload.defaultConfig.size, 0u);
        }
    }
}

}  // namespace
}  // namespace kyt::installer
