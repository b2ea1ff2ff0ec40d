// Windows event log: ReportEventW through a source handle kept for the process's life.
#include <windows.h>

#include <mutex>

#include "platform/event_log.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

// Holds one handle at a time, for the source last used; a report from another source replaces it.
// `mutex_` guards the handle and its name as a pair.
class Win32EventLog final : public EventLog {
  public:
    ~Win32EventLog() override {
        if (handle_ != nullptr) {
            DeregisterEventSource(handle_);
        }
    }

    WinError Report(std::u16string_view source, EventLevel level, std::uint32_t eventId,
                    const std::vector<EventField>& fields) override {
        // Only pointers into the caller's fields are collected, so `fields` must stay unchanged
        // until ReportEventW returns.
        std::vector<const wchar_t*> strings;
        strings.reserve(fields.size());
        for (const EventField& field : fields) {
            strings.push_back(win32::Wide(field.value));
        }
        // Held across both Open and ReportEventW, so no other thread can switch sources and close
        // the handle in between.
        std::lock_guard<std::mutex> lock(mutex_);
        if (const WinError error = Open(source); error != kErrorSuccess) {
            return error;
        }
        // The level is passed on unconverted, so EventLevel's values must equal the Windows event
        // types.
        if (!ReportEventW(handle_, static_cast<WORD>(level), 0, eventId, nullptr,
                          static_cast<WORD>(strings.size()), 0,
                          strings.empty() ? nullptr : strings.data(), nullptr)) {
            return GetLastError();
        }
        return kErrorSuccess;
    }

  private:
    // The handle of `source`, registered at its first event.
    WinError Open(std::u16string_view source) {
        // After a failed registration `source_` already matches but the handle is null, so the
        // next report tries again.
        if (handle_ != nullptr && source_ == source) {
            return kErrorSuccess;
        }
        if (handle_ != nullptr) {
            DeregisterEventSource(handle_);
        }
        // The copy also supplies the terminating zero that a string_view need not have.
        source_.assign(source);
        handle_ = RegisterEventSourceW(nullptr, win32::Wide(source_));
        return handle_ != nullptr ? kErrorSuccess : GetLastError();
    }

    std::mutex mutex_;
    std::u16string source_;
    HANDLE handle_ = nullptr;
};

}  // namespace

template <>
EventLog& DefaultArea<EventLog>() {
    static Win32EventLog log;
    return log;
}

}  // namespace kyt::os
