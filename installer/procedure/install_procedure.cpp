#include "installer/procedure/install_procedure.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/config/install_record.h"
#include "common/driver_service.h"
#include "common/event_source.h"
#include "common/file.h"
#include "common/text.h"
#include "common/wow64_redirection.h"
#include "installer/existing/old_config.h"
#include "installer/existing/saved_installation.h"
#include "installer/existing/shutdown.h"
#include "installer/payload/driver_placement.h"
#include "installer/payload/payload.h"
#include "installer/product.h"
#include "installer/shortcuts/shortcuts.h"
#include "platform/files.h"
#include "platform/folder_access.h"
#include "platform/msgbox.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/sleep.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kRegisterRetryMs = 1000;

// One run of the sequence: what the worker took at its start and what it decided.
struct Installation {
    explicit Installation(InstallerHost& h) : host(h) {}
    InstallerHost& host;
    std::u16string directory;
    std::u16string configPath;
    std::u16string recordPath;
    bool keepConfiguration = false;
    bool oldVersion = false;  // "2.0.0.0": its leftovers go once the new programs are in
    Payload payload;
    // What an upgrade replaces; put back when the upgrade fails.
    SavedInstallation saved;
    std::u16string driverPath;
};

// Changes A to Z alone; digits, dots and letters beyond ASCII are compared as they are.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

int Ask(Installation& run, const std::u16string& text, std::uint32_t style) {
    return os::Boxes().Show(run.host.OwnerWindow(), text, std::u16string(kBoxCaption), style);
}

// Shows an error box with OK; the sequence then ends. An upgrade puts the old installation
// back and starts it first, so that protection does not wait for the answer.
bool Fail(Installation& run, const std::u16string& text) {
    run.saved.Restore();
    Ask(run, text, os::kBoxOk | os::kBoxIconError);
    return false;
}

// Puts the values in place of the first and second "%s". The text must hold at least one; the
// second is optional.
std::u16string Filled(std::u16string text, const std::u16string& first,
                      const std::u16string& second = std::u16string()) {
    const std::size_t at = text.find(u"%s");
    text.replace(at, 2, first);
    // The search goes on behind the inserted value, so a "%s" inside `first` is not taken for the
    // second place.
    const std::size_t next = text.find(u"%s", at + first.size());
    if (next != std::u16string::npos) {
        text.replace(next, 2, second);
    }
    return text;
}

bool ConfirmOverwrite(Installation& run) {
    const InstalledProduct& installed = run.host.Installation();
    if (!installed.found) {
        return true;
    }
    const std::u16string product(kProductVersion);
    if (IsNewerVersion(installed.version, product)) {
        return Fail(run, Filled(u"检查到已经安装%s版本，高于当前安装%s版本,请卸载之后再安装！",
                                installed.version, product));
    }
    run.keepConfiguration = true;
    return Ask(run, Filled(u"检查到已经安装%s版本，是否覆盖安装？", installed.version),
               os::kBoxYesNo | os::kBoxIconQuestion) == os::kIdYes;
}

// Before anything changes: an installer without its payload stops no installation.
bool TakePayload(Installation& run) {
    switch (LoadPayload(run.host.PayloadModule(), IsWow64(), run.payload)) {
        case PayloadLoad::Loaded:
            return true;
        case PayloadLoad::NoDriver:
            return Fail(run, u"释放驱动文件失败!");
        case PayloadLoad::NoProgram:
            break;
    }
    return Fail(run, u"释放资源失败!");
}

void ConvertOldVersion(Installation& run) {
    run.oldVersion = true;
    run.saved.Replacing(run.configPath);
    const OldConversion conversion = ConvertOldConfiguration(run.configPath);
    run.keepConfiguration = conversion.converted || conversion.keptAt == run.configPath;
    if (!conversion.converted && !conversion.keptAt.empty()) {
        Ask(run,
            Filled(u"旧版本的配置文件无法转换，原文件已保留为%s，请重新添加保护任务！",
                   conversion.keptAt),
            os::kBoxOk | os::kBoxIconWarning);
    }
}

void TakeOverInstallation(Installation& run) {
    const InstalledProduct& installed = run.host.Installation();
    if (!installed.found) {
        return;
    }
    ShutDownInstallation();
    run.saved.Read(run.directory, run.recordPath);
    if (installed.version == u"2.0.0.0") {
        ConvertOldVersion(run);
    }
}

bool PrepareFolder(Installation& run) {
    if (!IsDirectoryPath(run.directory) && !CreateInstallDirectory(run.directory)) {
        return Fail(run, u"创建目录失败!");
    }
    if (os::FolderAccessRights().RestrictToAdministrators(run.directory) != os::kErrorSuccess) {
        return Fail(run, u"设置安装目录权限失败!");
    }
    return true;
}

bool PlaceDriverFile(Installation& run) {
    run.saved.ReplacingDriver();
    if (PlaceDriver(run.payload.driver, run.driverPath) == DriverPlacement::Placed) {
        return true;
    }
    return Fail(run, u"拷贝驱动文件失败，权限不足!");
}

// Needs the `driverPath` that PlaceDriverFile stored, so it cannot run before it.
bool RegisterDriver(const Installation& run) {
    return RegisterDriverService(WideToAnsi(run.driverPath), kDriverServiceName, kDriverServiceName,
                                 kDriverAltitude);
}

