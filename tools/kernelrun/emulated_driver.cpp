#include "tools/kernelrun/emulated_driver.h"

#include <cstddef>
#include <cstring>

#include "driver/core/wire.h"
#include "tools/kernelrun/model/clock.h"
#include "tools/kernelrun/model/format.h"
#include "tools/kernelrun/model/pool.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr char16_t kRegistryPath[] =
    u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KytGuard";
constexpr char kLayerFunction[] = "_ZN3kyt6kernel5LayerEv";
constexpr char kStatusFunction[] =
    "_ZN3kyt4core13GetCoreStatusERNS0_11DriverStateEPNS0_10CoreStatusE";

// The driver fills a CoreStatus of its own width; its fields are fixed-width,
// so the host's layout is the driver's.
static_assert(sizeof(core::CoreStatus) == 1052);
static_assert(offsetof(core::CoreStatus, ruleCount) == 4);
static_assert(offsetof(core::CoreStatus, prefixLength) == 22);
static_assert(offsetof(core::CoreStatus, prefix) == 24);

uint64_t CountedString(Machine& m, const std::u16string& text) {
    const uint64_t block = m.AllocateSystem(2u * m.pointerBytes() + text.size() * 2 + 2);
    const uint64_t units = block + 2u * m.pointerBytes();
    m.cpu().Write(units, text.data(), text.size() * 2);
    m.WriteU16(block, static_cast<uint16_t>(text.size() * 2));
    m.WriteU16(block + 2, static_cast<uint16_t>(text.size() * 2 + 2));
    m.WritePointer(block + m.pointerBytes(), units);
    return block;
}

}  // namespace

EmulatedDriver::EmulatedDriver(PeFile pe) : pe_(std::move(pe)) {}

EmulatedDriver::~EmulatedDriver() = default;

std::unique_ptr<EmulatedDriver> EmulatedDriver::Open(const std::string& path,
                                                     const MachineOptions& options,
                                                     std::string* error) {
    PeFile pe;
    const std::string why = ReadPeFile(path, pe);
    if (!why.empty()) {
        *error = why;
        return nullptr;
    }
    return Open(std::move(pe), options, error);
}

std::unique_ptr<EmulatedDriver> EmulatedDriver::Open(PeFile pe, const MachineOptions& options,
                                                     std::string* error) {
    std::unique_ptr<EmulatedDriver> driver(new EmulatedDriver(std::move(pe)));
    driver->machine_ = Machine::Load(driver->pe_, options, error);
    if (!driver->machine_)
        return nullptr;
    Machine& m = *driver->machine_;
    ProcessState& system = EnsureProcess(m, kSystemProcessId);
    system.shortName = options.hideSystemName ? "" : "System";
    GiveProcessObject(m, system);
    SetLocalTime(m, 0, 0, 0);
    return driver;
}

uint32_t EmulatedDriver::Start() {
    Machine& m = *machine_;
    m.kernel.driverObject = m.AllocateSystem(m.width() == Width::k64 ? 0x150 : 0xA8);
    m.WriteU16(m.kernel.driverObject, 4);  // IO_TYPE_DRIVER
    const uint64_t registry = CountedString(m, kRegistryPath);
    uint32_t result = 0;
    {
        CallbackContext context(m, kSystemProcessId, kPassiveLevel, "DriverEntry");
        result = static_cast<uint32_t>(context.Call(m.imageBase() + m.pe().image.entryPoint,
                                                    {m.kernel.driverObject, registry}));
    }
    m.FreeSystem(registry);
    loaded_ = !m.halted() && static_cast<int32_t>(result) >= 0;
    return result;
}

size_t EmulatedDriver::Mount(const VolumeSpec& spec) {
    return MountVolume(*machine_, spec);
}

void EmulatedDriver::DefineProcess(uint32_t processId, const std::string& shortName,
                                   const std::u16string& imagePath, bool administrator) {
    ProcessState& p = EnsureProcess(*machine_, processId);
    p.imagePath = imagePath;
    p.shortName = shortName;
    p.terminated = false;
    p.administrator = administrator;
    if (p.object == 0)
        GiveProcessObject(*machine_, p);
    else
        SetProcessName(*machine_, p, shortName);
}

void EmulatedDriver::SetTime(int hour, int minute, int second) {
    SetLocalTime(*machine_, hour, minute, second);
}

uint32_t EmulatedDriver::Connect(uint32_t processId) {
    if (client_ != 0)
        return 0;
    return ConnectClient(*machine_, std::u16string(wire::kPortName), processId, &client_);
}

