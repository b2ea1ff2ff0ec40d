/*
 * Answers one access question by running it through a driver state built for that question alone.
 * Prepare turns the request's texts into the forms the core takes, Load sends the guarded folder,
 * rule set and drive map as control messages, and the pending set is applied before anything is
 * judged. Refused then obtains the outcome, while ExplainRuleDecision separately gives the rule
 * behind it; NameDecider compares the two and looks the task up in the config text.
 */
#include "admin/check.h"

#include <vector>

#include "admin/check_kernel.h"
#include "admin/task_path.h"
#include "admin/task_places.h"
#include "admin/text_936.h"
#include "common/config/config_reader.h"
#include "common/config/stored_form.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "driver/core/core.h"
#include "platform/debug_output.h"
#include "service/driver_link.h"
#include "service/rule_set_image.h"

namespace kyt::admin {
namespace {

constexpr uint32_t kAskingPid = 1000;
constexpr uint32_t kLaunchedPid = 2000;
constexpr uint32_t kFileCreate = 0x02000000;  // disposition FILE_CREATE
constexpr uint32_t kDispositionClass = 13;
constexpr uint32_t kRenameClass = 10;
// The service always sends its installation folder before any request is judged; the
// self-guard would otherwise cover every path.
constexpr char kStandInFolder[] = "\\Device\\HarddiskVolume1\\Program Files\\KytGuard\\";

// The build's debugger texts are not part of the answer.
class SilentDebugger : public os::DebugOutput {
  public:
    void WriteAnsi(std::string_view) override {}
    void WriteWide(std::u16string_view) override {}
};

struct Question {
    CheckOp op = CheckOp::Read;
    std::string ansiPath;
    std::string devicePath;
    std::string process;
    std::string guarded;  // device form, ending in "\"
};

// The core takes one contiguous message, so header and payload are joined: a 10-byte payload gives
// sizeof header + 10 bytes, with 10 in the length field. No reply buffer is passed, and reason
// changes only on failure.
bool Send(core::DriverState& state, int32_t command, const void* bytes, size_t length,
          std::string& reason) {
    const wire::ControlMessageHeader header{command, static_cast<int32_t>(wire::kHeaderBytes),
                                            static_cast<int32_t>(length)};
    const auto* head = reinterpret_cast<const uint8_t*>(&header);
    std::vector<uint8_t> message(head, head + sizeof header);
    const auto* payload = static_cast<const uint8_t*>(bytes);
    message.insert(message.end(), payload, payload + length);
    uint32_t returned = 0;
    const uint32_t status = core::OnMessage(
        state, message.data(), static_cast<uint32_t>(message.size()), nullptr, 0, &returned);
    if (status != wire::kStatusSuccess)
        reason = "the driver core refused command " + std::to_string(command);
    return status == wire::kStatusSuccess;
}

// The name is borrowed from q, so q must stay alive and unchanged while the facts are in use.
core::RequestFacts Facts(const Question& q) {
    core::RequestFacts f{};
    f.name = q.devicePath.data();
    f.nameLength = static_cast<int32_t>(q.devicePath.size());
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
        // Both arrive as set-information requests; only the class in parameter tells them apart,
        // 13 for a delete and 10 for a rename.
        case CheckOp::Delete:
        case CheckOp::Rename:
            f.majorFunction = core::IRP_MJ_SET_INFORMATION;
            f.parameter = q.op == CheckOp::Delete ? kDispositionClass : kRenameClass;
            break;
        case CheckOp::Exec:
            break;
    }
    return f;
}

// Indexed by the enum's value, so the table must keep the order of CheckOp: Delete is 2 and picks
// kKindDelete.
uint8_t Kind(CheckOp op) {
    constexpr uint8_t kKinds[] = {core::kKindRead,    core::kKindModify, core::kKindDelete,
                                  core::kKindExecute, core::kKindCreate, core::kKindRename};
    return kKinds[static_cast<size_t>(op)];
}

bool Refused(core::DriverState& state, CheckKernel& kernel, const Question& q) {
    kernel.SetCurrentProcess(kAskingPid);
    // A launch goes through the process-creation entry, not PreOperation, and its outcome is read
    // from the kernel: refused means the launched process was terminated.
    if (q.op == CheckOp::Exec) {
        core::OnProcessCreate(state, kAskingPid, kLaunchedPid, true);
        return kernel.Terminated(kLaunchedPid);
    }
    core::RequestFacts facts = Facts(q);
    // A rename within its own folder: the new name is the old one with "~" added.
    const std::u16string target = AnsiToWide("\\??\\" + q.ansiPath + "~");
    if (q.op == CheckOp::Rename) {
        facts.renamePresent = true;
        facts.renameTarget = target.data();
        facts.renameTargetLength = static_cast<int32_t>(target.size());
    }
    return core::PreOperation(state, facts) == core::kPreOpComplete;
}

// Also true when no image is built: nothing is sent, refused keeps its false, and rulesSent tells
// this case from a judged one.
bool Load(core::DriverState& state, const std::string& configText, const DeviceDriveMap& drives,
          const Question& q, CheckAnswer& answer, std::string& reason) {
    SilentDebugger debugger;
    os::ScopedArea<os::DebugOutput> scope(debugger);
    const auto image = BuildRuleSetImage(configText, drives);
    answer.rulesSent = image != nullptr;
    if (!image)
        return true;
    const std::string map = DriveMapPayload(drives);
    // The chain stops at the first refused command, so reason names that one. An empty drive map
    // is left out and is no failure.
    return Send(state, wire::CMD_SET_GUARDED_PREFIX, q.guarded.data(), q.guarded.size(), reason) &&
           Send(state, wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image, reason) &&
           (map.empty() || Send(state, wire::CMD_SET_DRIVE_MAP, map.data(), map.size(), reason));
}

bool Prepare(const DeviceDriveMap& drives, const CheckRequest& r, Question& q,
             std::string& reason) {
    std::string path;
    std::string folder;
    if (!NormaliseTaskPath(r.path, path, reason) ||
        (!r.productFolder.empty() && !NormaliseTaskPath(r.productFolder, folder, reason)))
        return false;
    if (!Utf8To936(path, q.ansiPath) || !Utf8To936(r.process, q.process) || q.process.empty() ||
        !Utf8To936(folder, q.guarded)) {
        reason = "a path or name code page 936 cannot store";
        return false;
    }
    q.op = r.op;
    q.devicePath = ToDevicePath(drives, q.ansiPath);
    if (q.guarded.empty()) {
        q.guarded = kStandInFolder;
    } else {
        q.guarded = ToDevicePath(drives, q.guarded);
        // Without the closing separator, a prefix for the folder App would also match a neighbour
        // named Application.
        if (q.guarded.back() != '\\')
            q.guarded += '\\';
    }
    return true;
}

// The task the service turned into rule `rule`: the rule-th enabled task with a path.
void NameDecider(const std::string& configText, CheckAnswer& a) {
    // Outcome and verdict must agree before a task is named: a request refused although the
    // verdict is kAllow returns here.
    if (a.why.rule < 0 || (a.why.verdict == core::RuleVerdict::kDeny) != a.refused)
        return;  // no task, or the driver's own checks decided
    const ConfigDocument d = ParseConfigDocument(DecipherFromText(configText));
    int32_t seen = 0;
    for (size_t number = 1; number <= d.tasks.size(); ++number) {
        const ConfigTask& t = d.tasks[number - 1];
        // seen++ runs only for an enabled task with a path, so skipped tasks use up no rule
        // number. With tasks 1 and 3 enabled and 2 off, rule 1 passes task 1 (seen 0), skips 2 and
        // stops at task 3 (seen 1).
        if (!IsFlagOn(t[TaskElement::Enabled]) || t[TaskElement::MainPath].empty() ||
            seen++ != a.why.rule)
            continue;
        const Namesakes namesakes = NamesakesOf(t);
        a.task = number;
        a.taskPath = Utf8From936(t[TaskElement::MainPath]);
        a.taskCoversNamesakes = namesakes.path;
        const auto pieces = SplitAnsi(t[TaskElement::SubPath], "|", 0);
        const auto j = static_cast<size_t>(a.why.exception);
        // The exception is an index into the pieces of SubPath, 1 being the second; a negative
        // index or one past the end leaves the exception text empty.
        if (a.why.exception >= 0 && j < pieces.size()) {
            a.exception = Utf8From936(pieces[j]);
            for (size_t k : namesakes.exceptions)
                a.exceptionCoversNamesakes = a.exceptionCoversNamesakes || k == j;
        }
        return;
    }
}

}  // namespace

