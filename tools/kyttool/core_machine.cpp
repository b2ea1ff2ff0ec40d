#include "tools/kyttool/core_machine.h"

namespace kyt::tool::scenario {

bool CoreMachine::Start() {
    return core::InitDriverState(&state_, &kernel_);
}

bool CoreMachine::Message(const std::vector<uint8_t>& input, uint32_t outputLength,
                          PortReply& reply) {
    reply.status = core::OnMessage(
        state_, input.empty() ? nullptr : input.data(), static_cast<uint32_t>(input.size()),
        outputLength == 0 ? nullptr : reply.output.data(), outputLength, &reply.returned);
    return true;
}

void CoreMachine::AddProcess(uint32_t processId, const ProcessSpec& process) {
    FakeProcess fake;
    fake.shortName = process.shortName;
    fake.imagePath = process.imagePath;
    fake.administrator = process.administrator;
    kernel_.AddProcess(processId, std::move(fake));
}

void CoreMachine::AddExistingFile(const std::string& ansiPath) {
    kernel_.AddExistingFile(ansiPath);
}

bool CoreMachine::Request(const RequestSpec& request, bool& denied) {
    core::RequestFacts facts{};
    facts.majorFunction = request.majorFunction;
    facts.parameter = request.parameter;
    facts.name = request.path.data();
    facts.nameLength = static_cast<int32_t>(request.path.size());
    facts.fileObjectValid = request.fileObjectValid;
    facts.processId = request.processId;
    if (request.targetPresent) {
        facts.renamePresent = true;
        facts.renameTarget = request.target.data();
        facts.renameTargetLength = static_cast<int32_t>(request.target.size());
    }
    kernel_.SetCurrentProcess(request.processId);
    denied = core::PreOperation(state_, facts) == core::kPreOpComplete;
    return true;
}

bool CoreMachine::Launch(const LaunchSpec& launch, bool& terminated, int32_t& exitStatus) {
    kernel_.SetCurrentProcess(launch.creatorId);
    core::OnProcessCreate(state_, launch.parentId, launch.processId, launch.create);
    uint32_t ended = 0;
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