uint32_t EmulatedDriver::Send(const ClientBuffer& input, const ClientBuffer& output,
                              uint32_t* returned, std::vector<uint8_t>* reply) {
    return SendMessage(*machine_, client_, input, output, returned, reply);
}

void EmulatedDriver::Disconnect() {
    if (client_ != 0)
        DisconnectClient(*machine_, client_);
    client_ = 0;
}

bool EmulatedDriver::Request(const kernelrun::Request& request, RequestResult* result) {
    return SendRequest(*machine_, request, result);
}

bool EmulatedDriver::Launch(uint32_t parentId, uint32_t processId, bool create, uint32_t creatorId,
                            bool* terminated, int32_t* exitStatus) {
    Machine& m = *machine_;
    *terminated = false;
    const size_t before = m.kernel.terminations.size();
    const std::vector<uint64_t> routines = m.kernel.notifyRoutines;
    for (uint64_t routine : routines) {
        CallbackContext context(m, creatorId, kPassiveLevel, "the process notify routine");
        context.Call(routine, {parentId, processId, create ? 1u : 0u});
        if (m.halted())
            return false;
    }
    for (size_t i = before; i < m.kernel.terminations.size(); ++i) {
        if (m.kernel.terminations[i].first == processId) {
            *terminated = true;
            *exitStatus = m.kernel.terminations[i].second;
        }
    }
    return true;
}

bool EmulatedDriver::Status(core::CoreStatus* status) {
    Machine& m = *machine_;
    const uint64_t layer = m.Symbol(kLayerFunction);
    const uint64_t report = m.Symbol(kStatusFunction);
    if (layer == 0 || report == 0) {
        m.Violation("the driver file has no symbols for the core's status");
        return false;
    }
    const uint64_t block = m.AllocateSystem(sizeof(core::CoreStatus));
    {
        CallbackContext context(m, kSystemProcessId, kPassiveLevel, "GetCoreStatus");
        const uint64_t state = context.Call(layer, {}, Conv::kCdecl);
        context.Call(report, {state, block}, Conv::kCdecl);
    }
    if (!m.halted())
        m.cpu().Read(block, status, sizeof *status);
    m.FreeSystem(block);
    return !m.halted();
}

bool EmulatedDriver::Unload(uint32_t* status) {
    Machine& m = *machine_;
    *status = 0;
    if (!loaded_ || m.flt.filter.unload == 0) {
        m.Violation("the driver cannot be unloaded: it has no filter unload routine");
        return false;
    }
    {
        CallbackContext context(m, kSystemProcessId, kPassiveLevel, "FilterUnload");
        *status = static_cast<uint32_t>(context.Call(m.flt.filter.unload, {0}));
    }
    if (m.halted() || static_cast<int32_t>(*status) < 0)
        return false;
    loaded_ = false;
    client_ = 0;
    return true;
}

std::vector<std::string> EmulatedDriver::Holdings() const {
    const Machine& m = *machine_;
    std::vector<std::string> out;
    m.heap().ForEachLive([&](const Block& b) {
        if (b.owner == Owner::kDriver)
            out.push_back("pool: " + std::to_string(b.size) + " bytes tagged " + TagName(b.tag) +
                          " allocated at " + m.Where(b.caller));
    });
    for (const auto& [address, r] : m.kernel.resources)
        out.push_back("ERESOURCE at " + m.Where(address) + " not deleted (initialized at " +
                      m.Where(r.initializedAt) + ")");
    for (const auto& [value, h] : m.kernel.handles)
        out.push_back("handle " + Hex(value) + " opened at " + m.Where(h.openedAt));
    for (const auto& [object, r] : m.kernel.references)
        out.push_back(
            std::string(r.kind == ObjectKind::kToken ? "the primary token" : "the object") +
            " of process " + std::to_string(r.processId) + " referenced at " + m.Where(r.takenAt) +
            " and not dereferenced");
    for (const auto& [block, name] : m.flt.names)
        out.push_back("file name information requested at " + m.Where(name.requestedAt));
    for (uint64_t routine : m.kernel.notifyRoutines)
        out.push_back("process notify routine " + m.Where(routine) + " still registered");
    if (m.flt.filter.registered)
        out.push_back("the filter is still registered");
    for (const auto& [handle, port] : m.flt.serverPorts) {
        if (port.open)
            out.push_back("the server port is still open");
    }
    for (const auto& [handle, client] : m.flt.clientPorts) {
        if (client.open)
            out.push_back("a client port is still open");
    }
    for (size_t i = 0; i < m.flt.descriptors.size(); ++i)
        out.push_back("a security descriptor was not freed");
    return out;
}

}  // namespace kyt::kernelrun
