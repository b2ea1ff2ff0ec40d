/*
 * Answers what a driver core would decide about one file access or program launch, without a real
 * driver. AskCore builds a session with a fake kernel and an asking process, translates the path
 * to device form and has Load send the prefix, rules and drive map as messages. The pending rules
 * are then applied, Refused plays the request or launch, and the same state is asked which rule
 * explains the result. Everything rests on that one session, so loading must come before asking.
 */
#include "tools/kyttool/check_machine.h"

#include <sstream>

#include "driver/core/core.h"
#include "platform/debug_output.h"
#include "service/driver_link.h"
#include "service/rule_set_image.h"
#include "tools/kyttool/scenario_port.h"
#include "tools/kyttool/scenario_session.h"

namespace kyt::tool {
namespace {

constexpr uint32_t kAskingPid = 1000;
constexpr uint32_t kLaunchedPid = 2000;
constexpr uint32_t kFileCreate = 0x02000000;  // disposition FILE_CREATE
constexpr uint32_t kDispositionClass = 13;
constexpr uint32_t kRenameClass = 10;
// The service always sends its installation folder before any request is judged; the
// self-guard would otherwise cover every path. config.db's host folder has no Windows
// name, so a fixed one stands for it.
constexpr char kInstallFolder[] = "\\Device\\HarddiskVolume1\\Program Files\\KytGuard\\";

// The build's debugger texts are not part of the answer.
class SilentDebugger : public os::DebugOutput {
  public:
    void WriteAnsi(std::string_view) override {}
    void WriteWide(std::u16string_view) override {}
};

// Fails in two ways: the message does not go through, or the core answers with a status other than
// success. Only the second writes its reason here.
bool Send(scenario::Session& s, int32_t command, const void* bytes, size_t length,
          std::string& reason) {
    scenario::PortReply reply;
    if (!scenario::SendMessage(s, scenario::BuildMessage(command, bytes, length), 0, reply, reason))
        return false;
    if (reply.status != wire::kStatusSuccess)
        reason = "the driver core refused command " + std::to_string(command);
    return reply.status == wire::kStatusSuccess;
}

std::u16string Wide(std::string_view ansi) {
    return std::u16string(ansi.begin(), ansi.end());  // targets are ASCII in the tests
}

// The result borrows the bytes of device, which must outlive it.
core::RequestFacts Facts(const CheckQuestion& q, const std::string& device) {
    core::RequestFacts f{};
    f.name = device.data();
    f.nameLength = static_cast<int32_t>(device.size());
    f.fileObjectValid = true;
    f.processId = kAskingPid;
    switch (q.op) {
        case CheckOp::Read:
            f.majorFunction = core::IRP_MJ_READ;
            break;
        case CheckOp::Write:
            f.majorFunction = core::IRP_MJ_WRITE;
            break;
        case CheckOp::Create:
            f.majorFunction = core::IRP_MJ_CREATE;
            f.parameter = kFileCreate;
            break;
        case CheckOp::Delete:
        case CheckOp::Rename:
            f.majorFunction = core::IRP_MJ_SET_INFORMATION;
            // Deletion and renaming share one major function; the information class in parameter,
            // 13 or 10, tells them apart.
            f.parameter = q.op == CheckOp::Delete ? kDispositionClass : kRenameClass;
            break;
        // A launch is no file request; Refused handles it before calling Facts.
        case CheckOp::Exec:
            break;
    }
    return f;
}

// Used for the explanation only; the verdict itself comes from Refused. The last return covers a
// value outside the enumeration.
uint8_t Kind(CheckOp op) {
    switch (op) {
        case CheckOp::Read:
            return core::kKindRead;
        case CheckOp::Write:
            return core::kKindModify;
        case CheckOp::Delete:
            return core::kKindDelete;
        case CheckOp::Exec:
            return core::kKindExecute;
        case CheckOp::Create:
            return core::kKindCreate;
        case CheckOp::Rename:
            return core::kKindRename;
    }
    return core::kKindNone;
}

bool Refused(scenario::Session& s, const CheckQuestion& q, const std::string& device) {
    // A launch is judged through the process notification instead of PreOperation. The core shows
    // refusal by terminating the new process, so the answer is yes only if the recorded
    // termination names pid 2000.
    if (q.op == CheckOp::Exec) {
        scenario::FakeProcess launched;
        launched.shortName = "check.exe";
        launched.imagePath = Wide(device);
        s.kernel.AddProcess(kLaunchedPid, launched);
        s.kernel.SetCurrentProcess(kAskingPid);
        core::OnProcessCreate(s.state, kAskingPid, kLaunchedPid, true);
        uint32_t ended = 0;
        int32_t status = 0;
        return s.kernel.TakeTerminated(&ended, &status) && ended == kLaunchedPid;
    }
    core::RequestFacts facts = Facts(q, device);
    // A rename within its own folder: the new name is the old one with "~" added.
    const std::u16string target = Wide("\\??\\" + q.ansiPath + "~");
    // target stands outside this block because facts keeps a pointer into it until PreOperation
    // has run.
    if (q.op == CheckOp::Rename) {
        facts.renamePresent = true;
        facts.renameTarget = target.data();
        facts.renameTargetLength = static_cast<int32_t>(target.size());
    }
    s.kernel.SetCurrentProcess(kAskingPid);
    return core::PreOperation(s.state, facts) == core::kPreOpComplete;
}

bool Load(scenario::Session& s, const CheckQuestion& q, CheckAnswer& answer, std::string& reason) {
    SilentDebugger debugger;
    os::ScopedArea<os::DebugOutput> scope(debugger);
    const auto image = BuildRuleSetImage(q.fileText, q.drives);
    // No image is a valid outcome, not an error: Load returns true with rulesSent false, and
    // AskCore then skips the question, leaving refused false.
    answer.rulesSent = image != nullptr;
    if (!image)
        return true;
    const std::string drives = DriveMapPayload(q.drives);
    // The length leaves out the terminating zero. Each send runs only if the one before succeeded,
    // and an empty drive map is not sent.
    return Send(s, wire::CMD_SET_GUARDED_PREFIX, kInstallFolder, sizeof kInstallFolder - 1,
                reason) &&
           Send(s, wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image, reason) &&
           (drives.empty() ||
            Send(s, wire::CMD_SET_DRIVE_MAP, drives.data(), drives.size(), reason));
}

}  // namespace

bool ParseCheckOp(const std::string& word, CheckOp& op) {
    constexpr const char* kWords[] = {"read", "write", "delete", "exec", "create", "rename"};
    // The index becomes the enumerator, so the words must keep the order of CheckOp: "delete" is
    // at 2, which is CheckOp::Delete.
    for (size_t i = 0; i < 6; ++i) {
        if (word == kWords[i]) {
            op = static_cast<CheckOp>(i);
            return true;
        }
    }
    return false;
}

bool AskCore(const CheckQuestion& q, CheckAnswer& answer, std::string& reason) {
    std::ostringstream ignored;
    scenario::Session session(ignored, ignored, ".");
    if (!core::InitDriverState(&session.state, &session.kernel)) {
        reason = "the driver core could not start";
        return false;
    }
    scenario::FakeProcess asking;
    asking.shortName = q.process;
    asking.imagePath = Wide("\\Device\\HarddiskVolume1\\check\\" + q.process);
    session.kernel.AddProcess(kAskingPid, asking);
    answer.devicePath = ToDevicePath(q.drives, q.ansiPath);
    bool ok = Load(session, q, answer, reason);
    if (ok && answer.rulesSent) {
        core::ApplyPendingRuleSet(session.state);  // the launch guard never applies it
        answer.refused = Refused(session, q, answer.devicePath);
        const std::string& d = answer.devicePath;
        answer.why = core::ExplainRuleDecision(
            session.state, core::Text{d.data(), static_cast<uint16_t>(d.size())}, Kind(q.op));
    }
    // Also reached when loading failed; only a core that never started returns earlier.
    core::ReleaseAllTables(session.state);
    return ok;
}

}  // namespace kyt::tool
