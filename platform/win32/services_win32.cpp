// Windows service control manager: the Win32 service functions behind the seam.
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstddef>

#include "platform/services.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// Controls Windows services from the outside and also lets this process run as one. Handles cross
// the interface as numbers, and Result and Opened turn each outcome into an error code. On the
// controlling side, OpenManager comes first, its handle opens or creates a service, and each
// handle is given back through Close. On the running side, StartDispatcher stores the service
// mains in global slots and starts the dispatcher; a main then calls RegisterControlHandler and
// reports through SetStatus with the handle it received. Globals are needed because the Windows
// callbacks used here carry no context pointer.
SC_HANDLE Sc(ScHandle handle) {
    return reinterpret_cast<SC_HANDLE>(static_cast<std::uintptr_t>(handle));
}

ScHandle FromSc(SC_HANDLE handle) {
    return static_cast<ScHandle>(reinterpret_cast<std::uintptr_t>(handle));
}

// The Windows call is the argument, so it has just finished when GetLastError is read. Putting
// another API call in between could replace the code.
WinError Result(BOOL ok) {
    return ok != FALSE ? kErrorSuccess : GetLastError();
}

// Writes out on failure too, where the null handle becomes 0, so the caller never keeps an old
// handle by mistake.
WinError Opened(SC_HANDLE handle, ScHandle& out) {
    out = FromSc(handle);
    return handle != nullptr ? kErrorSuccess : GetLastError();
}

// A text or null for an empty one, where Windows reads null as "none".
template <class Char, class Text>
const Char* OrNull(const Text& text) {
    // The pointer leads into text itself, so text must outlive the Windows call. The cast works
    // for UTF-16 because wchar_t is 16 bits wide on Windows.
    return text.empty() ? nullptr : reinterpret_cast<const Char*>(text.c_str());
}

// The double-zero-ended list CreateService takes for dependencies.
template <class Text>
Text MultiText(const std::vector<Text>& items) {
    // Each item gets its own zero and the list one more: "ab" and "c" become ab0c00, six units.
    // With no items the single zero and the string's own terminator still make a double zero. An
    // empty item would end the list early for the reader.
    Text list;
    for (const Text& item : items) {
        list += item;
        list += typename Text::value_type{};
    }
    list += typename Text::value_type{};
    return list;
}

// Text in the system ANSI code page as UTF-16, as the A functions convert it.
std::u16string FromAnsi(const std::string& text) {
    // The conversion call rejects a length of 0 and takes an int, so empty and oversized text both
    // yield an empty string.
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call, without an output buffer, only measures. Since the length is given
    // explicitly, no terminator is counted, and the string supplies its own.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()),
                        needed);
    return wide;
}

// The values are matched by position, so their order must follow the members of ServiceStatus.
// SetStatus does the same in the opposite direction.
ServiceStatus FromWin32(const SERVICE_STATUS& s) {
    return {s.dwServiceType,
            s.dwCurrentState,
            s.dwControlsAccepted,
            s.dwWin32ExitCode,
            s.dwServiceSpecificExitCode,
            s.dwCheckPoint,
            s.dwWaitHint};
}

// The dispatcher calls plain functions; each table slot has its own trampoline.
constexpr std::size_t kMaxTableEntries = 4;
// Slot i belongs to row i of the table given to StartDispatcher. It is filled before the
// dispatcher starts and read by the trampoline with the same index on the service's thread.
ServiceMainFunction g_mains[kMaxTableEntries];

// The index is part of the function's type, which is how a callback without context finds its own
// main. The arguments are copied into owned strings before the main sees them.
template <std::size_t Index>
void WINAPI MainTrampoline(DWORD argc, LPWSTR* argv) {
    std::vector<std::u16string> arguments;
    for (DWORD i = 0; i < argc; ++i) {
        arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    }
    g_mains[Index](arguments);
}

// Raising kMaxTableEntries means adding trampolines here and in kHandlerTrampolines. Slots left
// out would be null, and a null function in the service table marks its end.
constexpr LPSERVICE_MAIN_FUNCTIONW kTrampolines[kMaxTableEntries] = {
    MainTrampoline<0>, MainTrampoline<1>, MainTrampoline<2>, MainTrampoline<3>};

// One slot, with its own trampoline, per registered handler.
ControlHandlerFunction g_handlers[kMaxTableEntries];
// Counts the slots handed out; they are not given back. The atomic increment gives two threads
// registering at once different slots.
std::atomic<std::size_t> g_handlerCount{0};

