// End to end: the real KytGuard64.sys run by the host service manager as the "KytGuard"
// kernel-driver service on a machine in a temporary folder, rules sent through the real
// port, ordinary Linux processes (sh, coreutils) acting on the FUSE-filtered drives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "driver/host/tests/filter_machine.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

namespace fs = std::filesystem;
using namespace kyt::hostdrv::testing;

// The fixture adds nothing to FilterMachine. The tests put their own rules in place with
// ProtectSite or Send, act through RunShell as ordinary processes would, and then compare three
// things: the shell's exit code and text, the files on the drive, and the queued records.
class HostFilterE2E : public FilterMachine {};

// The cases run one after another on the same site without a reset, so a command that got through
// would also disturb the cases after it. The checks below the loop cover what all of them together
// left behind.
TEST_F(HostFilterE2E, ForbiddenOperationsAreRefusedAndTheFileStays) {
    ProtectSite();
    struct Case {
        const char* command;
        const char* shows;  // part of the shell's message
    } cases[] = {
        {"echo x > index.html", "Permission denied"},
        // dash reports any failed write as "I/O error"; bash names the errno.
        {"bash -c 'echo x >> index.html'", "write error: Permission denied"},
        {"truncate -s 0 index.html", "Permission denied"},
        {"touch -d 2001-01-01 index.html", "Permission denied"},
        {"chmod 600 index.html", "Permission denied"},
        {"rm -f index.html", "Permission denied"},
        {"mv index.html moved.html", "Permission denied"},
        {"mv ../other/tool.sh here.sh", "Permission denied"},
        {"touch new.html", "Permission denied"},
        {"mkdir newdir", "Permission denied"},
        {"ln -s index.html link.html", "Permission denied"},
        {"./upload/run.sh", "Permission denied"},
        {"rm -f upload/run.sh", "Permission denied"},
    };
    // Mode and time are kept from before the loop, because a chmod or touch could report a failure
    // and still have taken effect.
    struct stat before;
    ASSERT_EQ(stat(D("www/index.html").c_str(), &before), 0);
    for (const Case& c : cases) {
        ShellRun run = RunShell(c.command, D("www"));
        EXPECT_NE(run.exitCode, 0) << c.command << ": " << run.output;
        EXPECT_NE(run.output.find(c.shows), std::string::npos) << c.command << ": " << run.output;
        // "ran" is what upload/run.sh prints, so its absence shows that the script was stopped
        // before its first line and not merely reported as failed.
        EXPECT_EQ(run.output.find("ran"), std::string::npos) << c.command;
    }
    struct stat after;
    ASSERT_EQ(stat(D("www/index.html").c_str(), &after), 0);
    EXPECT_EQ(Read(D("www/index.html")), "home\n");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    for (const char* gone :
         {"www/moved.html", "www/here.sh", "www/new.html", "www/newdir", "www/link.html"}) {
        // symlink_status looks at the name itself, so a link.html would count as made even if its
        // target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(D(gone)))) << gone;
    }
    // A refused mv or rm must also leave its source where it was.
    EXPECT_TRUE(fs::exists(D("other/tool.sh")));
    EXPECT_TRUE(fs::exists(D("www/upload/run.sh")));
}

TEST_F(HostFilterE2E, RefusalsAreQueuedAsRecords) {
    ProtectSite();
    RunShell("echo x > index.html", D("www"));
    RunShell("./upload/run.sh", D("www"));
    // Taking the records empties the queue, so they are read once and both searches use the same
    // text.
    const std::string records = Records();
    // The path of the write record has a "\" before "{#}" and that of the execute record has none,
    // so the two cannot share one pattern.
    const std::string write = host::Utf16ToAnsi(u"|修改|") + kSite + "index.html\\{#}";
    const std::string exec = host::Utf16ToAnsi(u"|执行|") + kSite + "upload\\run.sh{#}";
    EXPECT_NE(records.find(write), std::string::npos) << records;
    EXPECT_NE(records.find(exec), std::string::npos) << records;
    // Verdict, the shell's id and name, and its image path outside every drive.
    EXPECT_EQ(records.rfind(host::Utf16ToAnsi(u"拦截|"), 0), 0u) << records;
    EXPECT_NE(records.find("|sh|\\??\\unix\\"), std::string::npos) << records;
    EXPECT_EQ(Records(), "");  // drained
}

