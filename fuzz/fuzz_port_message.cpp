// Port messages are outside input. The input is a list of operations: raw port
// messages, rule-set images built from compact descriptions (the fuzzer cannot
// guess 607752 bytes), file requests, launches and drains; the rules' verdict is
// checked against the plain scan on every request path, with the exception texts
// folded or exact.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/matcher.h"
#include "driver/core/tests/fake_services.h"

namespace {

using namespace kyt::core;
namespace wire = kyt::wire;

// A cursor over the fuzzer's bytes: p advances as n falls, so p + n stays at the end of the input.
// Once it is used up, Byte gives 0 and Bytes an empty vector, so an operation begun near the end
// still completes.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n > 0 ? (--n, *p++) : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // The low half is read first. Halves of 0x0001 and 0x8000 give 0x80000001, a negative number,
    // so lengths and counts taken from here also test the signed range.
    int32_t I32() {
        uint32_t v = U16();
        v |= static_cast<uint32_t>(U16()) << 16;
        return static_cast<int32_t>(v);
    }
    std::vector<uint8_t> Bytes(size_t want) {
        size_t take = want < n ? want : n;
        std::vector<uint8_t> out(p, p + take);
        p += take;
        n -= take;
        return out;
    }
};

// Short texts from a small alphabet so that paths, rules and exceptions meet.
std::string PathText(Input& in, size_t maxLength) {
    static const char* const kWords[] = {
        "\\",      "Device",       "HarddiskVolume2",          "web", "a",  "A.log",
        "x",       "$Recycle.Bin", "kytTamperProofDriver.txt", "??",  "C:", "desktop.ini",
        "\xC4\xE3"};
    std::string s;
    // At most 23 pieces. The length is tested only before a piece is added, so the text can pass
    // maxLength: at 1,023 of 1,024 bytes, a byte of 255 still adds (255 - 200) * 8 = 440. Callers
    // that copy into fixed fields must clamp.
    size_t words = in.Byte() % 24;
    for (size_t i = 0; i < words && s.size() < maxLength; ++i) {
        uint8_t w = in.Byte();
        if (w >= 240) {
            s.append(static_cast<size_t>(w - 200) * 8, 'a');  // long runs
        } else {
            s += kWords[w % (sizeof kWords / sizeof kWords[0])];
        }
    }
    return s;
}

// Reply buffers are uninitialised on purpose: the core zero-fills what it hands out.
char* ReplyBuffer() {
    // Allocated once and shared by all calls, so it holds what earlier replies left. It must cover
    // the largest size offered, 65,535 * 32 = 2,097,120 bytes in the drain operation.
    static char* buffer = new char[wire::kRecordReplyBytes];
    return buffer;
}

void SendImage(DriverState& state, Input& in) {
    static std::vector<uint8_t> message(12 + wire::kRuleSetImageBytes);
    std::memset(message.data(), 0, message.size());
    int32_t header[3] = {0, 12, static_cast<int32_t>(wire::kRuleSetImageBytes)};
    std::memcpy(message.data(), header, 12);
    auto* image = reinterpret_cast<wire::RuleSetImage*>(message.data() + 12);
    int32_t rules = in.Byte() % 70;
    image->ruleCount = in.Byte() == 0 ? in.I32() : rules;
    image->protectionEnabled = 1;
    image->selfGuardEnabled = in.Byte() & 1;
    image->recordingEnabled = in.Byte() & 1;
    image->skipExplorerRecords = in.Byte() & 1;
    for (int32_t i = 0; i < rules && i < 64 && in.n > 0; ++i) {
        wire::RuleEntry& e = image->rules[i];
        std::vector<uint8_t> flags = in.Bytes(14);  // byte 13: audit
        std::memcpy(&e, flags.data(), flags.size());
        std::string path = PathText(in, 1024);
        e.pathLength = in.Byte() == 7 ? in.I32() : static_cast<int32_t>(path.size());
        std::memcpy(e.path, path.data(), path.size() < 1024 ? path.size() : 1024);
        int32_t count = in.Byte() % 8;
        e.exceptionCount = in.Byte() == 9 ? in.I32() : count;
        for (int32_t j = 0; j < count; ++j) {
            std::string text = PathText(in, 128);
            e.exceptions[j].length = in.Byte() == 5 ? in.I32() : static_cast<int32_t>(text.size());
            std::memcpy(e.exceptions[j].text, text.data(), text.size() < 128 ? text.size() : 128);
        }
    }
    uint32_t returned = 0;
    OnMessage(state, message.data(), static_cast<uint32_t>(message.size()), nullptr, 0, &returned);
}

