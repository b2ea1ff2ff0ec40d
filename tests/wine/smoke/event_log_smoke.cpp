// The event source under Wine: registered by the product's routine, its message file (the
// message table of KytGdSvc.exe) read as the event viewer reads it, events reported
// through the seam, the source removed.
// Usage: kyt_wine_event_log register MESSAGE_FILE | messages | report | remove
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/event_source.h"
#include "platform/event_log.h"
#include "platform/registry.h"
#include "service/service_events.h"
#include "tests/wine/smoke/check.h"

namespace kyt::wine {
namespace {

std::u16string RegisteredMessageFile() {
    os::ScopedRegKey key;
    std::u16string file(MAX_PATH, u'\0');
    auto size = static_cast<std::uint32_t>(file.size() * sizeof(char16_t));
    std::uint32_t type = 0;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, kEventSourceKey, os::kKeyRead,
                                     key.out()) != os::kErrorSuccess ||
        os::SystemRegistry().QueryValue(key.get(), u"EventMessageFile", &type, file.data(),
                                        &size) != os::kErrorSuccess) {
        return u"";
    }
    KYT_CHECK_EQ(type, os::kRegExpandSz);
    file.resize(size / sizeof(char16_t));
    return file.substr(0, file.find(u'\0'));
}

// The message `id` of the module, filled as the event viewer fills it. FormatMessage ends
// each line with CR LF, the message's own last line end too.
std::u16string Message(HMODULE module, DWORD id, const std::vector<std::u16string>& strings) {
    std::vector<DWORD_PTR> arguments;
    for (const std::u16string& s : strings) {
        arguments.push_back(reinterpret_cast<DWORD_PTR>(s.c_str()));
    }
    wchar_t text[2048] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                        module, id, 0, text, sizeof text / sizeof text[0],
                                        reinterpret_cast<va_list*>(arguments.data()));
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

void CheckMessages() {
    const std::u16string file = RegisteredMessageFile();
    KYT_CHECK(!file.empty());
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(file.c_str()), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    if (!KYT_CHECK(module != nullptr)) {
        return;
    }
    const std::vector<std::u16string> fields = {
        u"拦截", u"1234", u"w3wp.exe", u"C:\\w3wp.exe", u"修改", u"D:\\网站\\index.html", u"alice"};
    const std::u16string details =
        u"\r\n\r\n结果：拦截\r\n操作：修改\r\n路径：D:\\网站\\index.html\r\n"
        u"进程：w3wp.exe（进程号 1234）\r\n映像：C:\\w3wp.exe\r\n账户：alice";
    KYT_CHECK_EQ(Message(module, kEventProtectionStarted, {u"3.0.0.0"}),
                 std::u16string(u"KytGuard 防篡改保护已启动（版本 3.0.0.0）。\r\n"));
    KYT_CHECK_EQ(Message(module, kEventRefused, fields),
                 u"KytGuard 拦截了对受保护文件的操作。" + details + u"\r\n");
    KYT_CHECK_EQ(Message(module, kEventRecorded, fields),
                 u"KytGuard 记录了一次操作（仅记录，未拦截）。" + details + u"\r\n");
    KYT_CHECK_EQ(Message(module, kEventProtectionStopped, {u"服务停止"}),
                 std::u16string(u"KytGuard 防篡改保护已停止（服务停止）。\r\n"));
    FreeLibrary(module);
}

void Report() {
    os::EventLog& log = os::EventLogs();
    KYT_CHECK_EQ(log.Report(kEventSourceName, os::EventLevel::kInformation, kEventProtectionStarted,
                            {{"version", u"3.0.0.0"}}),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(log.Report(kEventSourceName, os::EventLevel::kWarning, kEventRefused,
                            {{"verdict", u"拦截"}, {"path", u"D:\\site\\index.html"}}),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(log.Report(kEventSourceName, os::EventLevel::kInformation, kEventRecorded,
                            {{"verdict", u"未拦截"}, {"path", u"D:\\site\\audit.html"}}),
                 os::kErrorSuccess);
    KYT_CHECK_EQ(log.Report(kEventSourceName, os::EventLevel::kWarning, kEventProtectionStopped,
                            {{"reason", u"服务停止"}}),
                 os::kErrorSuccess);
}

}  // namespace
}  // namespace kyt::wine

int main(int argc, char** argv) {
    using namespace kyt;
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "register" && argc == 3) {
        KYT_CHECK(RegisterEventLogSource(Utf8ToWide(argv[2])));
    } else if (verb == "messages") {
        wine::CheckMessages();
    } else if (verb == "report") {
        wine::Report();
    } else if (verb == "remove") {
        RemoveEventLogSource();
    } else {
        std::printf(
            "usage: kyt_wine_event_log register MESSAGE_FILE | messages | report | "
            "remove\n");
        return 2;
    }
    return wine::Finish("kyt_wine_event_log");
}
