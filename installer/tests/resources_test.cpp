// The host resources area over this suite's own linked-in entries, and the default
// configuration the installer carries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/config/stored_form.h"
#include "installer/payload/payload.h"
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
    EXPECT_EQ(WritePayloadFile(nullptr, u"DB", 121, u"C:\\Guard\\config.db"),
              PayloadWrite::Written);
    EXPECT_EQ(machine.Get("drives/C/Guard/config.db"), HostFile(KYT_TEST_DEFAULT_CONFIG));
    // The entry loads but its target cannot be written, while EXE 113 below is not linked into
    // this suite at all. The two results stay apart because the installation shows a different
    // message for each.
    EXPECT_EQ(WritePayloadFile(nullptr, u"DB", 121, u"Q:\\Guard\\config.db"),
              PayloadWrite::NotWritten);
    EXPECT_EQ(WritePayloadFile(nullptr, u"EXE", 113, u"C:\\Guard\\KytGuard.exe"),
              PayloadWrite::NotLoaded);
}

}  // namespace
}  // namespace kyt::installer
