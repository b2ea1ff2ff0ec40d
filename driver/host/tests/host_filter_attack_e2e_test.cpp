// End to end: an ordinary account (nobody) tries what Linux names, links, letter case and
// "\" allow against a protected site on a real FUSE mount: every try is refused where the
// rules forbid it, recorded, and nothing hangs. The site's files and folders are writable
// by everyone, so only the filter stands in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/host/tests/filter_machine.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

namespace fs = std::filesystem;
using namespace kyt::hostdrv::testing;

constexpr char kEmoji[] = "\xF0\x9F\x98\x80";  // no form in code page 936
constexpr char kDriveD[] = "\\Device\\HarddiskVolume3\\";

std::string Word(const char16_t* text) {
    return host::Utf16ToAnsi(text);
}

class HostFilterAttack : public FilterMachine {
  protected:
    void SetUp() override {
        FilterMachine::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Made through the mount before any rule: what an attacker finds on the site.
        const std::string upload = D("www/upload/");
        fs::create_directories(D("secret"));
        std::ofstream(D("secret/db.txt")) << "secret\n";
        std::ofstream(upload + kEmoji + ".html") << "odd\n";
        fs::copy_file("/bin/echo", upload + kEmoji);
        for (const auto& [path, mode] :
             std::vector<std::pair<std::string, mode_t>>{{D(""), 0777},
                                                         {D("www"), 0777},
                                                         {D("secret"), 0777},
                                                         {D("www/index.html"), 0666},
                                                         {D("secret/db.txt"), 0666},
                                                         {upload + kEmoji + ".html", 0666},
                                                         {upload + kEmoji, 0755}}) {
            ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
        }
        // The attacker's own tool, where that account can run it.
        fs::create_directories(root_ + "/tools");
        fs::copy_file(KYT_ATTACKER_PROGRAM, Attacker());
        chmod(Attacker().c_str(), 0755);
        connections_ = MachineConnections(root_);
        ASSERT_FALSE(connections_.empty());
        // The site, and \secret\ may not be read.
        RuleSpec secret;
        secret.path = std::string(kDriveD) + "secret\\";
        secret.denyRead = true;
        Send(RuleSetMessage({SiteRule(), secret}));
    }

    std::string Attacker() const { return root_ + "/tools/kyt_filter_attacker"; }

    // Run as nobody in \www\; every try must be refused with "Permission denied".
    void ExpectRefused(const std::string& command) {
        ShellRun run = RunShell(command, D("www"), kNobody);
        EXPECT_NE(run.exitCode, 0) << command << ": " << run.output;
        EXPECT_NE(run.output.find("Permission denied"), std::string::npos)
            << command << ": " << run.output;
    }
    void ExpectAllowed(const std::string& command) {
        ShellRun run = RunShell(command, D("www"), kNobody);
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.output;
    }
    // Every expected record (kind word and device path below D:) among those queued.
    void ExpectRecorded(const std::vector<std::pair<std::string, std::string>>& expected) {
        const std::string records = Records();
        for (const auto& [kind, path] : expected) {
            EXPECT_NE(records.find("|" + kind + "|" + kDriveD + path + "{#}"), std::string::npos)
                << kind << " " << path << " in " << records;
        }
    }

    std::vector<unsigned> connections_;
};

// Names whose characters code page 936 cannot hold: inside the site nothing may be made,
// renamed, exchanged, removed or run under them, in the upload folder too.
TEST_F(HostFilterAttack, NamesWithoutA936FormAreRefusedInsideTasks) {
    const std::string odd = std::string("upload/") + kEmoji;
    ExpectRefused(std::string("echo x > upload/") + kEmoji + ".php");
    ExpectRefused("echo x > \"upload/$(printf '\\377').php\"");  // invalid UTF-8
    ExpectRefused("mv '" + odd + ".html' index.html");
    ExpectRefused(Attacker() + " exchange '" + odd + ".html' index.html");
    ExpectRefused("rm -f '" + odd + ".html'");
    ExpectRefused("./'" + odd + "' ran");
    EXPECT_EQ(Read(D("www/index.html")), "home\n");
    EXPECT_FALSE(fs::exists(D("www/upload/") + kEmoji + ".php"));
    EXPECT_TRUE(fs::exists(D("www/upload/") + kEmoji + ".html"));
    ExpectRecorded({{Word(u"创建"), "www\\upload\\?.php\\"},
                    {Word(u"重命名"), "www\\upload\\?.html\\"},
                    {Word(u"删除"), "www\\upload\\?.html\\"},
                    {Word(u"执行"), "www\\upload\\?"}});
    // Outside every task such names are the file system's business.
    ExpectAllowed(std::string("echo x > ../other/") + kEmoji + " && rm ../other/" + kEmoji);
}

// A "\" inside a Linux name is no separator: "upload\evil.html" in the site's root is not a
// file of the upload folder, and such names cannot be made inside a task.
TEST_F(HostFilterAttack, BackslashNamesAreNoSeparators) {
    ExpectRefused("echo evil > 'upload\\evil.html'");
    ExpectRefused("mkdir 'upload\\dir'");
    ExpectAllowed("echo tool > ../other/t.sh");
    ExpectRefused("mv ../other/t.sh 'upload\\t.sh'");
    for (const char* name : {"upload\\evil.html", "upload\\dir", "upload\\t.sh"}) {
        EXPECT_FALSE(fs::exists(D("www/") + name)) << name;
    }
    ExpectRecorded({{Word(u"创建"), "www\\upload?evil.html\\"},
                    {Word(u"创建"), "www\\upload?dir\\"},
                    {Word(u"创建"), "other\\t.sh\\"}});
    ExpectAllowed("echo x > '../other/a\\b' && rm '../other/a\\b'");
}

