/*
 * Plays the steps of a scenario on an EmulatedDriver, turning scenario specs into requests and
 * client buffers and the driver's results into plain flags. Start opens the driver, runs its entry
 * and connects the port; it has to succeed first, because the other steps use driver_ without a
 * test. A step that returns false ends the run and leaves its reason in failure_. Broke is the
 * shared check for a halted driver and copies the halt reason there.
 */
#include "tools/kernelrun/scenario/emulated_machine.h"

#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/model/format.h"
#include "tools/scenario/scenario_text.h"

namespace kyt::kernelrun {
namespace {

constexpr uint32_t kFileRenameInformation = 10;
constexpr uint32_t kFileLinkInformation = 11;
constexpr uint32_t kFileDispositionInformation = 13;
constexpr uint32_t kFileRenameBypassAccessCheck = 56;
constexpr uint32_t kFileLinkBypassAccessCheck = 57;
constexpr uint32_t kFileDispositionInformationEx = 64;
constexpr uint32_t kFileRenameInformationEx = 65;
constexpr uint32_t kFileRenameExBypassAccessCheck = 66;
constexpr uint32_t kFileLinkInformationEx = 72;
constexpr uint32_t kFileLinkExBypassAccessCheck = 73;
constexpr uint32_t kDispositionDelete = 0x1;

// True for the rename and link classes, whose buffers carry a target name. RequestFor builds both
// kinds with RenameInformation.
bool NamesTarget(uint32_t infoClass) {
    switch (infoClass) {
        case kFileRenameInformation:
        case kFileLinkInformation:
        case kFileRenameBypassAccessCheck:
        case kFileLinkBypassAccessCheck:
        case kFileRenameInformationEx:
        case kFileRenameExBypassAccessCheck:
        case kFileLinkInformationEx:
        case kFileLinkExBypassAccessCheck:
            return true;
        default:
            return false;
    }
}

}  // namespace

Request RequestFor(Width width, const tool::scenario::RequestSpec& spec) {
    Request r;
    r.major = spec.majorFunction;
    r.processId = spec.processId;
    r.path = host::AnsiToUtf16(spec.path);
    r.namedFileObject = spec.fileObjectValid;
    // The meaning of spec.parameter depends on the major function: create options here, the
    // information class below. Other functions ignore it.
    if (r.major == kMjCreate) {
        r.createOptions = spec.parameter;
    } else if (r.major == kMjSetInformation) {
        r.infoClass = spec.parameter;
        if (NamesTarget(r.infoClass)) {
            // Without a target the request goes out with no information buffer at all, which is
            // different from an empty name. With one, the root handle is 0, so the name has to
            // stand by itself.
            r.infoPresent = spec.targetPresent;
            if (r.infoPresent)
                r.info = RenameInformation(width, spec.target, 0, 0);
        } else {
            r.infoPresent = true;
            // Both disposition classes are built as a request to delete; a scenario cannot ask for
            // the mark to be cleared.
            if (r.infoClass == kFileDispositionInformation)
                r.info = DispositionInformation(true);
            else if (r.infoClass == kFileDispositionInformationEx)
                r.info = DispositionInformationEx(kDispositionDelete);
            else
                r.info = PlainInformation(r.infoClass);
        }
    }
    return r;
}

EmulatedMachine::EmulatedMachine(std::string driverPath, std::ostream& traces)
    : path_(std::move(driverPath)), traces_(traces) {}

bool EmulatedMachine::Broke() {
    // driver_ is null until Start has opened it. As a halt overwrites failure_, callers write
    // their own text only after this has returned false.
    if (driver_ && driver_->halted()) {
        failure_ = driver_->haltReason();
        return true;
    }
    return false;
}

std::string EmulatedMachine::Failure() const {
    return failure_;
}

bool EmulatedMachine::Start() {
    // The trace callback holds this, so the machine must stay where it is as long as the driver
    // may call it.
    MachineOptions options;
    // As kyttool prints the core's debugger output: one "trace:" line per call.
    options.trace = [this](const std::string& ansi) {
        std::string line = tool::scenario::AnsiToUtf8(ansi);
        // The driver's text may bring its own line end. One is added below, so keeping both would
        // leave blank lines in the trace.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        traces_ << "trace: " << line << "\n";
    };
    std::string error;
    driver_ = EmulatedDriver::Open(path_, options, &error);
    if (!driver_) {
        failure_ = "cannot run " + path_ + ": " + error;
        return false;
    }
    const uint32_t status = driver_->Start();
    // Tested before the outcome is looked at, so that a halt is reported with its own reason and
    // not as a failed DriverEntry.
    if (Broke())
        return false;
    if (!driver_->loaded()) {
        failure_ = "DriverEntry failed with status " + kernelrun::Status(status);
        return false;
    }
    const uint32_t connected = driver_->Connect();
    if (Broke())
        return false;
    if (connected != 0) {
        failure_ = "the service could not connect to the port: " + kernelrun::Status(connected);
        return false;
    }
    return true;
}

bool EmulatedMachine::Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                              tool::scenario::PortReply& reply) {
    // Length 0 is sent as no buffer at all, not as a buffer of no bytes, in both directions.
    const ClientBuffer in = input.empty() ? ClientBuffer::None() : ClientBuffer::Data(input);
    const ClientBuffer out =
        outputLength == 0 ? ClientBuffer::None() : ClientBuffer::Zeroed(outputLength);
    std::vector<uint8_t> bytes;
    // An error status from the driver is an answer for the scenario to judge and does not fail the
    // step; only a halt does.
    reply.status = driver_->Send(in, out, &reply.returned, &bytes);
    if (Broke())
        return false;
    std::copy(bytes.begin(), bytes.end(), reply.output.begin());
    return true;
}

