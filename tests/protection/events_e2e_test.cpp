// Where an interception goes besides the day's log, with real parts: the service and the
// host driver on a host machine, a real rsyslogd of the test's own receiving the service's
// syslog(3) messages (through a /dev/log private to the test, private_dev_log.h), jq
// reading the day's JSON file, kythost reading the machine's event log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/protection/private_dev_log.h"
#include "tests/protection/protected_machine.h"
#include "tests/protection/test_rsyslog.h"
#include "tools/kythost/tests/remove_tree.h"

namespace kyt::protection::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// As the driver records a file: with a closing "\".
constexpr char kPage[] = "D:\\新闻\\首页.html\\";

// The lines of `text` that hold `part`, each with its "\n".
std::string LinesWith(const std::string& text, const std::string& part) {
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) {
            lines += line + "\n";
        }
    }
    return lines;
}

// A folder of the test's own, removed last.
struct TempFolder {
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytlogXXXXXX";
        path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder() { kyt::testing::RemoveTree(path); }
    std::string path;
};

// PROGRAM ARGS... under `timeout`, its standard output; `status` its exit status.
std::string Output(std::vector<std::string> words, const std::string& folder, int& status) {
    words.insert(words.begin(), {"timeout", "-s", "KILL", "15"});
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const std::string out = folder + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return ReadAll(out);
}

// The document of `tasks`, with JsonLog as given (absent when empty).
std::string WithJsonLog(const std::string& tasks, const std::string& jsonLog) {
    std::string document = ConfigDocument(tasks);
    if (!jsonLog.empty()) {
        const std::size_t at = document.find("</Settings>");
        document.insert(at, "<JsonLog>" + jsonLog + "</JsonLog>");
    }
    return document;
}

// The site's task, with JsonLog as given (absent when empty).
std::string Config(const std::string& jsonLog) {
    return WithJsonLog(SiteTask("WDXCN", "D:\\upload\\", "RWC"), jsonLog);
}

class ProtectionEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: the driver's port takes only an administrator";
        }
        if (!devLog_.error().empty()) {
            const char* ci = std::getenv("CI");
            ASSERT_TRUE(ci == nullptr || std::string(ci) != "true" || devLog_.rootIsNoMount())
                << devLog_.error();
            GTEST_SKIP() << "no private /dev/log: " << devLog_.error();
        }
        ASSERT_TRUE(rsyslog_.Start()) << rsyslog_.error();
        std::filesystem::create_directories(machine_.site() + "/新闻");
        std::ofstream(machine_.site() + "/新闻/首页.html") << "<html>新闻</html>\n";
        PrepareSite();
        machine_.WriteConfig(FirstConfig());
        ASSERT_TRUE(machine_.StartProtection()) << machine_.Traces();
        ASSERT_TRUE(machine_.WaitForRulesInForce()) << machine_.Traces();
    }

    // What the site holds and config.db says before protection starts.
    virtual void PrepareSite() {}
    virtual std::string FirstConfig() const { return Config("1"); }

    // Refused, and the day's log has `text`; the writer stays until its line is written,
    // so its account is named. A refusal made while the service drains the queue is
    // dropped by the driver, so one the log still lacks is made again.
    bool RefusedAndLogged(const std::string& line, const std::string& text) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ShellResult result = machine_.Shell(line + " || { sleep 2; exit 1; }");
            EXPECT_THAT(result.output, HasSubstr("Permission denied")) << line;
            for (int i = 0; i < 20; ++i) {
                if (machine_.TodaysLog().find(text) != std::string::npos) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    }
    // Waits until `read()` holds `text`, five seconds at most; returns what it read last.
    template <class Read>
    std::string WaitFor(Read read, const std::string& text) const {
        std::string seen;
        for (int i = 0; i < 50; ++i) {
            seen = read();
            if (seen.find(text) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return seen;
    }
    std::string EventLog() const { return machine_.Kythost({"eventlog"}).out; }

    // Declared in the order they are needed: the private /dev/log before anything starts.
    TempFolder folder_;
    PrivateDevLog devLog_{folder_.path, folder_.path + "/log.sock"};
    TestRsyslog rsyslog_{folder_.path};
    ProtectedMachine machine_;
};

TEST_F(ProtectionEvents, ARefusalReachesTheLogTheJsonFileTheEventLogAndTheSystemLog) {
    const std::string page = machine_.site() + "/新闻/首页.html";
    ASSERT_TRUE(RefusedAndLogged("echo defaced > " + page, "\t拦截\troot\tbash("));
    ASSERT_THAT(machine_.TodaysLog(), HasSubstr(std::string("\t修改\t") + kPage));

    // The JSON file: every line an object jq reads, the refusal among them.
    int status = -1;
    const std::string json = machine_.TodaysLogPath(".jsonl");
    const std::string objects =
        Output({"jq", "-c", "select(.path == \"D:\\\\新闻\\\\首页.html\\\\\")", json}, folder_.path,
               status);
    ASSERT_EQ(status, 0) << ReadAll(json);
    EXPECT_THAT(objects, HasSubstr("\"event\":1001,\"verdict\":\"拦截\",\"pid\":")) << objects;
    EXPECT_THAT(objects, HasSubstr("\"process\":\"bash\""));
    EXPECT_THAT(objects,
                HasSubstr("\"operation\":\"修改\",\"path\":\"D:\\\\新闻\\\\首页.html\\\\\","
                          "\"account\":\"root\"}"));
    const std::string lines = Output({"jq", "-e", "-r", ".time", json}, folder_.path, status);
    const std::string day = ReadAll(json);
    EXPECT_EQ(status, 0) << day;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
              std::count(day.begin(), day.end(), '\n'));
    // The time carries the machine's zone, as date(1) gives it.
    const std::string zone = Output({"date", "+%:z"}, folder_.path, status);
    EXPECT_THAT(lines, HasSubstr(zone.substr(0, zone.find('\n')) + "\n")) << lines;

    // The machine's event log: 1000 at the start, then the refusal with its strings.
    const std::string events = WaitFor([this] { return EventLog(); }, "KytGuard  1001");
    EXPECT_THAT(events, HasSubstr("Information  KytGuard  1000\tversion=3.0.0.0\n"));
    EXPECT_THAT(events, HasSubstr(std::string("Warning      KytGuard  1001\tverdict=拦截\tpid=")));
    EXPECT_THAT(events,
                HasSubstr(std::string("\toperation=修改\tpath=") + kPage + "\taccount=root\n"));

    // The system log, through the real /dev/log path: the authorisation facility, and
    // the fields as rsyslog's JSON parser takes them from the message.
    const std::string raw = WaitFor([this] { return rsyslog_.Raw(); }, "authpriv.warning KytGuard");
    EXPECT_THAT(raw, HasSubstr("authpriv.info KytGuard  @cee: {\"event\":1000,"
                               "\"version\":\"3.0.0.0\"}"));
    EXPECT_THAT(raw, HasSubstr("authpriv.warning KytGuard  @cee: {\"event\":1001,"));
    const std::string fields =
        WaitFor([this] { return rsyslog_.Fields(); }, std::string(" ") + kPage + " root");
    EXPECT_THAT(fields, HasSubstr(std::string("1001 拦截 ")));
    EXPECT_THAT(fields, HasSubstr(std::string(" ") + kPage + " root\n")) << fields;

    // JsonLog switched off: the next refusal reaches the log and the events, not the file.
    const std::size_t before = machine_.TraceLines();
    const std::string jsonBefore = ReadAll(json);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new modification second
    machine_.WriteConfig(Config(""));
    ASSERT_TRUE(machine_.WaitForTrace("总开关=", 5, before)) << machine_.Traces();
    ASSERT_TRUE(
        RefusedAndLogged("rm " + machine_.site() + "/about.html", "\t删除\tD:\\about.html"));
    EXPECT_THAT(WaitFor([this] { return EventLog(); }, "operation=删除"),
                HasSubstr("operation=删除\tpath=D:\\about.html\\\t"));
    EXPECT_THAT(WaitFor([this] { return rsyslog_.Raw(); }, "删除"),
                HasSubstr("\"operation\":\"删除\""));
    EXPECT_EQ(ReadAll(json), jsonBefore);

    // The stop: 1003 in both logs.
    ASSERT_EQ(machine_.Kythost({"sc", "stop", "KytGdSvc"}).status, 0);
    EXPECT_THAT(WaitFor([this] { return EventLog(); }, "KytGuard  1003"),
                HasSubstr("Warning      KytGuard  1003\treason=服务停止\n"));
    EXPECT_THAT(WaitFor([this] { return rsyslog_.Fields(); }, "1003"), HasSubstr("1003 "));
    EXPECT_THAT(machine_.TodaysLog(), Not(HasSubstr("\\Device\\")));
}

