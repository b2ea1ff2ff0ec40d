// The communication port: its security descriptor, the server port, client
// connections made by the model's clients, and messages with client buffers.
#include "tools/kernelrun/fltmgr/ports.h"

#include <cstring>

#include "tools/kernelrun/fltmgr/filter.h"
#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/handles.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

// Nothing here fills the block: a descriptor is recognised by its address in m.flt.descriptors,
// not by its contents.
constexpr uint64_t kDescriptorBytes = 0x40;

void BuildDescriptor(Machine& m, ImportCall& call) {
    const uint64_t descriptor = m.AllocateSystem(kDescriptorBytes);
    if (descriptor == 0)
        return;
    if (!m.CheckedWrite(call.Arg(0), &descriptor, m.pointerBytes(),
                        "FltBuildDefaultSecurityDescriptor")) {
        m.FreeSystem(descriptor);
        return;
    }
    // Recorded only after the driver has received the pointer; when that write fails the block is
    // freed and never enters the set.
    m.flt.descriptors.insert(descriptor);
    call.Return(status::kSuccess);
}

void FreeDescriptor(Machine& m, ImportCall& call) {
    // erase tests and removes in one step, so a second free of the same address is reported
    // instead of reaching FreeSystem.
    if (m.flt.descriptors.erase(call.Arg(0)) == 0) {
        m.Violation("FltFreeSecurityDescriptor of a descriptor it did not build");
        return;
    }
    m.FreeSystem(call.Arg(0));
}

// Returns true only when both name and descriptor are filled in and acceptable; each failure
// reports a violation or follows a failed checked read, so CreatePort just returns.
bool ReadPortAttributes(Machine& m, uint64_t oa, std::u16string* name, uint64_t* descriptor) {
    const FltLayout& l = FltLayoutFor(m.width());
    std::vector<uint8_t> raw(l.oaBytes);
    if (oa == 0) {
        m.Violation("FltCreateCommunicationPort without object attributes");
        return false;
    }
    // Reads the whole structure once as a check, so that the single fields read below lie in a
    // range already known to be readable.
    if (!m.CheckedRead(oa, raw.data(), raw.size(), "FltCreateCommunicationPort"))
        return false;
    const uint32_t attributes = m.ReadU32(oa + l.oaAttributes);
    if ((attributes & kObjKernelHandle) == 0) {
        m.Violation("FltCreateCommunicationPort without OBJ_KERNEL_HANDLE");
        return false;
    }
    *descriptor = m.ReadPointer(oa + l.oaDescriptor);
    // Membership in the set means built by BuildDescriptor and not yet freed, so a null, freed or
    // hand-made descriptor fails here.
    if (m.flt.descriptors.count(*descriptor) == 0) {
        m.Violation(
            "FltCreateCommunicationPort without a security descriptor it built "
            "(the port would be open to every account)");
        return false;
    }
    const uint64_t objectName = m.ReadPointer(oa + l.oaName);
    if (objectName == 0) {
        m.Violation("FltCreateCommunicationPort without a port name");
        return false;
    }
    if (!m.ReadUnicodeString(objectName, name, "FltCreateCommunicationPort"))
        return false;
    if (name->empty() || (*name)[0] != u'\\') {
        m.Violation("a port name must start with \\");
        return false;
    }
    return true;
}

// Validates everything before it stores anything: a port enters serverPorts only after its
// attributes, callbacks, limit and name have passed and the handle has reached the driver.
void CreatePort(Machine& m, ImportCall& call) {
    if (!IsRegisteredFilter(m, call.Arg(0), "FltCreateCommunicationPort"))
        return;
    ServerPortState port;
    uint64_t descriptor = 0;
    if (!ReadPortAttributes(m, call.Arg(2), &port.name, &descriptor))
        return;
    port.cookie = call.Arg(3);
    port.connect = call.Arg(4);
    port.disconnect = call.Arg(5);
    port.message = call.Arg(6);
    // The cast to signed lets a limit such as 0xFFFFFFFF show up as -1 and fail the positive check
    // below.
    port.maxConnections = static_cast<int32_t>(call.Arg(7));
    // Zero passes this loop because the message routine is optional; connect and disconnect are
    // required separately below. SendMessage answers kNotImplemented for a port without a message
    // routine.
    for (uint64_t callback : {port.connect, port.disconnect, port.message}) {
        if (callback != 0 && !m.InCode(callback)) {
            m.Violation("FltCreateCommunicationPort with a callback outside the code");
            return;
        }
    }
    if (port.connect == 0 || port.disconnect == 0 || port.maxConnections <= 0) {
        m.Violation(
            "FltCreateCommunicationPort needs connect and disconnect routines and a "
            "positive connection limit");
        return;
    }
    for (const auto& [handle, other] : m.flt.serverPorts) {
        // Only open ports hold their name. A closed port keeps its entry in the map, but its name
        // can be registered again.
        if (other.open && FoldAscii(other.name) == FoldAscii(port.name)) {
            call.Return(status::kObjectNameCollision);
            return;
        }
    }
    const uint64_t handle = m.NewOpaque();
    // Written before the map is changed, so a bad output pointer leaves no port behind.
    if (!m.CheckedWrite(call.Arg(1), &handle, m.pointerBytes(), "FltCreateCommunicationPort"))
        return;
    port.open = true;
    m.flt.serverPorts[handle] = port;
    call.Return(status::kSuccess);
}