void SendRaw(DriverState& state, Input& in) {
    std::vector<uint8_t> m = in.Bytes(in.U16() % 2048);
    uint32_t outSize = in.Byte() * 16u;
    uint32_t returned = 0;
    OnMessage(state, m.empty() ? nullptr : m.data(), static_cast<uint32_t>(m.size()),
              outSize == 0 ? nullptr : ReplyBuffer(), outSize, &returned);
    if (returned > outSize)
        __builtin_trap();
}

// Now and then the texts go to the trie, as in a table too large for the automaton.
void MaybeUseTrie(DriverState& state, kyt::core::test::FakeServices& fake, Input& in) {
    if (in.Byte() % 4 != 0 || state.matcher == nullptr || LoadFlag(state.rulesPending) != 0)
        return;
    FreeMatcher(fake, state.matcher);
    state.matcher = BuildMatcher(fake, state.ruleTable, state.exceptionCase, 0);
}

void Request(DriverState& state, kyt::core::test::FakeServices& fake, Input& in) {
    static const uint8_t kMajors[] = {0, 3, 4, 6, 21, 2};
    RequestFacts f{};
    f.majorFunction = kMajors[in.Byte() % 6];
    f.parameter = static_cast<uint32_t>(in.I32());
    if (f.majorFunction == 6)
        f.parameter = in.Byte() % 2 ? 10 : f.parameter % 16;
    std::string name = PathText(in, 70000);
    f.name = name.data();
    f.nameLength = in.Byte() == 3 ? in.I32() % 8 : static_cast<int32_t>(name.size());
    std::string target = PathText(in, 3000);
    std::u16string wide(target.begin(), target.end());
    f.renamePresent = in.Byte() & 1;
    f.renameTarget = wide.data();
    f.renameTargetLength = in.Byte() == 1 ? in.I32() % 2 : static_cast<int32_t>(wide.size());
    f.fileObjectValid = true;
    f.processId = fake.currentPid = 4 + in.Byte();
    uint8_t forms = in.Byte();
    f.nameForm = static_cast<uint8_t>(forms % 3);  // exact, no ANSI form, a forbidden character
    f.targetForm = static_cast<uint8_t>(forms / 3 % 3);
    PreOperation(state, f);
    MaybeUseTrie(state, fake, in);
    std::string probe = name + "\\";
    // The plain scan is quadratic: compare on paths of the usual sizes only.
    if (probe.size() <= 1100 && state.ruleTable.count > 0) {
        Text t{probe.data(), static_cast<uint16_t>(probe.size())};
        uint8_t kind = in.Byte() % 8;
        if (RuleVerdictOf(state, t, kind) != RuleVerdictOfPlain(state, t, kind))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kyt::core::test::FakeServices fake;
    fake.currentName = "w3wp.exe";
    fake.poisonAllocations = false;  // speed; the unit tests keep poisoning on
    for (uintptr_t pid = 4; pid < 260; pid += 3)
        fake.SetImage(pid, "\\Device\\HarddiskVolume1\\p.exe");
    DriverState state{};
    // Exception texts folded (Windows) or exact (the host), by the input's length.
    CoreOptions options;
    options.exceptionCase = (size & 1) != 0 ? TextCase::kExact : TextCase::kFoldAscii;
    if (!InitDriverState(&state, &fake, options))
        return 0;
    Input in{data, size};
    for (int ops = 0; in.n > 0 && ops < 64; ++ops) {
        switch (in.Byte() % 6) {
            case 0:
                SendRaw(state, in);
                break;
            case 1:
                SendImage(state, in);
                break;
            case 2:
                Request(state, fake, in);
                break;
            case 3:
                OnProcessCreate(state, 1 + in.Byte(), 4 + in.Byte(), in.Byte() & 1);
                break;
            case 4: {
                uint32_t outSize = in.U16() * 32u;
                uint32_t returned = 0;
                DrainRecords(state, outSize == 0 ? nullptr : ReplyBuffer(), outSize, &returned);
                if (returned > outSize)
                    __builtin_trap();
                break;
            }
            default:
                fake.second = in.Byte() % 60;
                break;
        }
    }
    ReleaseAllTables(state);
    if (fake.LiveBlocks() != 0 || fake.BadFrees() != 0)
        __builtin_trap();
    return 0;
}
