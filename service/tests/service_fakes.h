// Fakes of the seam areas the service touches beyond files: the sleep (a fake clock),
// the filter port, the terminal-services list, the service control manager and the
// event log.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/filter_port.h"
#include "platform/services.h"
#include "platform/sessions.h"
#include "platform/sleep.h"
#include "service/tests/recording_debugger.h"

namespace kyt::test {

// Time passes only by sleeping; `after` runs after every sleep with the new time. Worker
// threads may sleep at once: `realMs` then keeps them from spinning.
class FakeSleeper final : public os::Sleeper {
  public:
    // The real pause comes before the lock, so several threads can wait at the same time instead
    // of queueing for each other.
    void Sleep(std::uint32_t milliseconds) override {
        if (realMs != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(realMs));
        }
        // The lock also covers the hook, so hook runs do not overlap. A hook must not call Sleep
        // on this sleeper, because the mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        now += milliseconds;
        sleeps.push_back(milliseconds);
        if (after) {
            after(now);
        }
    }
    // Atomic because FakePorts reads it from the sending thread without taking this class's lock.
    std::atomic<std::uint64_t> now{0};
    // Public and read without the lock; look at it when no other thread can be sleeping.
    std::vector<std::uint32_t> sleeps;
    std::function<void(std::uint64_t)> after;
    // Length of the real pause per sleep. With 0, a five-minute wait passes at once.
    std::uint32_t realMs = 0;

  private:
    std::mutex mutex_;
};

// The recording debugger for several threads.
class LockedDebugger final : public RecordingDebugger {
  public:
    // Both writers take the lock and then leave the recording to the base class, so each entry is
    // added whole.
    void WriteAnsi(std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordingDebugger::WriteAnsi(text);
    }
    void WriteWide(std::u16string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordingDebugger::WriteWide(text);
    }
    // Returns a copy, so a test can poll while workers write. Direct use of lines needs a moment
    // when no other thread runs.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }

  private:
    std::mutex mutex_;
};

// Stands still until a test assigns a new time, and does not follow FakeSleeper. The tick count is
// constant, so any difference of two ticks is 0.
class FakeClock final : public os::Clock {
  public:
    os::LocalTime now{2024, 3, 4, 7, 9, 5, 3, 0};
    os::LocalTime Now() override { return now; }
    std::uint32_t TickCount() override { return 1; }
};

// One message as the driver got it, with the fake time of its send.
struct SentMessage {
    // Holds the whole message as sent, header included.
    std::string bytes;
    std::uint64_t at = 0;
    std::int32_t Command() const { return Int(0); }
    // Copies the four bytes out, because the string's data need not be aligned for an integer at
    // that offset. The caller must make sure that offset + 4 lies within the message.
    std::int32_t Int(std::size_t offset) const {
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    // The data starts after a 12-byte header. A message of exactly 12 bytes gives an empty string;
    // a shorter one makes substr throw.
    std::string Payload() const { return bytes.substr(12); }
};

// The driver's port. A reply is given per command; `returned` overrides its length.
class FakePorts final : public os::FilterPorts {
  public:
    os::HResult connectResult = os::kSOk;
    // Returned after the message is recorded and the reply copied, so a failing send still leaves
    // its trace in Sent.
    os::HResult sendResult = os::kSOk;
    // Keyed by the message's first integer. A command without an entry gets an empty reply of
    // length 0.
    std::map<std::int32_t, std::string> replies;
    std::int64_t returned = -1;  // -1: the reply's length
    // Not owned: the sleeper must outlive the sends. While it is null, messages carry time 0.
    const FakeSleeper* clock = nullptr;
    std::function<void(std::int32_t)> onSend;  // runs inside the send

    os::HResult Connect(std::u16string_view name, std::uint32_t, const void*, std::uint16_t,
                        os::PortHandle& port) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The name is kept even when the connection is refused; the port is then left as the
        // caller had it.
        connectedTo = std::u16string(name);
        if (connectResult == os::kSOk) {
            port = os::PortHandle{7};
        }
        return connectResult;
    }
    os::HResult Send(os::PortHandle port, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t& returnedBytes) override;
    // Succeeds for any handle and remembers it, which is how Send notices a message on a closed
    // port.
    os::HResult Close(os::PortHandle port) override {
        std::lock_guard<std::mutex> lock(mutex_);
        closes.push_back(static_cast<std::uintptr_t>(port));
        return os::kSOk;
    }

    // A copy made under the lock, so a test can look through it while workers go on sending.
    std::vector<SentMessage> Sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::vector<SentMessage> SentOf(std::int32_t command);

    std::u16string connectedTo;
    // Written under the private mutex but read directly by tests, so read it when no other thread
    // uses the port.
    std::vector<std::uintptr_t> closes;
    std::atomic<int> inFlight{0};
    // Stays set once two sends have met, so a test can check it at the end.
    std::atomic<bool> overlapped{false};
    std::atomic<bool> sentOnClosed{false};

