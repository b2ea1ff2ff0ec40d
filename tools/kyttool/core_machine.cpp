/*
 * Turns each step of a scenario into a call of the driver core on one DriverState and hands back
 * what the core answered. Start comes first, because the later calls work on the state it sets up,
 * and Finish releases the tables at the end. Requests and launches first tell the fake kernel
 * which process is current, since the core asks the kernel for it. The bool results say whether
 * the step could be run; the core's verdict travels in the reference parameters.
 */
#include "tools/kyttool/core_machine.h"

#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {

bool CoreMachine::Start() {
    return core::InitDriverState(&state_, &kernel_);
}

bool CoreMachine::Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                          PortReply& reply) {
    // Empty input and a zero output length reach the core as null pointers with length 0.
    // Otherwise reply.output must already hold outputLength bytes, as nothing here resizes it.
    reply.status = core::OnMessage(
        state_, input.empty() ? nullptr : input.data(), static_cast<uint32_t>(input.size()),
        outputLength == 0 ? nullptr : reply.output.data(), outputLength, &reply.returned);
    return true;
}

void CoreMachine::AddProcess(uint32_t processId, const ProcessSpec& process) {
    // The id is left out here; ScenarioKernel::AddProcess sets it from the table key.
    FakeProcess fake;
    fake.shortName = process.shortName;
    fake.imagePath = process.imagePath;
    fake.administrator = process.administrator;
    kernel_.AddProcess(processId, std::move(fake));
}

void CoreMachine::AddExistingFile(const std::string& ansiPath) {
    kernel_.AddExistingFile(ansiPath);
}

namespace {

// Where the Filter Manager would send a rename or link without the object
// manager's links: a bare name into the file's own folder, a device path as it
// is. Any other form is the caller's text, judged by the driver's drive map.
bool Destination(const RequestSpec& request, std::u16string* destination) {
    const std::u16string& target = request.target;
    if (target.empty())
        return false;
    // A rename of "C:\web\a.txt" to "b.txt" gives "C:\web\b.txt". If the source has no backslash,
    // rfind returns npos, npos + 1 wraps to 0 and the target stands alone.
    if (target.find(u'\\') == std::u16string::npos) {
        const std::u16string source = AnsiToUtf16(request.path);
        *destination = source.substr(0, source.rfind(u'\\') + 1) + target;
        return true;
    }
    static const std::u16string kDevice = u"\\device\\";
    // The prefix alone names no device, so at least one more character is required.
    if (target.size() <= kDevice.size())
        return false;
    for (size_t i = 0; i < kDevice.size(); ++i) {
        // Only A to Z are folded for the comparison; the destination keeps the letter case of the
        // target.
        const char16_t c = target[i] >= u'A' && target[i] <= u'Z' ? target[i] + 32 : target[i];
        if (c != kDevice[i])
            return false;
    }
    *destination = target;
    return true;
}

}  // namespace

bool CoreMachine::Request(const RequestSpec& request, bool& denied) {
    core::RequestFacts facts{};
    facts.majorFunction = request.majorFunction;
    facts.parameter = request.parameter;
    facts.name = request.path.data();
    facts.nameLength = static_cast<int32_t>(request.path.size());
    facts.fileObjectValid = request.fileObjectValid;
    facts.processId = request.processId;
    // Declared outside the branch because facts keeps only a pointer into it, which must stay
    // valid until PreOperation returns.
    std::u16string destination;
    if (request.targetPresent) {
        facts.renamePresent = true;
        facts.renameTargetNormalized = Destination(request, &destination);
        // When no destination could be worked out, the core gets the caller's own text, with
        // renameTargetNormalized false.
        const std::u16string& target = facts.renameTargetNormalized ? destination : request.target;
        facts.renameTarget = target.data();
        facts.renameTargetLength = static_cast<int32_t>(target.size());
    }
    kernel_.SetCurrentProcess(request.processId);
    denied = core::PreOperation(state_, facts) == core::kPreOpComplete;
    return true;
}

bool CoreMachine::Launch(const LaunchSpec& launch, bool& terminated, int32_t& exitStatus) {
    kernel_.SetCurrentProcess(launch.creatorId);
    core::OnProcessCreate(state_, launch.parentId, launch.processId, launch.create);
    uint32_t ended = 0;
    // A termination counts only if it hit the launched process. TakeTerminated also clears the
    // record, so it cannot show up again in a later launch.
    terminated = kernel_.TakeTerminated(&ended, &exitStatus) && ended == launch.processId;
    return true;
}

bool CoreMachine::Status(core::CoreStatus& status) {
    core::GetCoreStatus(state_, &status);
    return true;
}

bool CoreMachine::Finish() {
    core::ReleaseAllTables(state_);
    return true;
}

}  // namespace kyt::tool::scenario