// The word's index is cast to CheckOp, so the words must follow the enum's order. Matching is
// case-sensitive, and op keeps its value on failure.
bool ParseCheckOp(const std::string& word, CheckOp& op) {
    constexpr const char* kWords[] = {"read", "write", "delete", "exec", "create", "rename"};
    for (size_t i = 0; i < 6; ++i) {
        if (word == kWords[i]) {
            op = static_cast<CheckOp>(i);
            return true;
        }
    }
    return false;
}

CheckAnswer Check(const std::string& configText, const DeviceDriveMap& drives,
                  const CheckRequest& request, std::string& reason) {
    CheckAnswer answer;
    Question q;
    if (!Prepare(drives, request, q, reason))
        return answer;
    // The launched process takes the asked path as its image, which is how an exec question brings
    // the path to the core.
    CheckKernel kernel(
        {kAskingPid, q.process, AnsiToWide("\\Device\\HarddiskVolume1\\check\\" + q.process)},
        {kLaunchedPid, "check.exe", AnsiToWide(q.devicePath)});
    core::DriverState state{};
    if (!core::InitDriverState(&state, &kernel)) {
        reason = "the driver core could not start";
        return answer;
    }
    const std::string text = configText.substr(0, configText.find('\0'));
    answer.devicePath = q.devicePath;
    answer.answered = Load(state, text, drives, q, answer, reason);
    if (answer.answered && answer.rulesSent) {
        core::ApplyPendingRuleSet(state);  // the launch guard never applies it
        answer.refused = Refused(state, kernel, q);
        answer.why = core::ExplainRuleDecision(
            state, core::Text{q.devicePath.data(), static_cast<uint16_t>(q.devicePath.size())},
            Kind(q.op));
        answer.recordedOnly = !answer.refused && answer.why.verdict == core::RuleVerdict::kAudit;
        NameDecider(text, answer);
    }
    // Also reached when Load fails partway, so what the commands already accepted have built is
    // released too.
    core::ReleaseAllTables(state);
    return answer;
}

DeviceDriveMap MachineDriveMap() {
    return GetDeviceDriveMap();
}

}  // namespace kyt::admin