template <std::size_t Index>
void WINAPI HandlerTrampoline(DWORD control) {
    g_handlers[Index](control);
}

constexpr LPHANDLER_FUNCTION kHandlerTrampolines[kMaxTableEntries] = {
    HandlerTrampoline<0>, HandlerTrampoline<1>, HandlerTrampoline<2>, HandlerTrampoline<3>};

class Win32Services final : public ServiceManager {
  public:
    WinError OpenManager(std::u16string_view database, std::uint32_t access,
                         ScHandle& manager) override {
        std::u16string db(database);
        // The null machine name means the local computer, and an empty database name becomes null,
        // which selects the default database.
        return Opened(OpenSCManagerW(nullptr, OrNull<wchar_t>(db), access), manager);
    }
    WinError OpenManagerA(std::string_view database, std::uint32_t access,
                          ScHandle& manager) override {
        std::string db(database);
        return Opened(OpenSCManagerA(nullptr, OrNull<char>(db), access), manager);
    }

    WinError Create(ScHandle manager, const ServiceDefinition& d, ScHandle& service) override {
        // Kept in a local so the text lives through the call. It is passed even without
        // dependencies, as the double zero then means none.
        std::u16string dependencies = MultiText(d.dependencies);
        return Opened(CreateServiceW(Sc(manager), Wide(d.name), OrNull<wchar_t>(d.displayName),
                                     d.desiredAccess, d.serviceType, d.startType, d.errorControl,
                                     Wide(d.binaryPath), OrNull<wchar_t>(d.loadOrderGroup), nullptr,
                                     Wide(dependencies), OrNull<wchar_t>(d.startName), nullptr),
                      service);
    }
    // Through the W form, converting as CreateServiceA does: Wine's CreateServiceA reads
    // past the end of the dependency list and stores the bytes behind it as more names.
    WinError CreateA(ScHandle manager, const ServiceDefinitionA& d, ScHandle& service) override {
        ServiceDefinition wide;
        wide.name = FromAnsi(d.name);
        wide.displayName = FromAnsi(d.displayName);
        wide.desiredAccess = d.desiredAccess;
        wide.serviceType = d.serviceType;
        wide.startType = d.startType;
        wide.errorControl = d.errorControl;
        wide.binaryPath = FromAnsi(d.binaryPath);
        wide.loadOrderGroup = FromAnsi(d.loadOrderGroup);
        for (const std::string& dependency : d.dependencies) {
            wide.dependencies.push_back(FromAnsi(dependency));
        }
        wide.startName = FromAnsi(d.startName);
        // Empty texts stay empty through FromAnsi, so Create still turns the optional ones into
        // null.
        return Create(manager, wide, service);
    }

    WinError Open(ScHandle manager, std::u16string_view name, std::uint32_t access,
                  ScHandle& service) override {
        std::u16string n(name);
        return Opened(OpenServiceW(Sc(manager), Wide(n), access), service);
    }
    WinError OpenA(ScHandle manager, std::string_view name, std::uint32_t access,
                   ScHandle& service) override {
        std::string n(name);
        return Opened(OpenServiceA(Sc(manager), n.c_str(), access), service);
    }

    WinError Start(ScHandle service, const std::vector<std::u16string>& arguments) override {
        std::vector<LPCWSTR> argv;
        for (const std::u16string& argument : arguments) {
            argv.push_back(Wide(argument));
        }
        // Without arguments Windows gets a count of 0 and a null pointer, as data() of an empty
        // vector has no dependable value.
        return Result(StartServiceW(Sc(service), static_cast<DWORD>(argv.size()),
                                    argv.empty() ? nullptr : argv.data()));
    }

    // A refusal can still bring a status: stopping a service that is not running returns
    // kErrorServiceNotActive together with its current state. After other errors the status is all
    // zero.
    WinError Control(ScHandle service, std::uint32_t control, ServiceStatus& status) override {
        SERVICE_STATUS s{};
        WinError error = Result(::ControlService(Sc(service), control, &s));
        // Windows fills the status only on success and for these refusals.
        bool filled = error == kErrorSuccess || error == kErrorInvalidServiceControl ||
                      error == kErrorServiceCannotAcceptCtrl || error == kErrorServiceNotActive;
        status = filled ? FromWin32(s) : ServiceStatus{};
        return error;
    }

