#include "platform/host/seam/system_log.h"

#include <syslog.h>

#include <mutex>

#include "platform/json_text.h"
#include "platform/utf8.h"

namespace kyt::os::host {
namespace {

// A value given as a number is written bare only when it is one, so the object stays JSON.
bool IsDecimal(std::u16string_view text) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace

int SystemLogPriority(EventLevel level) {
    switch (level) {
        case EventLevel::kError:
            return LOG_AUTHPRIV | LOG_ERR;
        case EventLevel::kWarning:
            return LOG_AUTHPRIV | LOG_WARNING;
        case EventLevel::kInformation:
            break;
    }
    return LOG_AUTHPRIV | LOG_INFO;
}

std::string SystemLogMessage(std::uint32_t eventId, const std::vector<EventField>& fields) {
    std::string message = "@cee: {\"event\":" + std::to_string(eventId);
    for (const EventField& field : fields) {
        message += ',';
        AppendJsonString(message, Utf8ToUtf16(field.name));
        message += ':';
        if (field.number && IsDecimal(field.value)) {
            message += Utf16ToUtf8(field.value);
        } else {
            AppendJsonString(message, field.value);
        }
    }
    message += '}';
    return message;
}

void SendToSystemLog(std::string_view identity, int priority, const std::string& message) {
    // openlog keeps the pointer to its identity: the text lives here, and a change of it
    // (another source in the same process) closes the log first.
    static std::mutex mutex;
    static bool open = false;
    static std::string opened;
    std::lock_guard<std::mutex> lock(mutex);
    if (!open || opened != identity) {
        closelog();
        opened.assign(identity);
        openlog(opened.c_str(), LOG_PID, LOG_AUTHPRIV);
        open = true;
    }
    syslog(priority, "%s", message.c_str());
}

}  // namespace kyt::os::host