void EmulatedMachine::AddProcess(uint32_t processId, const tool::scenario::ProcessSpec& process) {
    driver_->DefineProcess(processId, process.shortName, process.imagePath, process.administrator);
}

void EmulatedMachine::AddExistingFile(const std::string& ansiPath) {
    // Qualified because the member of the same name hides the free function. The calls of
    // kernelrun::Status are qualified for the same reason.
    kernelrun::AddExistingFile(driver_->machine(), host::AnsiToUtf16(ansiPath));
}

void EmulatedMachine::SetTime(core::TimeOfDay time) {
    driver_->SetTime(time.hour, time.minute, time.second);
}

bool EmulatedMachine::Request(const tool::scenario::RequestSpec& request, bool& denied) {
    RequestResult result;
    // If the driver gives no result but has not halted, the step counts as done and denied keeps
    // the value the caller gave it.
    if (!driver_->Request(RequestFor(driver_->machine().width(), request), &result))
        return !Broke();
    // Both parts are needed: the request was completed, and with STATUS_ACCESS_DENIED. Completion
    // with any other status is no denial.
    denied = result.completed && result.ioStatus == 0xC0000022u;
    return true;
}

bool EmulatedMachine::Launch(const tool::scenario::LaunchSpec& launch, bool& terminated,
                             int32_t& exitStatus) {
    // As in Request, a false result ends the scenario only when the driver has halted.
    if (!driver_->Launch(launch.parentId, launch.processId, launch.create, launch.creatorId,
                         &terminated, &exitStatus))
        return !Broke();
    return true;
}

bool EmulatedMachine::Status(core::CoreStatus& status) {
    // Broke is reached only when the query fails, so a good answer leaves failure_ untouched.
    return driver_->Status(&status) || !Broke();
}

bool EmulatedMachine::Finish() {
    uint32_t status = 0;
    if (!driver_->Unload(&status)) {
        // A halt during the unload already explains the failure, and the status is reported only
        // without one.
        if (!Broke())
            failure_ = "FilterUnload failed with status " + kernelrun::Status(status);
        return false;
    }
    // Asked after the unload, since a loaded driver rightly holds objects. With three left the
    // message names the first and adds "and 2 more".
    const std::vector<std::string> left = driver_->Holdings();
    if (!left.empty()) {
        failure_ = "the driver unloaded leaving " + left.front();
        if (left.size() > 1)
            failure_ += " and " + std::to_string(left.size() - 1) + " more";
        return false;
    }
    return true;
}

}  // namespace kyt::kernelrun
