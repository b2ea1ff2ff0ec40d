/*
 * Tests the checksum, the driver check and the import reader on images built in memory. BuildImage
 * yields a consistent file with a checksum; a test then alters its spec or its bytes and looks for
 * the matching message. Changes made to the bytes afterwards leave the checksum stale, so the
 * import tests call ParseImage and ReadImports directly instead of CheckDriver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pecheck/driver_check.h"
#include "tools/pecheck/pe_checksum.h"
#include "tools/pecheck/tests/test_image.h"

namespace kyt::pecheck::test {
namespace {

// Joins the messages so that a test can search them all at once and print them when it fails.
std::string Problems(const DriverReport& report) {
    std::string all;
    for (const std::string& p : report.problems)
        all += p + "; ";
    return all;
}

// The checksum field is at optional header + 64 in both widths.
std::size_t ChecksumOffset(const Bytes& file) {
    Image image;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one.
    EXPECT_EQ(ParseImage(file, image), "");
    return image.checksumOffset;
}

// A field offset of 100 lies past the end of these short files, so no byte is left out of the sum.
// In the last case the field at 2 hides AA BB CC DD, leaving 1 + 5 + 8 = 14.
TEST(Checksum, FoldsCarriesPadsAnOddByteAndAddsTheLength) {
    struct Case {
        Bytes file;
        std::size_t field;
        std::uint32_t sum;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0},
        {{0xFF, 0xFF, 0x02, 0x00}, 100, 0x0002 + 4},     // 0xFFFF + 2 folds to 2
        {{0x01, 0x02, 0x03}, 100, 0x0201 + 0x0003 + 3},  // odd last byte is a low byte
        {{0x01, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x05, 0x00}, 2, 0x0001 + 0x0005 + 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeChecksum(c.file, c.field), c.sum) << c.file.size();
}

TEST(Checksum, WrittenValueChecksAndIgnoresTheOldField) {
    for (Width width : {Width::I686, Width::X86_64}) {
        TestImageSpec spec;
        spec.width = width;
        Bytes file = BuildImage(spec);
        const std::size_t field = ChecksumOffset(file);
        const Bytes written = file;
        // Any old value will do: the field counts as zero, so writing again must restore the bytes
        // BuildImage produced.
        PutU32(file, field, 0xDEADBEEF);
        ASSERT_EQ(WriteChecksum(file), "");
        EXPECT_EQ(file, written);
        EXPECT_TRUE(CheckDriver(file, width).problems.empty())
            << Problems(CheckDriver(file, width));
    }
}

TEST(CheckDriver, AcceptsBothWidthsAndListsTheirImports) {
    for (Width width : {Width::I686, Width::X86_64}) {
        TestImageSpec spec;
        spec.width = width;
        // "#17" makes the builder write an import by number, which the reader must turn back into
        // the same text. The module names mix upper and lower case to exercise the comparison that
        // ignores case.
        spec.modules = {{"ntoskrnl.exe", {"ExAllocatePoolWithTag", "#17"}},
                        {"HAL.dll", {"KeGetCurrentIrql"}},
                        {"FLTMGR.SYS", {"FltRegisterFilter", "FltStartFiltering"}}};
        const DriverReport report = CheckDriver(BuildImage(spec), width);
        EXPECT_TRUE(report.problems.empty()) << Problems(report);
        // Must be an ASSERT, since the lines below index the list.
        ASSERT_EQ(report.imports.size(), 3u);
        EXPECT_EQ(report.imports[0].names,
                  (std::vector<std::string>{"ExAllocatePoolWithTag", "#17"}));
        EXPECT_EQ(report.imports[1].module, "HAL.dll");
        EXPECT_EQ(report.imports[2].names.back(), "FltStartFiltering");
    }
}

TEST(CheckDriver, NamesEachFaultOfTheImage) {
    struct Case {
        const char* what;
        TestImageSpec spec;
        Width checkedAs;
        std::string problem;
    };
    // Each spec departs from the default in one respect, so its message can be traced to that
    // change.
    TestImageSpec gui, noEntry, entryInData, noRelocs, user, wide;
    gui.subsystem = 2;
    noEntry.entryPoint = 0;
    // An address inside .idata, a section that the builder gives neither the code nor the execute
    // flag.
    entryInData.entryPoint = kIdataRva + 4;
    noRelocs.relocsStripped = true;
    user.modules.push_back({"KERNEL32.dll", {"CreateFileW"}});
    wide.width = Width::X86_64;
    const std::vector<Case> cases = {
        {"gui", gui, Width::I686, "subsystem 2, expected 1 (native)"},
        {"no entry", noEntry, Width::I686, "entry point 0x0 not in executable code"},
        {"entry in data", entryInData, Width::I686, "entry point 0x2004 not in executable code"},
        {"no relocations", noRelocs, Width::I686, "base relocations stripped"},
        {"user-mode import", user, Width::I686, "imports from KERNEL32.dll"},
        {"x64 as i686", wide, Width::I686, "machine 0x8664, expected 0x14C"},
        {"i686 as x64", TestImageSpec{}, Width::X86_64, "not a PE32+ image"},
    };
    for (const Case& c : cases) {
        const DriverReport report = CheckDriver(BuildImage(c.spec), c.checkedAs);
        EXPECT_NE(Problems(report).find(c.problem), std::string::npos)
            << c.what << ": " << Problems(report);
    }
}

TEST(CheckDriver, RefusesAChangedByteThroughTheChecksum) {
    Bytes file = BuildImage({});
    // Alters section data only, so the headers still parse and the stored sum no longer matches
    // the content.
    file[kTextRaw + 1] ^= 0x40;
    EXPECT_NE(Problems(CheckDriver(file, Width::I686)).find("checksum"), std::string::npos);
}

// Short prefixes break the headers. Longer ones may still parse, but their checksum was computed
// with the length of the whole file added.
TEST(CheckDriver, RefusesEveryTruncationWithoutReadingPastTheEnd) {
    for (Width width : {Width::I686, Width::X86_64}) {
        TestImageSpec spec;
        spec.width = width;
        const Bytes whole = BuildImage(spec);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            // Copied into a vector of its own, so that size() is the true end of the data for the
            // reader.
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(CheckDriver(part, width).problems.empty()) << size;
        }
    }
}

TEST(ReadImports, ReportsTablesThatLeaveTheFile) {
    // Turns an address in the import section into its file offset, the reverse of what the reader
    // does.
    auto idata = [](std::uint32_t rva) { return rva - kIdataRva + kIdataRaw; };
    struct Case {
        const char* what;
        std::size_t at;       // file offset to overwrite
        std::uint32_t value;  // with this 32-bit value
        std::string problem;
    };
    // Offsets 0 and 12 are the lookup and name fields of the first descriptor. Offset 60 is the
    // first lookup entry, after two descriptors and the zero one: 3 * 20. Address 0x900000 lies in
    // no section, while kIdataRva + 0x300 lies in the section's memory but past its raw data.
    const std::vector<Case> cases = {
        {"module name far away", idata(kIdataRva) + 12, 0x900000, "import module name outside"},
        {"lookup table far away", idata(kIdataRva), 0x900000, "import lookup table outside"},
        {"hint/name far away", idata(kIdataRva + 60), 0x900000, "import name outside"},
        {"names in the zero tail", idata(kIdataRva + 60), kIdataRva + 0x300, "import name outside"},
    };
    for (const Case& c : cases) {
        // Built afresh so that each case carries only its own overwrite.
        Bytes file = BuildImage({});
        PutU32(file, c.at, c.value);
        Image image;
        ASSERT_EQ(ParseImage(file, image), "");
        std::vector<ImportedModule> modules;
        EXPECT_NE(ReadImports(file, image, modules).find(c.problem), std::string::npos) << c.what;
    }
}

TEST(ReadImports, StopsAtAnUnterminatedNameOrTable) {
    Bytes file = BuildImage({});
    // Fill the import section from the first module's name on with non-zero bytes.
    for (std::size_t at = kIdataRaw + 60 + 12; at < file.size(); ++at)
        file[at] = 'A';
    Image image;
    ASSERT_EQ(ParseImage(file, image), "");
    std::vector<ImportedModule> modules;
    // The descriptors and the first lookup table stay intact, but the module name now runs to the
    // end of the file without a zero. ReadText must give up there.
    EXPECT_NE(ReadImports(file, image, modules), "");
}

TEST(IsKernelModule, AllowsTheKernelModulesInAnyCaseOnly) {
    for (const char* name :
         {"ntoskrnl.exe", "NTOSKRNL.EXE", "hal.dll", "HAL.dll", "FLTMGR.SYS", "fltmgr.sys"})
        EXPECT_TRUE(IsKernelModule(name)) << name;
    // Near misses with a missing or extra character at either end, so a comparison by prefix or
    // suffix would fail here.
    for (const char* name :
         {"", "ntoskrnl", "ntoskrnl.exe.", "hal.dl", "KERNEL32.dll", "fltlib.dll", "xntoskrnl.exe"})
        EXPECT_FALSE(IsKernelModule(name)) << name;
}

}  // namespace
}  // namespace kyt::pecheck::test
