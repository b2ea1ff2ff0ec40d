/*
 * Lets a started process prove that it is the run its environment names. The variables are read
 * once, then the service's record is polled until it holds a process, belongs to another run, or
 * waiting has no more point. `context` may be partly filled even when the claim fails.
 */
#include "platform/host/scm/launch_context.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/host/scm/service_record.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostscm {
namespace {

constexpr auto kClaimWait = std::chrono::seconds(10);

bool ReadEnvironment(LaunchContext& context) {
    const char* root = std::getenv(kEnvRoot);
    const char* name = std::getenv(kEnvService);
    const char* generation = std::getenv(kEnvGeneration);
    if (root == nullptr || name == nullptr || generation == nullptr || *root == '\0' ||
        *name == '\0') {
        return false;
    }
    char* end = nullptr;
    context.generation = std::strtoull(generation, &end, 10);
    context.root = root;
    context.name = host::Utf8ToUtf16(name);
    // The first test refuses text without a number, the second refuses trailing characters, as in
    // "12x".
    return end != generation && *end == '\0';
}

}  // namespace

bool ClaimLaunchContext(LaunchContext& context) {
    if (!ReadEnvironment(context)) {
        return false;
    }
    const ProcessId self = IdentifyProcess(static_cast<std::uint32_t>(getpid()));
    const auto deadline = std::chrono::steady_clock::now() + kClaimWait;
    while (true) {
        const ServiceRecord record = ReadRecord(context.root, context.name);
        if (record.generation != context.generation) {
            return false;
        }
        // Pid 0 means the process has not been recorded yet. The start time is compared too,
        // because the system can reuse a pid.
        if (record.process.pid != 0) {
            return record.process.pid == self.pid && record.process.startTime == self.startTime;
        }
        // Without a living supervisor nobody is left to write the process, so waiting out the
        // deadline would be useless.
        if (!IsAlive(record.supervisor) || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace kyt::hostscm
