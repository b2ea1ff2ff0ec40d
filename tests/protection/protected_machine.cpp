#include "tests/protection/protected_machine.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "common/config/stored_form.h"

namespace kyt::protection::testing {
namespace {

// With the set "WD", the letter W gives "1" and X gives "0". The letters are case-sensitive.
std::string Flag(const std::string& set, char letter) {
    return set.find(letter) != std::string::npos ? "1" : "0";
}

// The value goes in as it is, without escaping, so it must not contain markup characters.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

std::string FromGbk(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // Where the C library has no GBK table the raw bytes are returned, and ASCII parts can still
    // be matched.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return bytes;
    }
    // A two-byte GBK character takes at most three bytes in UTF-8, so twice the input is enough:
    // 100 bytes need at most 150 and get 216.
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    // iconv moves all four values forward as it converts, so after an error the loop resumes at
    // the bad byte. Each error uses up one input byte, which guarantees an end.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
        *to++ = '?';  // an undecodable byte stays visible
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Reads until nothing more comes instead of asking for the size, because files under /proc report
// a size of 0.
std::string ReadWhole(const std::filesystem::path& path) {
    std::string text;
    std::ifstream in(path, std::ios::binary);
    char chunk[4096];
    // The last, shorter chunk makes read fail but leaves a count above 0, so it is still appended.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

// Creates missing parent folders and replaces an existing file.
void PutFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// Makes one task for drive D:. The deny letters R, W, D, X, C and N stand for read, write, delete,
// execute, create and rename, and allow uses the same letters for the exception path.
std::string SiteTask(const std::string& deny, const std::string& exceptionPath,
                     const std::string& allow) {
    std::string task = Element("File", "0") + Element("Enabled", "1") +
                       Element("NoRead", Flag(deny, 'R')) + Element("NoWrite", Flag(deny, 'W')) +
                       Element("NoDelete", Flag(deny, 'D')) + Element("NoExe", Flag(deny, 'X')) +
                       Element("NoCreate", Flag(deny, 'C')) + Element("NoRaname", Flag(deny, 'N')) +
                       Element("MainPath", "D:\\");
    // Without an exception path the allow letters have no effect.
    if (!exceptionPath.empty()) {
        task += Element("SubPath", exceptionPath) + Element("SubYesRead", Flag(allow, 'R')) +
                Element("SubYesWrite", Flag(allow, 'W')) +
                Element("SubYesDelete", Flag(allow, 'D')) + Element("SubYesExe", Flag(allow, 'X')) +
                Element("SubYesCreate", Flag(allow, 'C')) +
                Element("SubYesRaname", Flag(allow, 'N'));
    }
    // Every task carries its own separator, so several can simply be joined before they go to
    // ConfigDocument.
    return task + "<#@#>";
}

std::string ConfigDocument(const std::string& tasks) {
    return "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
           "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>" +
           tasks + "</Tasks>";
}

// The site must exist before init maps it as D:. The programs are copied after init into the
// machine's drive C, and copy_file throws if a source is missing or a target exists, so a broken
// setup stops the test at once.
ProtectedMachine::ProtectedMachine() : site_(machine_.folder() + "/site") {
    PutFile(site_ + "/index.html", "<html>home</html>\n");
    PutFile(site_ + "/about.html", "<html>about</html>\n");
    std::filesystem::create_directories(site_ + "/upload");
    machine_.Run({"init", "--map", "D:=" + site_});
    const std::string install = Host(kInstallHost);
    std::filesystem::create_directories(install);
    std::filesystem::copy_file(KYT_SERVICE_PROGRAM, install + "/KytGdSvc.exe");
    const std::string drivers = Host("drives/C/Windows/System32/drivers");
    std::filesystem::create_directories(drivers);
    std::filesystem::copy_file(KYT_DRIVER_PROGRAM, drivers + "/KytGuard64.sys");
}

// The body runs before the members are destroyed, so the site is detached before machine_ goes.
// MNT_DETACH works even while a process still uses the mount, and the result is ignored because
// the site may not be mounted at all.
ProtectedMachine::~ProtectedMachine() {
    machine_.Run({"shutdown"});
    // Never leave the site mounted, whatever the test did to the driver.
    umount2(site_.c_str(), MNT_DETACH);
}

// Takes readable text and stores it enciphered next to the service program.
void ProtectedMachine::WriteConfig(const std::string& plaintext) const {
    PutFile(Host(kInstallHost) + "/config.db", EncipherToText(plaintext));
}

// Uses the path as the machine sees it, not the host's folder. Running the program by hand is what
// registers the service.
Outcome ProtectedMachine::RegisterByHand() const {
    return machine_.Run({"run", std::string(kInstallFolder) + "\\KytGdSvc.exe"});
}

bool ProtectedMachine::StartProtection() const {
    // Counted before anything starts, so a settings line from an earlier start cannot satisfy the
    // wait below.
    const std::size_t before = TraceLines();
    // The service is not started when its registration failed.
    if (RegisterByHand().status != 0 || machine_.Run({"sc", "start", "KytGdSvc"}).status != 0) {
        return false;
    }
    // The first rule set: its settings line, then the first rule applies at the next
    // file operation.
    // About five seconds of fixed waits; sanitized builds under a parallel suite take longer.
    return WaitForTrace("总开关=", 60, before);
}

// Needs a configuration that denies writing to the home page. Under other rules the probe keeps
// succeeding, and the result is false after 100 rounds.
bool ProtectedMachine::WaitForRulesInForce() const {
    // Cutting the home page to its own length changes no byte when it is allowed.
    const std::string page = site_ + "/index.html";
    for (int i = 0; i < 100; ++i) {
        const ShellResult cut = Shell("truncate -r " + page + " " + page);
        // Both the status and the message are required, so a timeout or another error is not taken
        // for a rule at work.
        if (cut.status != 0 && cut.output.find("Permission denied") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Counts finished lines; take the number before an action and pass it to WaitForTrace as skip.
std::size_t ProtectedMachine::TraceLines() const {
    const std::string all = Traces();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
}

bool ProtectedMachine::WaitForTrace(const std::string& text, double seconds,
                                    std::size_t skip) const {
    // The steady clock keeps the limit right when the system time is changed. Half a second
    // becomes 500 ms.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string all = Traces();
        std::size_t at = 0;
        // Steps over the first skip lines. With skip 2 and "a\nb\nc\n" the position goes from 0 to
        // 2 to 4, and the search starts at c. With too few lines it becomes npos and this round
        // finds nothing.
        for (std::size_t i = 0; i < skip && at != std::string::npos; ++i) {
            at = all.find('\n', at);
            at = at == std::string::npos ? at : at + 1;
        }
        if (at != std::string::npos && all.find(text, at) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The line is placed between single quotes, so it must not contain one itself. It starts in / and
// is killed after 15 seconds, so a command that hangs on the mount cannot hold up the test. All
// calls write to the same output file, so they must not overlap.
ShellResult ProtectedMachine::Shell(const std::string& line) const {
    const std::string out = machine_.folder() + "/shell.txt";
    const std::string command =
        "cd / && timeout -s KILL 15 bash -c '" + line + "' >" + out + " 2>&1";
    ShellResult result;
    const int status = std::system(command.c_str());
    // -1 means that the command did not end by a normal exit.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadAll(out);
    return result;
}

bool ProtectedMachine::Mounted() const {
    const std::string mounts = ReadAll("/proc/self/mounts");
    // The mount point stands between spaces in this table; matching them keeps a longer path that
    // merely begins or ends like the site from counting.
    return mounts.find(" " + site_ + " ") != std::string::npos;
}

// The log is written in GBK; this gives UTF-8, so tests can compare it with their own literals.
std::string ProtectedMachine::TodaysLog() const {
    return FromGbk(TodaysLogBytes());
}

std::string ProtectedMachine::TodaysLogBytes() const {
    return ReadAll(TodaysLogPath(".log"));
}

std::string ProtectedMachine::TodaysLogPath(const std::string& extension) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::snprintf(name, sizeof name, "%4d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return Host(kInstallHost) + "/Log/" + name + extension;
}

pid_t ProtectedMachine::ProcessOf(const std::string& file) const {
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    // If /proc cannot be opened the loop does not run and the result is 0, which also means that
    // no process matched.
    for (dirent* entry = proc != nullptr ? readdir(proc) : nullptr; entry != nullptr && found == 0;
         entry = readdir(proc)) {
        // atoi gives 0 for names such as self, so entries that are not processes are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        char target[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        // readlink adds no terminating zero, so the length must come from its result. It fails for
        // a process that has just ended or may not be inspected, and that entry is passed over.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const std::string exe(target, static_cast<std::size_t>(n));
        const std::string root = machine_.root() + "/";
        // A console host forked by the program keeps its image but not its name.
        std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
        // The kernel ends the name with a line break, which would spoil the comparison.
        name = name.substr(0, name.find('\n'));
        // The image must lie under this machine's root, so equal programs of tests running in
        // parallel do not match. The process name is compared with the first 15 characters,
        // because Linux cuts it there; "KytGdSvc.exe" has 12 and stays whole.
        if (exe.compare(0, root.size(), root) == 0 && exe.size() >= file.size() &&
            exe.compare(exe.size() - file.size(), file.size(), file) == 0 &&
            name == file.substr(0, 15)) {
            found = pid;
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return found;
}

// For "SYSOK=1" followed by a line end the result is "1". A missing entry and an empty value both
// give an empty string.
std::string ProtectedMachine::StartMarker() const {
    const std::string record = ReadAll(Host("drives/C/Windows/KytGuard.db"));
    const std::size_t at = record.find("SYSOK=");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t end = record.find_first_of("\r\n", at);
    // 6 is the length of "SYSOK="; without a line end the rest of the file is taken.
    return record.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

// Meant for failure messages: it shows which related processes are left and what they wait for.
std::string ProtectedMachine::ProcessListing() const {
    // Straight from /proc: a minimal machine has no ps.
    std::string listing = "processes:\n";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process folders have purely numeric names; everything else in /proc is skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string command = ReadWhole(entry.path() / "cmdline");
        // The arguments are separated by zero bytes, which would not show in a printed message.
        std::replace(command.begin(), command.end(), '\0', ' ');
        // The first test finds this machine's processes; the two name tests can also bring in
        // those of other machines on the same host.
        if (command.find(machine_.root()) == std::string::npos &&
            command.find("KytG") == std::string::npos &&
            command.find("conhost") == std::string::npos) {
            continue;
        }
        std::string stat = ReadWhole(entry.path() / "stat");
        stat = stat.substr(0, stat.find('\n'));
        // Status and command are cut to 120 and 200 characters so each process stays readable.
        // wchan names the kernel function in which a blocked process sleeps.
        listing += stat.substr(0, 120) + " wchan=" + ReadWhole(entry.path() / "wchan") + " | " +
                   command.substr(0, 200) + "\n";
    }
    return listing;
}

}  // namespace kyt::protection::testing