    WinError QueryStatus(ScHandle service, ServiceStatus& status) override {
        SERVICE_STATUS s{};
        WinError error = Result(::QueryServiceStatus(Sc(service), &s));
        status = error == kErrorSuccess ? FromWin32(s) : ServiceStatus{};
        return error;
    }

    WinError Delete(ScHandle service) override { return Result(::DeleteService(Sc(service))); }

    // Each optional has three cases. Absent becomes null and leaves the stored setting alone,
    // present but empty clears it, and present with content replaces it. Windows ignores the reset
    // period when the actions pointer is null.
    WinError ChangeFailureActions(ScHandle service, const FailureActionsChange& change) override {
        std::u16string reboot = change.rebootMessage.value_or(u"");
        std::u16string command = change.command.value_or(u"");
        std::vector<SC_ACTION> actions;
        if (change.actions) {
            for (const ScAction& a : *change.actions) {
                actions.push_back({static_cast<SC_ACTION_TYPE>(a.type), a.delayMs});
            }
        }
        // Stands in for an empty list. The data() of an empty vector may be null, which Windows
        // would read as "keep" and not as "remove".
        SC_ACTION none{};
        SERVICE_FAILURE_ACTIONSW info{};
        info.dwResetPeriod = change.resetPeriodSeconds;
        info.lpRebootMsg = change.rebootMessage ? const_cast<LPWSTR>(Wide(reboot)) : nullptr;
        info.lpCommand = change.command ? const_cast<LPWSTR>(Wide(command)) : nullptr;
        info.cActions = static_cast<DWORD>(actions.size());
        // Null keeps the stored actions; an empty array removes them.
        info.lpsaActions = !change.actions ? nullptr : actions.empty() ? &none : actions.data();
        return Result(ChangeServiceConfig2W(Sc(service), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
    }

    WinError Close(ScHandle handle) override { return Result(CloseServiceHandle(Sc(handle))); }

    WinError StartDispatcher(const std::vector<ServiceTableEntry>& table) override {
        if (table.size() > kMaxTableEntries) {
            return kErrorInvalidParameter;
        }
        // Windows takes writable names, so they are copied. All copies are made before the next
        // loop takes pointers, because a growing vector moves its strings and short texts are
        // stored inside the string object.
        std::vector<std::u16string> names;
        for (const ServiceTableEntry& entry : table) {
            names.push_back(entry.name);
        }
        std::vector<SERVICE_TABLE_ENTRYW> entries;
        for (std::size_t i = 0; i < table.size(); ++i) {
            g_mains[i] = table[i].main;
            entries.push_back({reinterpret_cast<LPWSTR>(names[i].data()), kTrampolines[i]});
        }
        // The null row is how Windows finds the end of the table, since no count is passed.
        entries.push_back({nullptr, nullptr});
        // On success this blocks the calling thread until the services in the process have
        // stopped, so the mains run on other threads meanwhile.
        return Result(StartServiceCtrlDispatcherW(entries.data()));
    }

    WinError RegisterControlHandler(std::u16string_view name, ControlHandlerFunction handler,
                                    StatusHandle& status) override {
        status = kNoStatusHandle;
        // Slots 0 to 3 are usable; a fifth registration draws 4 and is turned away.
        std::size_t slot = g_handlerCount.fetch_add(1);
        if (slot >= kMaxTableEntries) {
            return kErrorNotEnoughMemory;
        }
        // Stored before registering, because a control may arrive as soon as Windows knows the
        // trampoline.
        g_handlers[slot] = handler;
        std::u16string n(name);
        SERVICE_STATUS_HANDLE h = RegisterServiceCtrlHandlerW(Wide(n), kHandlerTrampolines[slot]);
        if (h == nullptr) {
            return GetLastError();
        }
        status = static_cast<StatusHandle>(reinterpret_cast<std::uintptr_t>(h));
        return kErrorSuccess;
    }

    WinError SetStatus(StatusHandle handle, const ServiceStatus& status) override {
        SERVICE_STATUS s{status.serviceType,
                         status.currentState,
                         status.controlsAccepted,
                         status.win32ExitCode,
                         status.serviceSpecificExitCode,
                         status.checkPoint,
                         status.waitHint};
        auto h = reinterpret_cast<SERVICE_STATUS_HANDLE>(static_cast<std::uintptr_t>(handle));
        return Result(::SetServiceStatus(h, &s));
    }
};

}  // namespace

template <>
ServiceManager& DefaultArea<ServiceManager>() {
    // The object itself is empty; the slots above are what the process shares.
    static Win32Services services;
    return services;
}

}  // namespace kyt::os
