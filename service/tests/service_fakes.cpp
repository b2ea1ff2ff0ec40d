#include "service/tests/service_fakes.h"

#include <algorithm>

#include "platform/utf8.h"

namespace kyt::test {

os::HResult FakePorts::Send(os::PortHandle port, const void* input, std::uint32_t inputSize,
                            void* output, std::uint32_t outputSize, std::uint32_t& returnedBytes) {
    // fetch_add gives the count before this call, so anything but 0 means another thread is still
    // between here and the fetch_sub below.
    if (inFlight.fetch_add(1) != 0) {
        overlapped = true;
    }
    // The bytes are copied, so the caller may reuse its buffer. Without a clock the time is 0.
    SentMessage message{std::string(static_cast<const char*>(input), inputSize),
                        clock != nullptr ? clock->now.load() : 0};
    // Read before the message is moved into the list, which leaves its bytes unspecified.
    std::int32_t command = message.Command();
    std::string reply;
    {
        // The block ends the lock before the hook runs. The hook may therefore call Sent or Close,
        // which take the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        // Every handle ever closed counts, and Connect hands out the same number each time. A test
        // that reconnects must clear the list first if it checks this flag.
        if (std::find(closes.begin(), closes.end(), static_cast<std::uintptr_t>(port)) !=
            closes.end()) {
            sentOnClosed = true;
        }
        sent_.push_back(std::move(message));
        auto found = replies.find(command);
        if (found != replies.end()) {
            reply = found->second;
        }
    }
    if (onSend) {
        onSend(command);
    }
    // Copies no more than the caller's buffer holds. A 10-byte reply to a 4-byte buffer writes 4
    // bytes, yet 10 are reported unless the length is overridden.
    std::memcpy(output, reply.data(), std::min<std::size_t>(reply.size(), outputSize));
    // A scripted 0 is a real override; negative values select the reply's own length.
    returnedBytes = static_cast<std::uint32_t>(returned >= 0 ? static_cast<std::uint64_t>(returned)
                                                             : reply.size());
    inFlight.fetch_sub(1);
    return sendResult;
}

// Filters a copy taken by Sent, so no lock is held here and the order of sending is kept.
std::vector<SentMessage> FakePorts::SentOf(std::int32_t command) {
    std::vector<SentMessage> of;
    for (const SentMessage& m : Sent()) {
        if (m.Command() == command) {
            of.push_back(m);
        }
    }
    return of;
}

// Numbers are not reused, so a handle closed twice cannot hit a newer one.
os::ScHandle FakeServices::Handle(const std::string& name) {
    names_[next_] = name;
    return os::ScHandle{next_++};
}

// A closed or unknown handle gives "?", which then shows up in the recorded call, while a
// manager's handle gives an empty name.
std::string FakeServices::NameOf(os::ScHandle handle) const {
    auto found = names_.find(static_cast<std::uintptr_t>(handle));
    return found == names_.end() ? "?" : found->second;
}

os::WinError FakeServices::OpenManager(std::u16string_view, std::uint32_t, os::ScHandle& m) {
    m = Handle("");
    return os::kErrorSuccess;
}

os::WinError FakeServices::OpenManagerA(std::string_view, std::uint32_t, os::ScHandle& m) {
    m = Handle("");
    return os::kErrorSuccess;
}

os::WinError FakeServices::CreateA(os::ScHandle, const os::ServiceDefinitionA& d,
                                   os::ScHandle& service) {
    // Written down before the outcome is known: refused attempts appear in calls, but in created
    // only successes do.
    calls.push_back("create " + d.name);
    if (refuseCreate != os::kErrorSuccess) {
        return refuseCreate;
    }
    if (existing.count(d.name) != 0) {
        return os::kErrorServiceExists;
    }
    created.push_back(d);
    existing.insert(d.name);
    service = Handle(d.name);
    return os::kErrorSuccess;
}

// Opening leaves no entry in calls, since it changes nothing.
os::WinError FakeServices::OpenA(os::ScHandle, std::string_view name, std::uint32_t,
                                 os::ScHandle& service) {
    if (existing.count(std::string(name)) == 0) {
        return os::kErrorServiceDoesNotExist;
    }
    service = Handle(std::string(name));
    return os::kErrorSuccess;
}

// A service without a scripted result starts successfully, however often it is started.
os::WinError FakeServices::Start(os::ScHandle service, const std::vector<std::u16string>&) {
    const std::string name = NameOf(service);
    calls.push_back("start " + name);
    auto found = startResults.find(name);
    return found == startResults.end() ? os::kErrorSuccess : found->second;
}

os::WinError FakeServices::Control(os::ScHandle service, std::uint32_t control,
                                   os::ServiceStatus& status) {
    // The control code is recorded as a number, as in "control KytGuard 1".
    calls.push_back("control " + NameOf(service) + " " + std::to_string(control));
    status.currentState = os::kServiceStopPending;
    return os::kErrorSuccess;
}

os::WinError FakeServices::Delete(os::ScHandle service) {
    calls.push_back("delete " + NameOf(service));
    // The name is gone at once, but the handle stays open until Close.
    existing.erase(NameOf(service));
    return os::kErrorSuccess;
}

os::WinError FakeServices::ChangeFailureActions(os::ScHandle service,
                                                const os::FailureActionsChange& change) {
    calls.push_back("failure actions " + NameOf(service));
    failureActions.push_back(change);
    return os::kErrorSuccess;
}

os::WinError FakeServices::Close(os::ScHandle handle) {
    // erase returns how many entries it removed, so a second close of one handle gets the
    // invalid-handle error.
    return names_.erase(static_cast<std::uintptr_t>(handle)) == 1 ? os::kErrorSuccess
                                                                  : os::kErrorInvalidHandle;
}

os::WinError FakeServices::RegisterControlHandler(std::u16string_view, os::ControlHandlerFunction h,
                                                  os::StatusHandle& status) {
    if (registerResult != os::kErrorSuccess) {
        return registerResult;
    }
    // Kept on success, so that a test can call it in the service control manager's place.
    handler = h;
    status = os::StatusHandle{3};
    return os::kErrorSuccess;
}

os::WinError FakeEventLog::Report(std::u16string_view source, os::EventLevel level,
                                  std::uint32_t id, const std::vector<os::EventField>& fields) {
    Event event{std::u16string(source), level, id, {}, {}};
    for (const os::EventField& field : fields) {
        event.fields.push_back(std::string(field.name) + "=" + os::Utf16ToUtf8(field.value));
        event.numbers.push_back(field.number);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    return os::kErrorSuccess;
}

}  // namespace kyt::test
