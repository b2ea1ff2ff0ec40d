// The engine's own checks, shown on the real driver files: where an image is
// loaded, that every import must be implemented with its real convention, that
// a call above a routine's IRQL and a fault are reported at the driver's
// address, and the pool's shadow.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "tools/kernelrun/fltmgr/ports.h"
#include "tools/kernelrun/model/heap.h"
#include "tools/kernelrun/model/threads.h"
#include "tools/kernelrun/pe/symbols.h"
#include "tools/kernelrun/tests/driver_fixture.h"

namespace kyt::kernelrun::testing {
namespace {

pecheck::Bytes FileBytes(Width width) {
    std::ifstream in(DriverPath(width), std::ios::binary);
    return pecheck::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file with one run of bytes replaced (the first occurrence of from).
pecheck::Bytes Patched(pecheck::Bytes bytes, const std::string& from, const std::string& to) {
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << from;
    if (at != bytes.end())
        std::copy(to.begin(), to.end(), at);
    return bytes;
}

TEST_P(EachDriver, IsLoadedAwayFromItsPreferredBaseAndRunsThere) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    EXPECT_NE(d->machine().imageBase(), d->machine().pe().preferredBase);
    EXPECT_FALSE(d->machine().pe().relocations.empty());
}

TEST_P(EachDriver, AnImportTheEngineDoesNotImplementFailsTheLoadNamingIt) {
    PeFile pe;
    ASSERT_EQ(ParsePeFile(Patched(FileBytes(GetParam()), std::string("ZwClose\0", 8),
                                  std::string("ZwClosf\0", 8)),
                          pe),
              "");
    std::string error;
    EXPECT_FALSE(EmulatedDriver::Open(std::move(pe), MachineOptions{}, &error));
    EXPECT_EQ(error, "the engine does not implement ntoskrnl.exe!ZwClosf");
}

TEST_P(EachDriver, ACallAboveARoutinesLevelIsReportedWhereTheDriverMadeIt) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    Machine& m = d->machine();
    // The port's message routine run where the Filter Manager never runs it.
    const std::string prefix = "\\Device\\HarddiskVolume1\\KytSoft\\";
    const auto message = Message(wire::CMD_SET_GUARDED_PREFIX, prefix.data(), prefix.size());
    const ClientPortState& client = m.flt.clientPorts.begin()->second;
    const ServerPortState& server = m.flt.serverPorts.at(client.server);
    UserBuffers buffers(m);
    const uint64_t input = buffers.Place(ClientBuffer::Data(message));
    const uint64_t returned = m.AllocateSystem(4);
    CallbackContext context(m, kServiceProcessId, kDispatchLevel, "MessageNotify");
    context.Call(server.message, {client.connectionCookie, input, message.size(), 0, 0, returned});
    const std::string& why = d->haltReason();
    EXPECT_NE(
        why.find("KeEnterCriticalRegion called at DISPATCH_LEVEL; it allows APC_LEVEL at most"),
        std::string::npos)
        << why;
    EXPECT_NE(why.find(GetParam() == Width::k64 ? "KytGuard64.sys+0x" : "KytGuard.sys+0x"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("NtKernelServices::AcquireExclusive"), std::string::npos) << why;
}

TEST_P(EachDriver, AFaultInTheDriverNamesItsAddress) {
    PeFile original;
    ASSERT_EQ(ParsePeFile(FileBytes(GetParam()), original), "");
    const uint32_t rva = SymbolRva(original, "PreOperationCallback");
    ASSERT_NE(rva, 0u);
    const pecheck::Section* text = pecheck::SectionOf(original.image, rva);
    ASSERT_NE(text, nullptr);
    pecheck::Bytes bytes = original.bytes;
    bytes[text->rawOffset + (rva - text->virtualAddress)] = 0xCC;  // int3
    PeFile pe;
    ASSERT_EQ(ParsePeFile(std::move(bytes), pe), "");
    std::string error;
    auto d = EmulatedDriver::Open(std::move(pe), MachineOptions{}, &error);
    ASSERT_TRUE(d) << error;
    ASSERT_EQ(d->Start(), 0u);
    Request read;
    read.major = kMjRead;
    read.processId = 700;
    read.path = u"\\Device\\HarddiskVolume2\\a.txt";
    RequestResult result;
    EXPECT_FALSE(d->Request(read, &result));
    char where[64];
    std::snprintf(where, sizeof where, "+0x%x (PreOperationCallback+0x0)", rva);
    EXPECT_NE(d->haltReason().find(where), std::string::npos) << d->haltReason();
    EXPECT_NE(d->haltReason().find("breakpoint"), std::string::npos) << d->haltReason();
}

// The i686 routines pop their argument bytes: the engine's count for each must
// be the decoration of the import library the driver was linked against.
TEST(ImportSpecs, AgreeWithTheI686ImportLibraries) {
    std::map<std::string, int> bytes;
    const std::string nm =
        "i686-w64-mingw32-nm -g /usr/i686-w64-mingw32/lib/libntoskrnl.a "
        "/usr/i686-w64-mingw32/lib/libhal.a 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(nm.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const size_t at = word.rfind('@');
            if (at == std::string::npos || at == 0 || at + 1 >= word.size())
                continue;
            const std::string name = word.substr(word[0] == '@' || word[0] == '_' ? 1 : 0,
                                                 at - (word[0] == '@' || word[0] == '_' ? 1 : 0));
            bytes[name.substr(name.rfind("__imp__") == 0 ? 7 : 0)] =
                std::atoi(word.c_str() + at + 1);
        }
    }
    std::ifstream def(std::string(KYT_SOURCE_DIR) + "/driver/kernel/imports/fltmgr.def");
    std::string entry;
    while (std::getline(def, entry)) {
        const size_t at = entry.find('@');
        if (entry.rfind("Flt", 0) == 0 && at != std::string::npos)
            bytes[entry.substr(0, at)] = std::atoi(entry.c_str() + at + 1);
    }
    if (bytes.empty())
        GTEST_SKIP() << "no i686 import libraries here";
    for (const ImportSpec& spec : AllImports()) {
        if (spec.x64Only || spec.conv == Conv::kCdecl)
            continue;
        SCOPED_TRACE(spec.name);
        ASSERT_EQ(bytes.count(spec.name), 1u);
        EXPECT_EQ(bytes[spec.name], 4 * spec.args);
    }
}

TEST(GuestHeap, KnowsEveryByteOfEveryBlock) {
    Cpu cpu(Width::k64);
    const Layout& l = LayoutFor(Width::k64);
    GuestHeap heap(cpu, l.heapBase, l.heapLimit, 16);
    Block info;
    info.tag = 0x48537472;
    const uint64_t a = heap.Allocate(10, info);
    const uint64_t b = heap.Allocate(4096, info);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_TRUE(heap.Accessible(a, 10));
    EXPECT_FALSE(heap.Accessible(a, 11));
    EXPECT_FALSE(heap.Accessible(a - 1, 1));
    EXPECT_NE(
        heap.Describe(a + 10, 1).find("0 bytes past the end of a 10-byte block tagged 'rtSH'"),
        std::string::npos)
        << heap.Describe(a + 10, 1);
    EXPECT_TRUE(heap.Free(a, 0));
    EXPECT_FALSE(heap.Free(a, 0)) << "a second free";
    EXPECT_FALSE(heap.Accessible(a, 1));
    EXPECT_NE(heap.Describe(a, 4).find("that was freed"), std::string::npos);
    EXPECT_TRUE(heap.Accessible(b, 4096));
}

}  // namespace
}  // namespace kyt::kernelrun::testing