// Two tries a round, a second apart; the user decides whether another round follows.
bool RegisterDriverWithRetry(Installation& run) {
    // The pause lies between the two tries of a round; after a Yes the next round starts at once.
    // Declining returns false without a further box, since the question has already named the
    // failure.
    for (;;) {
        if (RegisterDriver(run)) {
            return true;
        }
        os::Sleeps().Sleep(kRegisterRetryMs);
        if (RegisterDriver(run)) {
            return true;
        }
        if (Ask(run,
                u"注册驱动服务失败，可能是部分安全软件误拦截，请关闭之（注：部分软件需要卸载才行）!"
                u"\r\n\r\n是否重试？",
                os::kBoxYesNo | os::kBoxIconError) != os::kIdYes) {
            return false;
        }
    }
}

// The file `name` of the installation folder replaced by the payload entry `view`.
bool Replace(Installation& run, std::u16string_view name, const os::ResourceView& view) {
    const std::u16string path = run.directory + std::u16string(name);
    run.saved.Replacing(path);
    return WritePayloadFile(path, view);
}

// A file whose failure the installation goes on after: an upgrade keeps the old one.
void ReplaceOrKeep(Installation& run, const std::u16string& path, const os::ResourceView& view) {
    run.saved.Replacing(path);
    if (!WritePayloadFile(path, view)) {
        run.saved.PutBack(path);
    }
}

void WriteRecordAndConfiguration(Installation& run) {
    run.saved.Replacing(run.recordPath);
    if (!WriteInstallRecord(run.recordPath, kProductVersion, run.directory)) {
        run.saved.PutBack(run.recordPath);
    }
    if (!run.keepConfiguration) {
        ReplaceOrKeep(run, run.configPath, run.payload.defaultConfig);
    }
}

bool PrepareDirectory(Installation& run) {
    run.directory = run.host.DirectoryText();
    if (run.directory.empty()) {
        return Fail(run, u"安装目录没有选择!");
    }
    run.configPath = run.directory + std::u16string(kConfigFile);
    std::u16string windows;
    os::SystemShell().FolderPath(os::SpecialFolder::kWindows, windows);
    run.recordPath = InstallRecordPath(windows);
    return true;
}

bool PlaceFiles(Installation& run) {
    if (!PrepareFolder(run) || !PlaceDriverFile(run) || !RegisterDriverWithRetry(run)) {
        return false;
    }
    if (!Replace(run, kConsoleFile, run.payload.console)) {
        return Fail(run, u"写入UI文件失败，请检查UI程序是否在运行!");
    }
    if (!Replace(run, kServiceFile, run.payload.service)) {
        return Fail(run, u"写入文件失败!");
    }
    if (run.payload.uninstaller.size != 0) {
        ReplaceOrKeep(run, run.directory + std::u16string(kUninstallerFile),
                      run.payload.uninstaller);
    }
    if (run.oldVersion) {
        RemoveOldLeftovers(run.directory);
    }
    WriteRecordAndConfiguration(run);
    return true;
}

void StartProduct(Installation& run) {
    CreateShortcuts(run.directory, run.host.DesktopShortcutWanted(), run.host.OwnerWindow());
    // Before the service's start, so its first event already finds its messages.
    RegisterEventLogSource(run.directory + std::u16string(kServiceFile));
    StartAppService(run.directory);
    // The console is a window program: it opens shown, as the shell's "OPEN" would.
    std::unique_ptr<os::Process> console;
    os::SystemProcesses().StartInNewConsole(run.directory + std::u16string(kConsoleFile), console);
}

}  // namespace

bool IsNewerVersion(const std::u16string& installed, const std::u16string& product) {
    const std::size_t n = std::min(installed.size(), product.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = LowerAscii(installed[i]);
        const char16_t b = LowerAscii(product[i]);
        if (a != b) {
            return a > b;
        }
    }
    return installed.size() > product.size();
}

bool CreateInstallDirectory(const std::u16string& directory) {
    const std::vector<std::u16string> pieces = SplitWide(directory, u"\\");
    std::u16string path = pieces.empty() ? std::u16string() : pieces.front();
    // For "D:\KytSoft\Guard_123456" the loop creates "D:\KytSoft" and then the full path; the
    // drive alone is skipped. Creating a folder that exists fails harmlessly, so the check after
    // the loop decides.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        path += u"\\" + pieces[i];
        os::Files().CreateFolder(path);
    }
    return IsDirectoryPath(directory);
}

InstallOutcome RunInstallation(InstallerHost& host) {
    Installation run(host);
    if (!PrepareDirectory(run) || !ConfirmOverwrite(run) || !TakePayload(run)) {
        host.SendInstallationEnded();
        return InstallOutcome::Ended;
    }
    TakeOverInstallation(run);
    if (!PlaceFiles(run)) {
        run.saved.Restore();  // after a declined retry question: no box of its own
        host.SendInstallationEnded();
        return InstallOutcome::Ended;
    }
    StartProduct(run);
    return InstallOutcome::Installed;
}

std::uint32_t InstallWorker(void* host) {
    if (RunInstallation(*static_cast<InstallerHost*>(host)) == InstallOutcome::Installed) {
        // ExitProcess(0): no destructor of the window thread's objects runs under it.
        std::_Exit(0);
    }
    return 0;
}

}  // namespace kyt::installer