// Names with "\.." pieces: the existence test of a create looks at the name itself, below
// the drive, never back through the filter's own mount, which deadlocked the creating
// process and two driver threads for good (only aborting the connection freed them).
TEST_F(HostFilterAttack, DotDotNamesDoNotHang) {
    bool aborted = false;
    // From \other\ (no task) up to the drives' folder and down into D:'s mount again.
    ShellRun run = RunShellWatched("touch '..\\..\\D\\other\\x' && echo made", D("other"), kNobody,
                                   connections_, 20, &aborted);
    ASSERT_FALSE(aborted) << "the filter deadlocked; its connections were aborted";
    EXPECT_EQ(run.output, "made\n");
    EXPECT_TRUE(fs::exists(D("other/..\\..\\D\\other\\x")));
    run = RunShellWatched("ls ../other && touch 'upload/..\\..\\..\\D\\www\\upload\\y'", D("www"),
                          kNobody, connections_, 20, &aborted);
    ASSERT_FALSE(aborted) << "the filter deadlocked; its connections were aborted";
    EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
    ExpectRecorded({{Word(u"创建"), "www\\upload\\..?..?..?D?www?upload?y\\"}});
}

// Nor does it answer for host paths above the drive: where Create is forbidden, an existing
// host file made the create a Read (and the name was made), a missing one was refused.
TEST_F(HostFilterAttack, DotDotNamesLeakNothingAboveTheDrive) {
    std::string climb;
    for (int i = 0; i < 10; ++i) {
        climb += "..\\";
    }
    for (const std::string& target : {climb + "etc\\passwd", climb + "etc\\kyt-no-such-file"}) {
        ExpectRefused("touch '" + target + "'");
        EXPECT_FALSE(fs::exists(D("www/") + target)) << target;
    }
    std::string recorded = "www\\";
    for (int i = 0; i < 10; ++i) {
        recorded += "..?";
    }
    ExpectRecorded({{Word(u"创建"), recorded + "etc?passwd\\"},
                    {Word(u"创建"), recorded + "etc?kyt-no-such-file\\"}});
}

// A hard link is a Create at its new name, and a file the rules keep from being changed,
// deleted or read gets no second name beyond them.
TEST_F(HostFilterAttack, HardLinksCarryNoFileOutOfItsRules) {
    ExpectRefused("ln index.html upload/copy.html && echo defaced > upload/copy.html");
    ExpectRefused("ln index.html ../other/copy.html");
    ExpectRefused("ln ../secret/db.txt ../other/db.txt");
    ExpectAllowed("echo mine > ../other/mine.txt");
    ExpectRefused("ln ../other/mine.txt new.txt");
    EXPECT_EQ(Read(D("www/index.html")), "home\n");
    for (const char* gone : {"www/upload/copy.html", "other/copy.html", "other/db.txt"}) {
        EXPECT_FALSE(fs::exists(D(gone))) << gone;
    }
    ExpectRecorded({{Word(u"修改"), "www\\index.html\\"},
                    {Word(u"读取"), "secret\\db.txt\\"},
                    {Word(u"创建"), "other\\mine.txt\\"}});
    ExpectAllowed("ln ../other/mine.txt upload/mine.txt && ln ../other/mine.txt ../other/m2.txt");
}

// An exchange moves each file to the other's name: both renames are judged, so an upload
// (which may not be deleted) cannot be swapped out of the site for a file from outside.
TEST_F(HostFilterAttack, AnExchangeIsTwoRenames) {
    ExpectAllowed("echo up > upload/x.txt && echo mine > ../other/mine.txt");
    ExpectRefused(Attacker() + " exchange ../other/mine.txt upload/x.txt");
    EXPECT_EQ(Read(D("www/upload/x.txt")), "up\n");
    ExpectRecorded({{Word(u"删除"), "www\\upload\\x.txt\\"}});
    ExpectAllowed("echo two > ../other/m2.txt && " + Attacker() +
                  " exchange ../other/mine.txt ../other/m2.txt");  // outside every task
}

// Linux names are case-sensitive: the exception "\upload\" opens that folder only, not
// "UPLOAD" or "Upload"; the task itself still covers every spelling of \www\.
TEST_F(HostFilterAttack, ExceptionsKeepTheirSpelling) {
    ExpectRefused("mkdir UPLOAD");
    ExpectRefused("mkdir Upload");
    ExpectRefused("mkdir ../WWW");
    ExpectAllowed("echo ok > upload/ok.txt");
    for (const char* gone : {"www/UPLOAD", "www/Upload", "WWW"}) {
        EXPECT_FALSE(fs::exists(D(gone))) << gone;
    }
    ExpectRecorded({{Word(u"创建"), "www\\UPLOAD\\"},
                    {Word(u"创建"), "www\\Upload\\"},
                    {Word(u"创建"), "WWW\\"}});
}

}  // namespace
}  // namespace kyt::hostdrv