TEST_F(HostFilterE2E, AllowedOperationsKeepOwnersModesAndTimes) {
    ProtectSite();
    ShellRun run = RunShell(
        "umask 027 && echo up > upload/mine.txt && echo more >> upload/mine.txt && "
        "mkdir upload/dir && touch -d '2001-02-03 04:05:06' upload/mine.txt && cat index.html",
        D("www"), kNobody);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "home\n");
    EXPECT_EQ(Read(D("www/upload/mine.txt")), "up\nmore\n");
    struct stat file;
    ASSERT_EQ(stat(D("www/upload/mine.txt").c_str(), &file), 0);
    // The file was made by a process of nobody, so nobody must own it, whatever account the driver
    // runs under.
    EXPECT_EQ(file.st_uid, static_cast<uid_t>(kNobody));
    EXPECT_EQ(file.st_gid, static_cast<gid_t>(kNobody));
    // The shell asks for 0666 and umask 027 takes bits away, which leaves 0640. For the folder
    // below, 0777 becomes 0750 in the same way.
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    // tm counts years from 1900 and months from 0, so 101 and 1 mean February 2001. An isdst of -1
    // lets mktime work out summer time itself, in the local zone that touch -d also uses.
    std::tm set{};
    set.tm_year = 101;
    set.tm_mon = 1;
    set.tm_mday = 3;
    set.tm_hour = 4;
    set.tm_min = 5;
    set.tm_sec = 6;
    set.tm_isdst = -1;
    EXPECT_EQ(file.st_mtim.tv_sec, std::mktime(&set));
    struct stat dir;
    ASSERT_EQ(stat(D("www/upload/dir").c_str(), &dir), 0);
    EXPECT_EQ(dir.st_uid, static_cast<uid_t>(kNobody));
    EXPECT_EQ(dir.st_mode & 07777, 0750u);
    // Outside the rules everything passes, programs run; the caller's own rights still
    // apply: nobody cannot write root's file.
    EXPECT_EQ(RunShell("./tool.sh && mv tool.sh t.sh && rm t.sh", D("other")).output, "tool\n");
    ShellRun foreign = RunShell("echo x > ../www/upload/run.sh", D("other"), kNobody);
    EXPECT_NE(foreign.exitCode, 0);
    EXPECT_NE(foreign.output.find("Permission denied"), std::string::npos);
    // The file system's refusal reads just like the filter's in the shell, so only the empty queue
    // tells the two apart.
    EXPECT_EQ(Records(), "");  // nothing the filter refused
}

TEST_F(HostFilterE2E, ProtectionOffLetsEverythingThrough) {
    RuleSpec site;
    site.path = kSite;
    site.denyModify = site.denyExecute = true;
    // The false switches protection off while the rule with both denials is still sent, so the
    // commands pass because of the switch and not for want of a rule.
    Send(RuleSetMessage({site}, false));
    ShellRun run = RunShell("echo new > index.html && ./upload/run.sh", D("www"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "ran\n");
    EXPECT_EQ(Read(D("www/index.html")), "new\n");
}

TEST_F(HostFilterE2E, InstancesArePublishedAndStopUnmounts) {
    std::optional<FilterRecord> record = ReadFilterRecord(FilterRecordPath(root_, "KytGuard"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "KytGuard");
    EXPECT_EQ(record->altitude, "370021");
    ASSERT_EQ(record->instances.size(), 2u);
    EXPECT_EQ(record->instances[1].volume, "D:");
    EXPECT_EQ(record->instances[1].instanceName, "Test Instance");
    // The record is only a file; this compares it with the live mount table.
    EXPECT_TRUE(IsInstanceMounted(ReadMountInfo(), record->instances[1]));

    // kythost fltmc shows the filter and its instances as Windows' fltmc does.
    const std::string kythost = std::string(KYTHOST_PROGRAM) + " --root " + root_ + " fltmc";
    ShellRun filters = RunShell(kythost, root_);
    EXPECT_NE(filters.output.find("Filter Name                     Num Instances    Altitude"),
              std::string::npos)
        << filters.output;
    EXPECT_NE(filters.output.find("KytGuard                               2       370021"),
              std::string::npos)
        << filters.output;
    ShellRun instances = RunShell(kythost + " instances", root_);
    EXPECT_NE(instances.output.find("KytGuard              D:        "), std::string::npos)
        << instances.output;
    EXPECT_NE(instances.output.find("370021        Test Instance"), std::string::npos)
        << instances.output;

    ProtectSite();
    os::Ports().Close(port_);
    // The port is closed before the stop, and the member is reset so that the fixture does not
    // keep a closed handle.
    port_ = os::kNoPort;
    // A file held open through the filter does not keep it from unloading.
    const int busy = open(D("www/index.html").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(busy, 0);
    hostscm::ServiceStatus status;
    // The stop answers with the final state already in status, so nothing has to be polled here,
    // unlike after a kill.
    ASSERT_EQ(hostscm::ControlService(driver_, hostscm::kControlStop, status), hostscm::kOk);
    EXPECT_EQ(status.currentState, hostscm::kStopped);
    // Closed only once the stop has returned, so the file was open during the whole unload.
    close(busy);
    EXPECT_FALSE(AnyMachineMount(root_));
    EXPECT_FALSE(fs::exists(FilterRecordPath(root_, "KytGuard")));
    EXPECT_EQ(RunShell(kythost + " instances", root_).output.find("KytGuard "), std::string::npos);
    // The files beneath are plainly reachable again.
    EXPECT_EQ(RunShell("echo free > index.html && cat index.html", D("www")).output, "free\n");
}

TEST_F(HostFilterE2E, KilledDriverLeavesTheDrivesReachable) {
    ProtectSite();
    const pid_t pid = DriverPid();
    ASSERT_GT(pid, 0);
    // SIGKILL cannot be caught, so the driver gets no chance to unmount. The drives must be freed
    // by something outside its process.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    hostscm::ServiceStatus status{};
    // Nobody asked the service to stop, so its state changes some time after the kill and has to
    // be polled.
    EXPECT_TRUE(WaitFor([&] {
        return hostscm::QueryServiceStatus(driver_, status) == hostscm::kOk &&
               status.currentState == hostscm::kStopped;
    }));
    EXPECT_FALSE(AnyMachineMount(root_));
    ShellRun run = RunShell("cat index.html && ls upload", D("www"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "home\nrun.sh\n");
    // A FUSE mount left behind by a dead server answers "Transport endpoint is not connected";
    // this looks for that text.
    EXPECT_EQ(run.output.find("not connected"), std::string::npos);
}

}  // namespace
}  // namespace kyt::hostdrv