// Two tasks over the site: D:\ enforcing, but for its exception D:\trial\ where every
// operation is allowed, and D:\ again in audit mode, which covers D:\trial\ too. What an
// ordinary account does to the site: in D:\trial\ only the audit task would refuse it,
// so it goes on and is recorded "未拦截"; elsewhere the enforcing task refuses it.
class AuditEvents : public ProtectionEvents {
  protected:
    static constexpr char kNobody[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

    void PrepareSite() override {
        // The ordinary account reaches the site and may write these files as far as the
        // file modes go: the refusals are the filter's.
        chmod(machine_.machine().folder().c_str(), 0711);
        const std::string trial = machine_.site() + "/trial";
        std::filesystem::create_directories(trial);
        std::ofstream(trial + "/page.html") << "<html>trial</html>\n";
        std::ofstream(trial + "/run.sh") << "#!/bin/sh\necho ran in audit\n";
        chmod(trial.c_str(), 0777);
        chmod((trial + "/page.html").c_str(), 0666);
        chmod((trial + "/run.sh").c_str(), 0755);
        chmod((machine_.site() + "/index.html").c_str(), 0666);
    }
    std::string FirstConfig() const override {
        std::string audit = SiteTask("WDXCN", "", "");
        audit.insert(audit.find("<NoRead>"), "<Audit>1</Audit>");
        return WithJsonLog(SiteTask("WDXCN", "D:\\trial\\", "RWDXCN") + audit, "1");
    }

    // Run as the ordinary account, it succeeds, and the day's log gets `text`; the
    // process stays until its line is written, so its account is named. A record made
    // while the service drains the queue is dropped by the driver, so it is run again.
    bool PassedAndLogged(const std::string& line, const std::string& text) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ShellResult result =
                machine_.Shell(kNobody + std::string("sh -c \"") + line + "; sleep 2\"");
            EXPECT_EQ(result.status, 0) << line << ": " << result.output;
            for (int i = 0; i < 20; ++i) {
                if (machine_.TodaysLog().find(text) != std::string::npos) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    }
};

TEST_F(AuditEvents, AnAuditedWriteGoesThroughAndIsRecordedEverywhereWhileTheEnforcingTaskRefuses) {
    const std::string trial = machine_.site() + "/trial";
    ASSERT_TRUE(PassedAndLogged("echo tried >> " + trial + "/page.html", "\t未拦截\tnobody\tsh("));
    EXPECT_THAT(ReadAll(trial + "/page.html"), HasSubstr("<html>trial</html>\ntried\n"));
    EXPECT_THAT(machine_.TodaysLog(), HasSubstr("\t修改\tD:\\trial\\page.html\\"));

    // Beside it the enforcing task refuses, the ordinary account as anyone, and the
    // refusal wins over the audit task that covers the page too.
    ASSERT_TRUE(RefusedAndLogged(kNobody + std::string("sh -c \"echo defaced > ") +
                                     machine_.site() + "/index.html || { sleep 2; exit 1; }\"",
                                 "\t拦截\tnobody\tsh("));
    EXPECT_EQ(ReadAll(machine_.site() + "/index.html"), "<html>home</html>\n");
    const std::string home = LinesWith(machine_.TodaysLog(), "\t修改\tD:\\index.html\\");
    EXPECT_THAT(home, HasSubstr("\t拦截\tnobody\tsh("));
    EXPECT_THAT(home, Not(HasSubstr("\t未拦截\t")));

    // An audited program runs; its launch is recorded as not refused.
    const ShellResult ran = machine_.Shell(kNobody + trial + "/run.sh");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_THAT(ran.output, HasSubstr("ran in audit"));
    const std::string launch = "\t执行\tD:\\trial\\run.sh";
    const std::string launches =
        LinesWith(WaitFor([this] { return machine_.TodaysLog(); }, launch), launch);
    EXPECT_THAT(launches, HasSubstr("\t未拦截\t"));
    EXPECT_THAT(launches, Not(HasSubstr("\t拦截\t")));

    // The JSON file: event 1002 with the verdict word, read by jq.
    int status = -1;
    const std::string json = machine_.TodaysLogPath(".jsonl");
    const std::string recorded =
        Output({"jq", "-c", "select(.verdict == \"未拦截\" and .operation == \"修改\")", json},
               folder_.path, status);
    ASSERT_EQ(status, 0) << ReadAll(json);
    EXPECT_THAT(recorded, HasSubstr("\"event\":1002,\"verdict\":\"未拦截\",\"pid\":"));
    EXPECT_THAT(recorded,
                HasSubstr("\"path\":\"D:\\\\trial\\\\page.html\\\\\",\"account\":\"nobody\"}"));
    const std::string refused =
        Output({"jq", "-c", "select(.verdict == \"拦截\")", json}, folder_.path, status);
    EXPECT_THAT(refused, HasSubstr("\"event\":1001,"));
    EXPECT_THAT(refused, HasSubstr("\"path\":\"D:\\\\index.html\\\\\""));

    // The machine's event log and the system log: 1002 as information.
    EXPECT_THAT(WaitFor([this] { return EventLog(); }, "KytGuard  1002"),
                HasSubstr("Information  KytGuard  1002\tverdict=未拦截\tpid="));
    EXPECT_THAT(WaitFor([this] { return rsyslog_.Raw(); },
                        "authpriv.info KytGuard  @cee: {\"event\":1002,"),
                HasSubstr("authpriv.info KytGuard  @cee: {\"event\":1002,"));
    EXPECT_THAT(WaitFor([this] { return rsyslog_.Fields(); }, "1002 未拦截 "),
                HasSubstr("D:\\trial\\page.html\\ nobody\n"));
}

}  // namespace
}  // namespace kyt::protection::testing