void ClosePort(Machine& m, ImportCall& call) {
    auto it = m.flt.serverPorts.find(call.Arg(0));
    if (it == m.flt.serverPorts.end() || !it->second.open) {
        m.Violation("FltCloseCommunicationPort of a port that is not open");
        return;
    }
    // The entry itself must remain too, since ServerOf goes through it to find the callbacks of
    // clients that are still connected. ConnectClient skips it from now on.
    it->second.open = false;  // connections stay
}

void CloseClientPort(Machine& m, ImportCall& call) {
    if (!IsRegisteredFilter(m, call.Arg(0), "FltCloseClientPort"))
        return;
    uint64_t client = 0;
    // The second argument is the address of the driver's handle variable, not the handle; the
    // variable is set to null at the end.
    if (!m.CheckedRead(call.Arg(1), &client, m.pointerBytes(), "FltCloseClientPort"))
        return;
    auto it = m.flt.clientPorts.find(client);
    if (it == m.flt.clientPorts.end() || !it->second.open) {
        m.Violation("FltCloseClientPort of a client port that is not open");
        return;
    }
    // Clearing open before the count drops makes each connection count down once: a second close
    // of the same handle stops at the check above.
    it->second.open = false;
    auto server = m.flt.serverPorts.find(it->second.server);
    if (server != m.flt.serverPorts.end())
        --server->second.connections;
    const uint64_t null = 0;
    m.CheckedWrite(call.Arg(1), &null, m.pointerBytes(), "FltCloseClientPort");
}

// Finds the server port behind a client handle, or null if either entry is absent. It ignores both
// open flags, so a client of a closed server port still gets its callbacks; callers test the
// client's flag themselves.
ServerPortState* ServerOf(Machine& m, uint64_t client) {
    auto it = m.flt.clientPorts.find(client);
    if (it == m.flt.clientPorts.end())
        return nullptr;
    auto server = m.flt.serverPorts.find(it->second.server);
    return server == m.flt.serverPorts.end() ? nullptr : &server->second;
}

}  // namespace

uint32_t ConnectClient(Machine& m, const std::u16string& portName, uint32_t processId,
                       uint64_t* client) {
    *client = 0;
    for (auto& [handle, port] : m.flt.serverPorts) {
        if (!port.open || FoldAscii(port.name) != FoldAscii(portName))
            continue;
        // With a limit of 1, the first client sees 0 connections and gets in, and the second sees
        // 1 and is turned away before ConnectNotify runs.
        if (port.connections >= port.maxConnections)
            return status::kConnectionCountLimit;
        const uint64_t clientPort = m.NewOpaque();
        const uint64_t cookieSlot = m.AllocateSystem(m.pointerBytes());
        // The client is registered as open and counted before the callback, so the filter can
        // already use or close this handle inside ConnectNotify.
        m.flt.clientPorts[clientPort] = ClientPortState{handle, 0, processId, true};
        ++port.connections;
        const uint64_t connect = port.connect;
        const uint64_t serverCookie = port.cookie;
        uint32_t result = 0;
        {
            CallbackContext context(m, processId, kPassiveLevel, "ConnectNotify");
            result = static_cast<uint32_t>(
                context.Call(connect, {clientPort, serverCookie, 0, 0, cookieSlot}));
        }
        ClientPortState& state = m.flt.clientPorts[clientPort];
        // ConnectNotify leaves its own cookie in the slot. It is kept even though the slot is
        // freed next, because DisconnectNotify and MessageNotify get it as their first argument.
        state.connectionCookie = m.ReadPointer(cookieSlot);
        m.FreeSystem(cookieSlot);
        if (m.halted())
            return status::kUnsuccessful;
        if (!status::Success(result)) {
            // A refused connection is closed by the Filter Manager, not the filter.
            if (state.open) {
                state.open = false;
                --port.connections;
            }
            return result;
        }
        *client = clientPort;
        return status::kSuccess;
    }
    return status::kObjectNameNotFound;
}

