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
#include "installer/existing/old_config.h"
#include "installer/existing/shutdown.h"
#include "installer/payload/driver_placement.h"
#include "installer/payload/payload.h"
#include "installer/product.h"
#include "installer/shortcuts/shortcuts.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/sleep.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kRegisterRetryMs = 1000;

// One run of the sequence: what the worker took at its start and what it decided.
struct Installation {
    InstallerHost& host;
    std::u16string directory;
    std::u16string configPath;
    bool keepConfiguration = false;
    std::u16string driverPath;
};

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

int Ask(Installation& run, const std::u16string& text, std::uint32_t style) {
    return os::Boxes().Show(run.host.OwnerWindow(), text, std::u16string(kBoxCaption), style);
}

// Shows an error box with OK; the sequence then ends.
bool Fail(Installation& run, const std::u16string& text) {
    Ask(run, text, os::kBoxOk | os::kBoxIconError);
    return false;
}

std::u16string Filled(std::u16string text, const std::u16string& first,
                      const std::u16string& second = std::u16string()) {
    const std::size_t at = text.find(u"%s");
    text.replace(at, 2, first);
    const std::size_t next = text.find(u"%s", at + first.size());
    if (next != std::u16string::npos) {
        text.replace(next, 2, second);
    }
    return text;
}

bool TakeOverInstallation(Installation& run) {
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
    if (Ask(run, Filled(u"检查到已经安装%s版本，是否覆盖安装？", installed.version),
            os::kBoxYesNo | os::kBoxIconQuestion) != os::kIdYes) {
        return false;
    }
    ShutDownInstallation(run.directory);
    if (installed.version == u"2.0.0.0") {
        run.keepConfiguration = ConvertOldConfiguration(run.configPath);
        RemoveOldLeftovers(run.directory);
    }
    return true;
}

bool PlaceDriverFile(Installation& run) {
    switch (PlaceDriver(run.directory, run.host.PayloadModule(), run.driverPath)) {
        case DriverPlacement::Placed:
            return true;
        case DriverPlacement::NotLoaded:
            return Fail(run, u"释放驱动文件失败!");
        case DriverPlacement::NotWritten:
            return Fail(run, u"写入驱动文件失败!");
        case DriverPlacement::NotCopied:
            break;
    }
    return Fail(run, u"拷贝驱动文件失败，权限不足!");
}

bool RegisterDriver(const Installation& run) {
    return RegisterDriverService(WideToAnsi(run.driverPath), kDriverServiceName, kDriverServiceName,
                                 kDriverAltitude);
}

// Two tries a round, a second apart; the user decides whether another round follows.
bool RegisterDriverWithRetry(Installation& run) {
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

bool WriteProgram(Installation& run, std::uint32_t id, std::u16string_view file,
                  const char16_t* notWritten) {
    switch (WritePayloadFile(run.host.PayloadModule(), kTypeExe, id,
                             run.directory + std::u16string(file))) {
        case PayloadWrite::Written:
            return true;
        case PayloadWrite::NotLoaded:
            return Fail(run, u"释放资源失败!");
        case PayloadWrite::NotWritten:
            break;
    }
    return Fail(run, notWritten);
}

void WriteRecordAndConfiguration(const Installation& run) {
    std::u16string windows;
    os::SystemShell().FolderPath(os::SpecialFolder::kWindows, windows);
    WriteInstallRecord(InstallRecordPath(windows), kProductVersion, run.directory);
    if (!run.keepConfiguration) {
        WritePayloadFile(run.host.PayloadModule(), kTypeDb, kDefaultConfigId, run.configPath);
    }
}

bool PrepareDirectory(Installation& run) {
    run.directory = run.host.DirectoryText();
    if (run.directory.empty()) {
        return Fail(run, u"安装目录没有选择!");
    }
    run.configPath = run.directory + std::u16string(kConfigFile);
    return true;
}

bool PlaceFiles(Installation& run) {
    if (!IsDirectoryPath(run.directory) && !CreateInstallDirectory(run.directory)) {
        return Fail(run, u"创建目录失败!");
    }
    if (!PlaceDriverFile(run) || !RegisterDriverWithRetry(run) ||
        !WriteProgram(run, kConsoleId, kConsoleFile, u"写入UI文件失败，请检查UI程序是否在运行!") ||
        !WriteProgram(run, kServiceId, kServiceFile, u"写入文件失败!")) {
        return false;
    }
    WritePayloadFile(run.host.PayloadModule(), kTypeExe, kUninstallerId,
                     run.directory + std::u16string(kUninstallerFile));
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
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        path += u"\\" + pieces[i];
        os::Files().CreateFolder(path);
    }
    return IsDirectoryPath(directory);
}

InstallOutcome RunInstallation(InstallerHost& host) {
    Installation run{host, {}, {}, false, {}};
    if (!PrepareDirectory(run) || !TakeOverInstallation(run) || !PlaceFiles(run)) {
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