  private:
    std::mutex mutex_;
    std::vector<SentMessage> sent_;
};

// Counts its calls, so a test can tell whether a result was asked for again or remembered. It has
// no lock and suits one calling thread.
class FakeSessions final : public os::Sessions {
  public:
    std::vector<os::SessionProcess> processes;
    std::map<std::string, std::string> accounts;  // SID -> name
    os::WinError enumerateResult = os::kErrorSuccess;
    int enumerations = 0;
    int lookups = 0;

    os::WinError EnumerateProcesses(std::vector<os::SessionProcess>& list) override {
        // Counted before the scripted failure, so failed attempts are included. On failure the
        // caller's list is not touched.
        ++enumerations;
        if (enumerateResult != os::kErrorSuccess) {
            return enumerateResult;
        }
        list = processes;
        return os::kErrorSuccess;
    }
    os::WinError AccountName(const std::string& sid, std::string& name) override {
        ++lookups;
        auto found = accounts.find(sid);
        // An unlisted SID gets the error Windows uses for an account it cannot map, and the name
        // stays unchanged.
        if (found == accounts.end()) {
            return os::kErrorNoneMapped;
        }
        name = found->second;
        return os::kErrorSuccess;
    }
};

// A service control manager that knows a set of services by name and writes down every
// call that changes something.
class FakeServices final : public os::ServiceManager {
  public:
    // A test fills this before the run; CreateA and Delete keep it up to date afterwards.
    std::set<std::string> existing;
    std::map<std::string, os::WinError> startResults;
    os::WinError registerResult = os::kErrorSuccess;
    // Checked before the existence test, so it wins even when the name is taken.
    os::WinError refuseCreate = os::kErrorSuccess;
    os::WinError setStatusResult = os::kErrorSuccess;
    std::vector<std::string> calls;
    std::vector<os::ServiceDefinitionA> created;
    std::vector<os::FailureActionsChange> failureActions;
    std::vector<std::uint32_t> reportedStates;
    // Null until a registration succeeds; test it before calling.
    os::ControlHandlerFunction handler = nullptr;

    os::WinError OpenManager(std::u16string_view, std::uint32_t, os::ScHandle& m) override;
    os::WinError OpenManagerA(std::string_view, std::uint32_t, os::ScHandle& m) override;
    // The wide forms of creating and opening refuse, so the code under test has to take the ANSI
    // forms to get anywhere.
    os::WinError Create(os::ScHandle, const os::ServiceDefinition&, os::ScHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError CreateA(os::ScHandle, const os::ServiceDefinitionA& d,
                         os::ScHandle& service) override;
    os::WinError Open(os::ScHandle, std::u16string_view, std::uint32_t, os::ScHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError OpenA(os::ScHandle, std::string_view name, std::uint32_t,
                       os::ScHandle& service) override;
    os::WinError Start(os::ScHandle service, const std::vector<std::u16string>&) override;
    os::WinError Control(os::ScHandle service, std::uint32_t control,
                         os::ServiceStatus& status) override;
    os::WinError QueryStatus(os::ScHandle, os::ServiceStatus&) override {
        return os::kErrorNotSupported;
    }
    os::WinError Delete(os::ScHandle service) override;
    os::WinError ChangeFailureActions(os::ScHandle service,
                                      const os::FailureActionsChange& change) override;
    os::WinError Close(os::ScHandle handle) override;
    // The error Windows gives a program that was started by hand and not by the service control
    // manager.
    os::WinError StartDispatcher(const std::vector<os::ServiceTableEntry>&) override {
        calls.push_back("dispatcher");
        return os::kErrorFailedServiceControllerConnect;
    }
    os::WinError RegisterControlHandler(std::u16string_view, os::ControlHandlerFunction h,
                                        os::StatusHandle& status) override;
    // The state is noted even when the scripted result is a failure, so the list shows attempts,
    // not accepted reports.
    os::WinError SetStatus(os::StatusHandle, const os::ServiceStatus& status) override {
        reportedStates.push_back(status.currentState);
        return setStatusResult;
    }

    // Manager handles count too; 0 after a call means that it closed everything it opened.
    std::size_t OpenHandles() const { return names_.size(); }

  private:
    os::ScHandle Handle(const std::string& name);
    std::string NameOf(os::ScHandle handle) const;
    std::map<std::uintptr_t, std::string> names_;  // open handles; "" for a manager
    std::uintptr_t next_ = 16;
};

// Every event reported, with its fields as UTF-8 "name=value" texts.
class FakeEventLog final : public os::EventLog {
  public:
    struct Event {
        std::u16string source;
        os::EventLevel level = os::EventLevel::kInformation;
        std::uint32_t id = 0;
        std::vector<std::string> fields;
        std::vector<bool> numbers;
    };
    os::WinError Report(std::u16string_view source, os::EventLevel level, std::uint32_t id,
                        const std::vector<os::EventField>& fields) override;
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace kyt::test