// Only runs the callback. The entry stays open and the connection count unchanged until the filter
// calls FltCloseClientPort, after which another call here does nothing.
void DisconnectClient(Machine& m, uint64_t client) {
    auto it = m.flt.clientPorts.find(client);
    if (it == m.flt.clientPorts.end() || !it->second.open)
        return;
    ServerPortState* server = ServerOf(m, client);
    if (server == nullptr || server->disconnect == 0)
        return;
    CallbackContext context(m, it->second.processId, kPassiveLevel, "DisconnectNotify");
    context.Call(server->disconnect, {it->second.connectionCookie});
}

void DisconnectAllClients(Machine& m) {
    // The handles are collected first so that driver callbacks do not run while the map is being
    // walked.
    std::vector<uint64_t> open;
    for (const auto& [handle, client] : m.flt.clientPorts) {
        if (client.open)
            open.push_back(handle);
    }
    for (uint64_t client : open) {
        // A callback can halt the machine, and no further driver code may run after that.
        if (m.halted())
            return;
        DisconnectClient(m, client);
    }
}

uint32_t SendMessage(Machine& m, uint64_t client, const ClientBuffer& input,
                     const ClientBuffer& output, uint32_t* returned, std::vector<uint8_t>* reply) {
    *returned = 0;
    auto it = m.flt.clientPorts.find(client);
    ServerPortState* server = ServerOf(m, client);
    if (it == m.flt.clientPorts.end() || !it->second.open || server == nullptr)
        return status::kInvalidHandle;
    if (server->message == 0)
        return status::kNotImplemented;
    // Lives until the function returns, so the client's output window is still in place when the
    // reply is copied out of it.
    UserBuffers buffers(m);
    const uint64_t in = buffers.Place(input);
    const uint64_t out = buffers.Place(output);
    const uint64_t length = m.AllocateSystem(4);
    uint32_t result = 0;
    {
        CallbackContext context(m, it->second.processId, kPassiveLevel, "MessageNotify");
        result = static_cast<uint32_t>(context.Call(
            server->message,
            {it->second.connectionCookie, in, input.length, out, output.length, length}));
    }
    *returned = m.ReadU32(length);
    m.FreeSystem(length);
    if (m.halted())
        return status::kUnsuccessful;
    // The reported length comes from the driver, so it is checked before it sizes the reply: for a
    // 64-byte buffer 64 passes and 65 is a violation.
    if (*returned > output.length) {
        m.Violation("MessageNotify returned " + std::to_string(*returned) +
                    " bytes for an output buffer of " + std::to_string(output.length));
        return status::kUnsuccessful;
    }
    reply->assign(*returned, 0);
    if (out != 0)
        m.cpu().Read(out, reply->data(), *returned);
    // The reply is filled in whatever status the callback gave, so a caller can see the bytes that
    // came with a failure.
    return result;
}

// The argument counts must cover the highest index each handler reads: CreatePort goes up to
// Arg(7), hence 8. The three entries marked kCannot belong to handlers that never set a return
// value.
void AddPortImports(std::vector<ImportSpec>& out) {
    const char* f = "FLTMGR.SYS";
    out.push_back({f, "FltBuildDefaultSecurityDescriptor", Conv::kStdcall, 2, kPassiveLevel,
                   Failure::kStatus, BuildDescriptor});
    out.push_back({f, "FltFreeSecurityDescriptor", Conv::kStdcall, 1, kPassiveLevel,
                   Failure::kCannot, FreeDescriptor});
    out.push_back({f, "FltCreateCommunicationPort", Conv::kStdcall, 8, kPassiveLevel,
                   Failure::kStatus, CreatePort});
    out.push_back({f, "FltCloseCommunicationPort", Conv::kStdcall, 1, kPassiveLevel,
                   Failure::kCannot, ClosePort});
    out.push_back({f, "FltCloseClientPort", Conv::kStdcall, 2, kPassiveLevel, Failure::kCannot,
                   CloseClientPort});
}

}  // namespace kyt::kernelrun
