/*
 * Runs profile reads and writes against real files of a temporary machine. A case puts raw bytes
 * below the machine's root, calls the profile area with Windows paths, then compares the host file
 * byte for byte or reads the value back. Text is UTF-16 at the interface and code page 936 in the
 * file, so both directions of the conversion are covered. The last case lets several threads write
 * to one file.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

class HostProfiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(m_.created(), kErrorSuccess); }
    TempMachine m_;
    const std::u16string file_ = u"C:\\Windows\\KytGuard.db";
};

TEST_F(HostProfiles, ReadsTheInstallationRecord) {
    // "apppath=C:\软件" in code page 936, as the installer writes it.
    m_.Put("drives/C/Windows/KytGuard.db",
           "[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\\xc8\xed\xbc\xfe\r\nSYSOK=1\r\n");
    ProfileFiles& p = Profiles();
    EXPECT_EQ(p.GetString(u"kyt", u"sysok", u"1", u"c:\\windows\\kytguard.DB"), u"1");
    EXPECT_EQ(p.GetString(u"KYT", u"apppath", u"", file_), u"C:\\软件");
    EXPECT_EQ(p.GetString(u"kyt", u"missing", u"dflt  ", file_), u"dflt");
    // A file that does not exist yields the default, just as a missing key does.
    EXPECT_EQ(p.GetString(u"kyt", u"SYSOK", u"1", u"C:\\Windows\\none.db"), u"1");
}

TEST_F(HostProfiles, WritesKeepTheRestByteForByte) {
    m_.Put("drives/C/Windows/KytGuard.db",
           "[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\\xc8\xed\xbc\xfe\r\nSYSOK=1\r\n");
    ProfileFiles& p = Profiles();
    ASSERT_TRUE(p.WriteString(u"kyt", u"SYSOK", u"0", file_));
    // Just the digit after SYSOK= differs; the 936 bytes of the path come through unchanged.
    EXPECT_EQ(m_.Get("drives/C/Windows/KytGuard.db"),
              "[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\\xc8\xed\xbc\xfe\r\nSYSOK=0\r\n");
    ASSERT_TRUE(p.WriteString(u"kyt", u"note", u"中文", file_));
    ASSERT_TRUE(p.WriteString(u"new", u"k", u"v", file_));
    // The new key goes to the end of its section, while an unknown section is appended after it.
    EXPECT_EQ(m_.Get("drives/C/Windows/KytGuard.db"),
              "[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\\xc8\xed\xbc\xfe\r\nSYSOK=0\r\n"
              "note=\xd6\xd0\xce\xc4\r\n[new]\r\nk=v\r\n");
    EXPECT_EQ(p.GetString(u"kyt", u"note", u"", file_), u"中文");
}

TEST_F(HostProfiles, MissingFileIsCreatedAndUnreachableOneFails) {
    ASSERT_TRUE(Profiles().WriteString(u"kyt", u"SYSOK", u"0", u"D:\\fresh.ini"));
    EXPECT_EQ(m_.Get("drives/D/fresh.ini"), "[kyt]\r\nSYSOK=0\r\n");
    m_.Put("drives/D/noeol.ini", "[a]\r\nx=1");
    ASSERT_TRUE(Profiles().WriteString(u"b", u"y", u"2", u"D:\\noeol.ini"));
    // The old last line had no line end, so one is added first; otherwise the header would join it
    // as "x=1[b]".
    EXPECT_EQ(m_.Get("drives/D/noeol.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    m_.Put("drives/D/noeol.ini", "[kyt]\r\nversion=3.0.0.0");
    ASSERT_TRUE(Profiles().WriteString(u"kyt", u"SYSOK", u"0", u"D:\\noeol.ini"));
    EXPECT_EQ(m_.Get("drives/D/noeol.ini"), "[kyt]\r\nversion=3.0.0.0\r\nSYSOK=0\r\n");
    // A missing file is created, but a missing folder is not.
    EXPECT_FALSE(Profiles().WriteString(u"kyt", u"SYSOK", u"0", u"D:\\no\\such.ini"));
    EXPECT_FALSE(Profiles().WriteString(u"kyt", u"SYSOK", u"0", u"Q:\\x.ini"));
}

// A key of its own for each write of each writer.
std::u16string KeyOf(int writer, int write) {
    return u"k" + std::u16string(1, static_cast<char16_t>(u'a' + writer)) +
           std::u16string(1, static_cast<char16_t>(u'A' + write));
}

TEST_F(HostProfiles, ConcurrentWritersLoseNoKey) {
    // The service and the console may update one file at the same moment.
    const int kWriters = 4, kKeys = 40;
    std::vector<std::thread> writers;
    // Sized before the threads start, so each thread changes just its own element and the vector
    // needs no lock.
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is captured by value because the loop changes w while earlier
        // threads are still running.
        writers.emplace_back([&, w] {
            for (int k = 0; k < kKeys; ++k) {
                bool ok = Profiles().WriteString(u"kyt", KeyOf(w, k), u"1", file_);
                failures[static_cast<std::size_t>(w)] += ok ? 0 : 1;
            }
        });
    }
    for (std::thread& t : writers) {
        // The joins must come before failures is read and before the captured locals go out of
        // scope.
        t.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            // The default differs from the written "1", so a lost key cannot pass for a stored
            // one.
            EXPECT_EQ(Profiles().GetString(u"kyt", KeyOf(w, k), u"missing", file_), u"1");
        }
    }
}

}  // namespace
}  // namespace kyt::os::host
