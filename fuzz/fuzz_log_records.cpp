// A command-2 reply is the driver's text: any bytes, taken through the link's copy of the
// reply and turned into log lines, must give whole lines of at most 4,095 bytes plus the
// line end, and never read or write outside the reply or a line. Its JSON lines must be
// one object each, of valid UTF-8, with no control character left unescaped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/filter_port.h"
#include "platform/sessions.h"
#include "platform/utf8.h"
#include "service/driver_link.h"
#include "service/log_line.h"
#include "service/log_records.h"

namespace {

using namespace kyt;

// The trap stops the process even in builds where assert is compiled out, so a broken rule ends
// the run on the input that caused it.
void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

class NoDebugger : public os::DebugOutput {
  public:
    void WriteAnsi(std::string_view) override {}
    void WriteWide(std::u16string_view) override {}
};

// The time and tick count never change, so the clock adds no difference between two runs of the
// same input.
class FixedClock : public os::Clock {
  public:
    os::LocalTime Now() override { return {2024, 3, 4, 7, 9, 5, 3, 0}; }
    std::uint32_t TickCount() override { return 1; }
};

// The reply the driver gives: the input bytes, as many as it says it returned.
class InputPort : public os::FilterPorts {
  public:
    std::string reply;
    os::HResult Connect(std::u16string_view, std::uint32_t, const void*, std::uint16_t,
                        os::PortHandle& port) override {
        port = os::PortHandle{1};
        return os::kSOk;
    }
    os::HResult Send(os::PortHandle, const void*, std::uint32_t, void* output,
                     std::uint32_t outputSize, std::uint32_t& returned) override {
        // The copy stops at the caller's buffer, but the full reply size is reported as returned.
        // With 150 bytes of input and a buffer of 100, 100 bytes are copied and 150 reported, so
        // the link must bound its own use of the count.
        const std::size_t n = reply.size() < outputSize ? reply.size() : outputSize;
        std::memcpy(output, reply.data(), n);
        returned = static_cast<std::uint32_t>(reply.size());
        return os::kSOk;
    }
    os::HResult Close(os::PortHandle) override { return os::kSOk; }
};

class OneSession : public os::Sessions {
  public:
    os::WinError EnumerateProcesses(std::vector<os::SessionProcess>& list) override {
        // The two owners cover both outcomes of AccountName: "S-1" resolves to a name, "S-2" fails
        // as unmapped.
        list = {{1, 1234, u"a.exe", "S-1"}, {1, 5, u"b.exe", "S-2"}};
        return os::kErrorSuccess;
    }
    os::WinError AccountName(const std::string& sid, std::string& name) override {
        if (sid != "S-1") {
            return os::kErrorNoneMapped;
        }
        name = "Administrator";
        return os::kErrorSuccess;
    }
};

class NoEvents : public os::EventLog {
  public:
    os::WinError Report(std::u16string_view, os::EventLevel, std::uint32_t,
                        const std::vector<os::EventField>& fields) override {
        Check(fields.size() == 7);
        return os::kErrorSuccess;
    }
};

void CheckJsonLine(const std::string& line) {
    Check(line.size() >= 3 && line.front() == '{' && line.compare(line.size() - 2, 2, "}\n") == 0);
    Check(os::Utf16ToUtf8(os::Utf8ToUtf16(line)) == line);  // valid UTF-8
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Check(static_cast<unsigned char>(line[i]) >= 0x20 && line[i] != 0x7F);
    }
}

// Every line appended to any file; each must be a whole line.
class LineFiles : public os::FileSystem {
  public:
    class LineFile : public os::File {
      public:
        explicit LineFile(bool json) : json_(json) {}
        os::WinError Seek(std::int64_t, os::SeekOrigin, std::uint64_t*) override { return 0; }
        os::WinError Read(void*, std::uint32_t, std::uint32_t& read) override {
            read = 0;
            return 0;
        }
        os::WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
            const std::string line(static_cast<const char*>(data), size);
            if (json_) {
                CheckJsonLine(line);
            } else {
                Check(size >= 3 && size <= kMaxLogLineBytes + 3);
                Check(line.compare(size - 3, 3, "\r\r\n") == 0);
            }
            written = size;
            return 0;
        }
        os::WinError Size(std::uint64_t& size) override {
            size = 0;
            return 0;
        }

      private:
        bool json_;
    };
    os::WinError Open(const std::u16string& path, const os::OpenMode&,
                      std::unique_ptr<os::File>& file) override {
        const bool json = path.size() > 6 && path.compare(path.size() - 6, 6, u".jsonl") == 0;
        file = std::make_unique<LineFile>(json);
        return os::kErrorSuccess;
    }
    os::WinError GetInfo(const std::u16string&, os::FileInfo&) override { return 2; }
    os::WinError ListFolder(const std::u16string&, std::vector<os::FolderEntry>&) override {
        return 3;
    }
    os::WinError RemoveFile(const std::u16string&) override { return 5; }
    os::WinError CreateFolder(const std::u16string&) override { return 5; }
    os::WinError RemoveFolder(const std::u16string&) override { return 5; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NoDebugger debugger;
    static FixedClock clock;
    static InputPort port;
    static OneSession sessions;
    static LineFiles files;
    static NoEvents events;
    static os::ScopedArea<os::EventLog> eventsArea(events);
    static os::ScopedArea<os::DebugOutput> debuggerArea(debugger);
    static os::ScopedArea<os::Clock> clockArea(clock);
    static os::ScopedArea<os::FilterPorts> portArea(port);
    static os::ScopedArea<os::Sessions> sessionsArea(sessions);
    static os::ScopedArea<os::FileSystem> filesArea(files);
    static DriverLink* link = [] {
        auto* made = new DriverLink;
        made->Connect();
        return made;
    }();
    static const DeviceDriveMap drives = {{"\\Device\\HarddiskVolume2", "C:"},
                                          {"\\Device\\HarddiskVolume3", "D:"}};

    port.reply.assign(reinterpret_cast<const char*>(data), size);
    std::string reply;
    Check(link->FetchRecords(reply) == 1);
    Check(reply.size() <= size && reply.find('\0') == std::string::npos);
    WriteRecords(reply, drives, "C:\\KytSoft\\Log\\", true);
    return 0;
}
