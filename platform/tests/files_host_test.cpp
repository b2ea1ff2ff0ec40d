/*
 * Drives the host file system through Files() with Windows paths and compares results with Windows
 * error codes. Drive C is the folder drives/C of a temporary machine, so tests can plant files
 * with Put and inspect them with Get or Exists without going through the seam. An open File holds
 * its share mode until it is destroyed, which is why the resets between opens matter. The tests
 * cover dispositions, sharing, letter case, read-only files, seeking, listing and removal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

// Gives each test its own machine, since gtest builds a new fixture object per test, and shortens
// the open and read calls.
class HostFiles : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a machine that
    // was not created.
    void SetUp() override { ASSERT_EQ(m_.created(), kErrorSuccess); }

    WinError Open(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                  Disposition disposition, std::unique_ptr<File>& file) {
        return Files().Open(path, OpenMode{access, share, disposition}, file);
    }
    // Returns at most the first 64 bytes, so test contents must stay shorter. It seeks to the
    // start first and leaves the file position after the bytes read.
    std::string ReadAll(File& file) {
        std::string data(64, '\0');
        std::uint32_t read = 0;
        EXPECT_EQ(file.Seek(0, SeekOrigin::kBegin, nullptr), kErrorSuccess);
        EXPECT_EQ(file.Read(data.data(), 64, read), kErrorSuccess);
        data.resize(read);
        return data;
    }
    TempMachine m_;
};

TEST_F(HostFiles, DispositionsCreateOpenAndTruncate) {
    std::unique_ptr<File> f;
    const std::u16string path = u"C:\\a.txt";
    EXPECT_EQ(Open(path, kAccessRead, kShareRead, Disposition::kOpenExisting, f),
              kErrorFileNotFound);
    EXPECT_EQ(Open(path, kAccessWrite, kShareNone, Disposition::kCreateNew, f), kErrorSuccess);
    std::uint32_t written = 0;
    ASSERT_EQ(f->Write("hello", 5, written), kErrorSuccess);
    EXPECT_EQ(written, 5u);
    // The handle shares nothing; it is released so that the next result depends on the file's
    // existence and not on a sharing conflict.
    f.reset();
    EXPECT_EQ(Open(path, kAccessWrite, kShareNone, Disposition::kCreateNew, f), kErrorFileExists);
    EXPECT_EQ(Open(path, kAccessWrite, kShareNone, Disposition::kOpenAlways, f), kErrorSuccess);
    EXPECT_EQ(ReadAll(*f), "hello");
    f.reset();
    EXPECT_EQ(Open(u"c:\\A.TXT", kAccessWrite, kShareNone, Disposition::kCreateAlways, f),
              kErrorSuccess);
    // Starts at 1 so that a call which leaves the value alone cannot pass for an empty file.
    std::uint64_t size = 1;
    EXPECT_EQ(f->Size(size), kErrorSuccess);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(m_.Exists("drives/C/A.TXT"));  // the existing a.txt was found and truncated
}

TEST_F(HostFiles, MissingFolderIsPathNotFoundAndFoldersAreNotFiles) {
    std::unique_ptr<File> f;
    EXPECT_EQ(Open(u"C:\\no\\a.txt", kAccessWrite, kShareNone, Disposition::kCreateAlways, f),
              kErrorPathNotFound);
    EXPECT_EQ(Open(u"C:\\Windows", kAccessRead, kShareRead, Disposition::kOpenExisting, f),
              kErrorAccessDenied);
    // A refused open must not hand out a file object.
    EXPECT_EQ(f, nullptr);
}

TEST_F(HostFiles, ShareModesRefuseConflictingOpensWithoutDamage) {
    m_.Put("drives/C/log.txt", "kept");
    std::unique_ptr<File> holder, other;
    ASSERT_EQ(Open(u"C:\\log.txt", kAccessWrite, kShareNone, Disposition::kOpenAlways, holder),
              kErrorSuccess);
    EXPECT_EQ(Open(u"C:\\log.txt", kAccessRead, kShareRead | kShareWrite,
                   Disposition::kOpenExisting, other),
              kErrorSharingViolation);
    // Another spelling of the same file must meet the same share state, so sharing belongs to the
    // file and not to the name used to open it.
    EXPECT_EQ(Open(u"C:\\LOG.txt", kAccessWrite, kShareNone, Disposition::kCreateAlways, other),
              kErrorSharingViolation);
    EXPECT_EQ(Files().RemoveFile(u"C:\\log.txt"), kErrorSharingViolation);
    EXPECT_EQ(m_.Get("drives/C/log.txt"), "kept");  // the refused CreateAlways truncated nothing
    // Ends the exclusive hold; the same file can then be opened, which shows that the refused
    // opens left no lock behind.
    holder.reset();
    EXPECT_EQ(Open(u"C:\\log.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, other),
              kErrorSuccess);
}

TEST_F(HostFiles, ReadersShareWithReadersOnly) {
    m_.Put("drives/C/r.txt", "data");
    std::unique_ptr<File> a, b, c;
    ASSERT_EQ(Open(u"C:\\r.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, a),
              kErrorSuccess);
    EXPECT_EQ(Open(u"C:\\r.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, b),
              kErrorSuccess);
    // The writer's own generous share mode does not help: the two readers held open do not share
    // writing.
    EXPECT_EQ(
        Open(u"C:\\r.txt", kAccessWrite, kShareRead | kShareWrite, Disposition::kOpenExisting, c),
        kErrorSharingViolation);
    // A writer that shares writing cannot join readers that do not.
    a.reset();
    b.reset();
    ASSERT_EQ(
        Open(u"C:\\r.txt", kAccessWrite, kShareRead | kShareWrite, Disposition::kOpenExisting, c),
        kErrorSuccess);
    // The check works in the other direction too: the held writer shares reading, but this reader
    // does not share the writing already under way. Adding kShareWrite below lets it in.
    EXPECT_EQ(Open(u"C:\\r.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, a),
              kErrorSharingViolation);
    EXPECT_EQ(
        Open(u"C:\\r.txt", kAccessRead, kShareRead | kShareWrite, Disposition::kOpenExisting, a),
        kErrorSuccess);
}

// Windows' rule for a second open while a first is held: each one's access must be
// shared by the other. Every pair of accesses and share modes, both orders.
TEST_F(HostFiles, EveryPairOfOpensFollowsWindowsSharing) {
    m_.Put("drives/C/pair.txt", "kept");
    struct Mode {
        std::uint32_t access;
        std::uint32_t share;
    };
    // With the Windows share values 1, 2 and 4 the inner loop runs from 0 to 7, so four accesses
    // give 32 modes and 1,024 ordered pairs.
    std::vector<Mode> modes;
    for (std::uint32_t access : {0u, std::uint32_t{kAccessRead}, std::uint32_t{kAccessWrite},
                                 std::uint32_t{kAccessRead | kAccessWrite}}) {
        for (std::uint32_t share = 0; share <= (kShareRead | kShareWrite | kShareDelete); ++share) {
            modes.push_back({access, share});
        }
    }
    // States the expected rule apart from the implementation. For example, held read/share read
    // against asked write/share read and write fails, because the held share does not cover
    // writing. Delete sharing plays no part, as no mode asks for delete access.
    auto allows = [](const Mode& held, const Mode& asked) {
        auto covered = [](std::uint32_t access, std::uint32_t share) {
            return ((access & kAccessRead) == 0 || (share & kShareRead) != 0) &&
                   ((access & kAccessWrite) == 0 || (share & kShareWrite) != 0);
        };
        return covered(asked.access, held.share) && covered(held.access, asked.share);
    };
    for (const Mode& held : modes) {
        std::unique_ptr<File> first;
        ASSERT_EQ(Open(u"C:\\pair.txt", held.access, held.share, Disposition::kOpenExisting, first),
                  kErrorSuccess);
        for (const Mode& asked : modes) {
            std::unique_ptr<File> second;
            const WinError expected = allows(held, asked) ? kErrorSuccess : kErrorSharingViolation;
            EXPECT_EQ(Open(u"C:\\pair.txt", asked.access, asked.share, Disposition::kOpenExisting,
                           second),
                      expected)
                << "held " << held.access << "/" << held.share << ", asked " << asked.access << "/"
                << asked.share;
        }
        // Each second handle is gone by now, so the first one's delete sharing alone decides
        // whether the file can be removed.
        const bool deletable = (held.share & kShareDelete) != 0;
        EXPECT_EQ(Files().RemoveFile(u"C:\\pair.txt"),
                  deletable ? kErrorSuccess : kErrorSharingViolation);
        if (deletable) {
            // The removal took the file away, and the next mode opens with kOpenExisting, so the
            // old handle is closed and the file put back.
            first.reset();
            m_.Put("drives/C/pair.txt", "kept");
        }
    }
}

// The name as written wins over names equal to it ignoring case, also inside folders
// reached through another letter case; else the first of them in byte order.
TEST_F(HostFiles, OpensTheNameAsWrittenElseTheFirstEqualIgnoringCase) {
    // Two names that differ only in case need a case-sensitive file system beneath the drive
    // folder.
    m_.Put("drives/C/Log/day.log", "lower");
    m_.Put("drives/C/Log/Day.log", "upper");
    // DAY.LOG matches neither name exactly, so byte order decides: "D" (0x44) sorts before "d"
    // (0x64), and Day.log with "upper" is opened.
    const struct {
        const char16_t* path;
        const char* content;
    } cases[] = {{u"C:\\Log\\day.log", "lower"},
                 {u"C:\\Log\\Day.log", "upper"},
                 {u"C:\\LOG\\day.log", "lower"},
                 {u"C:\\log\\DAY.LOG", "upper"}};
    for (const auto& c : cases) {
        std::unique_ptr<File> f;
        // kOpenAlways would create a file if the lookup missed, and the content check would then
        // find it empty.
        ASSERT_EQ(Open(c.path, kAccessWrite, kShareRead | kShareWrite, Disposition::kOpenAlways, f),
                  kErrorSuccess);
        EXPECT_EQ(ReadAll(*f), c.content);
    }
    std::unique_ptr<File> f;
    ASSERT_EQ(Open(u"C:\\LOG\\new.log", kAccessWrite, kShareRead, Disposition::kOpenAlways, f),
              kErrorSuccess);
    // The new file must land in the existing Log folder; a second folder named LOG would split the
    // contents between two spellings.
    EXPECT_TRUE(m_.Exists("drives/C/Log/new.log"));
    EXPECT_FALSE(m_.Exists("drives/C/LOG"));
}

TEST_F(HostFiles, ReadOnlyFilesAreNeitherWrittenNorDeleted) {
    m_.Put("drives/C/ro.txt", "kept");
    // Taking away the owner's write permission is what the host reports as the read-only
    // attribute.
    std::filesystem::permissions(m_.drive('C') + "/ro.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    FileInfo info;
    ASSERT_EQ(Files().GetInfo(u"C:\\ro.txt", info), kErrorSuccess);
    EXPECT_NE(info.attributes & kAttributeReadOnly, 0u);
    std::unique_ptr<File> f;
    // kCreateNew is left out because it refuses any existing file, read-only or not.
    for (Disposition d : {Disposition::kOpenExisting, Disposition::kOpenAlways,
                          Disposition::kCreateAlways, Disposition::kTruncateExisting}) {
        EXPECT_EQ(Open(u"C:\\ro.txt", kAccessWrite, kShareNone, d, f), kErrorAccessDenied);
    }
    EXPECT_EQ(Files().RemoveFile(u"C:\\ro.txt"), kErrorAccessDenied);
    // The truncating dispositions must be refused before they touch the content.
    EXPECT_EQ(m_.Get("drives/C/ro.txt"), "kept");
    EXPECT_EQ(Open(u"C:\\ro.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, f),
              kErrorSuccess);
    // This reader does not share deletion, so it has to be closed before the file can be removed.
    f.reset();
    std::filesystem::permissions(m_.drive('C') + "/ro.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(Files().RemoveFile(u"C:\\ro.txt"), kErrorSuccess);
}

TEST_F(HostFiles, SeekBeforeStartFailsAndBeyondEndReadsNothing) {
    m_.Put("drives/C/s.txt", "abc");
    std::unique_ptr<File> f;
    ASSERT_EQ(Open(u"C:\\s.txt", kAccessRead, kShareRead, Disposition::kOpenExisting, f),
              kErrorSuccess);
    EXPECT_EQ(f->Seek(-1, SeekOrigin::kBegin, nullptr), kErrorNegativeSeek);
    std::uint64_t at = 0;
    // A position past the end is valid; only one before the start is refused.
    EXPECT_EQ(f->Seek(10, SeekOrigin::kBegin, &at), kErrorSuccess);
    EXPECT_EQ(at, 10u);
    char buffer[4];
    // Starts at 9 to prove that Read itself sets the count to zero. Reading past the end is a
    // success with no bytes, not an error.
    std::uint32_t read = 9;
    EXPECT_EQ(f->Read(buffer, sizeof buffer, read), kErrorSuccess);
    EXPECT_EQ(read, 0u);
}

TEST_F(HostFiles, FoldersCreateListAndRemove) {
    FileSystem& fs = Files();
    EXPECT_EQ(fs.CreateFolder(u"C:\\Log"), kErrorSuccess);
    EXPECT_EQ(fs.CreateFolder(u"c:\\log"), kErrorAlreadyExists);
    // Only the last folder of a path is created; a missing parent is an error.
    EXPECT_EQ(fs.CreateFolder(u"C:\\none\\x"), kErrorPathNotFound);
    m_.Put("drives/C/Log/2024-05-01.log", "1");
    m_.Put("drives/C/Log/sub/x", "2");
    std::vector<FolderEntry> entries;
    ASSERT_EQ(fs.ListFolder(u"C:\\LOG\\*.*", entries), kErrorSuccess);
    // The map drops the listing order, which has its own test, and the mask keeps just the
    // directory bit so that other attributes cannot disturb the comparison. The pattern *.* must
    // also match "sub", which has no dot.
    std::map<std::u16string, std::uint32_t> byName;
    for (const FolderEntry& e : entries) {
        byName[e.name] = e.attributes & kAttributeDirectory;
    }
    EXPECT_EQ(byName, (std::map<std::u16string, std::uint32_t>{{u".", kAttributeDirectory},
                                                               {u"..", kAttributeDirectory},
                                                               {u"2024-05-01.log", 0},
                                                               {u"sub", kAttributeDirectory}}));
    ASSERT_EQ(fs.ListFolder(u"C:\\*", entries), kErrorSuccess);
    for (const FolderEntry& e : entries) {
        EXPECT_NE(e.name, u".");  // a drive's root lists no dot entries
    }
    // An existing folder without a match and a missing folder give different errors, so callers
    // can tell them apart.
    EXPECT_EQ(fs.ListFolder(u"C:\\Log\\*.txt", entries), kErrorFileNotFound);
    EXPECT_EQ(fs.ListFolder(u"C:\\none\\*.*", entries), kErrorPathNotFound);
    // The folder still holds x; it can be removed only after that file is gone.
    EXPECT_EQ(fs.RemoveFolder(u"C:\\Log\\sub"), kErrorDirNotEmpty);
    EXPECT_EQ(fs.RemoveFile(u"C:\\Log\\sub\\x"), kErrorSuccess);
    EXPECT_EQ(fs.RemoveFile(u"C:\\Log\\sub\\x"), kErrorFileNotFound);
    EXPECT_EQ(fs.RemoveFolder(u"C:\\Log\\sub"), kErrorSuccess);
    EXPECT_EQ(fs.RemoveFile(u"C:\\Log"), kErrorAccessDenied);
}

TEST_F(HostFiles, FoldersListInNtfsOrder) {
    // The names are planted out of order, so the expected sequence cannot come from the order of
    // creation.
    for (const char* name : {"b", "_x", "C", "A", "a1"}) {
        m_.Put(std::string("drives/C/Order/") + name, "");
    }
    std::vector<FolderEntry> entries;
    ASSERT_EQ(Files().ListFolder(u"C:\\Order\\*.*", entries), kErrorSuccess);
    std::vector<std::u16string> names;
    for (const FolderEntry& e : entries) {
        names.push_back(e.name);
    }
    // Names compare as if in upper case: a1 falls between A and b, and "_" (0x5F) sorts after "C"
    // (0x43). Comparing in lower case would put _x before A, as "a" is 0x61.
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"A", u"a1", u"b", u"C", u"_x"}));
}

TEST_F(HostFiles, RemovingALinkedFolderRemovesOnlyTheLink) {
    m_.Put("outside/keep.txt", "k");
    std::filesystem::create_directories(m_.drive('C') + "/Log");
    // The link leads out of the drive to a folder that is not empty. Following it would either
    // refuse the removal or destroy keep.txt.
    std::filesystem::create_directory_symlink(m_.root() + "/outside", m_.drive('C') + "/Log/link");
    EXPECT_EQ(Files().RemoveFolder(u"C:\\Log\\link"), kErrorSuccess);
    EXPECT_FALSE(m_.Exists("drives/C/Log/link"));
    EXPECT_EQ(m_.Get("outside/keep.txt"), "k");
}

TEST_F(HostFiles, InfoReportsAttributesSizeAndTime) {
    m_.Put("drives/C/i.txt", "12345");
    FileInfo info;
    ASSERT_EQ(Files().GetInfo(u"C:\\I.TXT", info), kErrorSuccess);
    EXPECT_EQ(info.attributes & kAttributeDirectory, 0u);
    EXPECT_EQ(info.size, 5u);
    // File times count 100 ns steps from 1601: the 11,644,473,600 seconds up to 1970 times
    // 10,000,000 give this bound.
    EXPECT_GT(info.lastWriteTime, 116444736000000000ull);  // after 1970
    ASSERT_EQ(Files().GetInfo(u"C:\\Windows", info), kErrorSuccess);
    EXPECT_NE(info.attributes & kAttributeDirectory, 0u);
    // A missing parent folder gives path not found, while a missing last name in an existing
    // folder gives file not found.
    EXPECT_EQ(Files().GetInfo(u"C:\\none\\x", info), kErrorPathNotFound);
    EXPECT_EQ(Files().GetInfo(u"C:\\none", info), kErrorFileNotFound);
}

}  // namespace
}  // namespace kyt::os::host
