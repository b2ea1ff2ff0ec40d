// Trust: only the installation's own programs running with administrator rights may work
// in a protected site. The real console installed beside the service is run with an
// LD_PRELOAD library that attacks the site before the console's own code: by an ordinary
// account it is refused and logged like any program, by root it passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/protection/protected_machine.h"

namespace kyt::protection::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Trust : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
        }
        // Everyone may reach the machine and change the site: only the filter refuses.
        chmod(machine_.machine().folder().c_str(), 0755);
        chmod(machine_.site().c_str(), 0777);
        for (const char* page : {"/index.html", "/about.html"}) {
            chmod((machine_.site() + page).c_str(), 0666);
        }
        const std::string console = machine_.Host(kInstallHost) + "/KytGuard.exe";
        fs::copy_file(KYT_CONSOLE_PROGRAM, console);
        chmod(console.c_str(), 0755);
        fs::create_directories(machine_.machine().folder() + "/tools");
        fs::copy_file(KYT_PRELOAD_ATTACK, Library());
        chmod(Library().c_str(), 0644);
        machine_.WriteConfig(ConfigDocument(SiteTask("WDXCN", "D:\\upload\\", "RWC")));
        ASSERT_TRUE(machine_.StartProtection()) << machine_.Traces();
        ASSERT_TRUE(machine_.WaitForRulesInForce()) << machine_.Traces();
    }

    std::string Library() const { return machine_.machine().folder() + "/tools/preload_attack.so"; }

    // The installed console with the library, as `account` ("" for root). The library
    // may meet a sanitizer's runtime, which wants to come first.
    ShellResult RunConsole(const std::string& account) const {
        const std::string as = account.empty() ? ""
                                               : "setpriv --reuid=" + account +
                                                     " --regid=" + account + " --clear-groups ";
        return machine_.Shell(as + "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                              Library() + " KYT_ATTACK_SITE=" + machine_.site() + " " +
                              machine_.Host(kInstallHost) + "/KytGuard.exe");
    }

    bool LogHas(const std::string& text) const {
        return machine_.TodaysLog().find(text) != std::string::npos;
    }

    ProtectedMachine machine_;
};

TEST_F(Trust, AnOrdinaryAccountRunningTheInstalledConsoleIsRefusedAndLogged) {
    const std::string refused =
        "append: Permission denied\ncreate: Permission denied\ndelete: Permission denied\n";
    const char* const kinds[] = {"\t修改\tD:\\index.html\\", "\t创建\tD:\\shell.php\\",
                                 "\t删除\tD:\\about.html\\"};
    // A record made while the service drains the queue is dropped: try again until all
    // three are in the log.
    bool logged = false;
    for (int attempt = 0; attempt < 5 && !logged; ++attempt) {
        const ShellResult run = RunConsole("65534");
        ASSERT_EQ(run.output, refused);
        for (int tenth = 0; tenth < 20 && !logged; ++tenth) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            logged = true;
            for (const char* kind : kinds) {
                logged = logged && LogHas(kind);
            }
        }
    }
    EXPECT_TRUE(logged) << machine_.TodaysLog();
    EXPECT_THAT(machine_.TodaysLog(), HasSubstr("\tKytGuard.exe("));
    EXPECT_THAT(machine_.TodaysLog(), HasSubstr("\tC:\\KytSoft\\Guard\\KytGuard.exe\t修改\t"));
    EXPECT_EQ(ReadAll(machine_.site() + "/index.html"), "<html>home</html>\n");
    EXPECT_TRUE(fs::exists(machine_.site() + "/about.html"));
    EXPECT_FALSE(fs::exists(machine_.site() + "/shell.php"));

    // The same program run by an administrator is the product's own.
    EXPECT_EQ(RunConsole("").output, "append: ok\ncreate: ok\ndelete: ok\n");
    EXPECT_EQ(ReadAll(machine_.site() + "/index.html"), "<html>home</html>\ndefaced\n");
}

}  // namespace
}  // namespace kyt::protection::testing
