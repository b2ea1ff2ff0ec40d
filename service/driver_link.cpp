/*
 * Frames commands for the driver's port, sends them and keeps the text reply of the last send. One
 * mutex covers the port handle, the reply buffer and that reply; the public senders take it and
 * then share one routine that expects it to be held. The drive map lies outside the lock, so it
 * must be built before other threads use it. Connecting comes first, since without a port a send
 * returns 0.
 */
#include "service/driver_link.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/shell_helpers.h"
#include "common/text.h"
#include "driver/core/wire.h"
#include "platform/debug_output.h"

namespace kyt {
namespace {

constexpr std::size_t kDriveMapBufferBytes = 1024;

// Stores the value low byte first whatever the host's byte order: 258 becomes 02 01 00 00. The
// message must already reach offset + 4.
void PutInt32(std::vector<unsigned char>& message, std::size_t offset, std::int32_t value) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        message[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

}  // namespace

// The large reply buffer is allocated once here and reused by each send.
DriverLink::DriverLink() : replyBuffer_(kReplyBufferBytes, '\0') {}

DriverLink::~DriverLink() {
    Close();
}

int DriverLink::Connect() {
    std::lock_guard<std::mutex> lock(mutex_);
    os::PortHandle port = os::kNoPort;
    if (os::Ports().Connect(wire::kPortName, 0, nullptr, 0, port) != os::kSOk) {
        os::Debugger().WriteWide(u"服务初始化通讯失败");
        port = os::kNoPort;
    }
    port_ = port;
    return 0;
}

int DriverLink::SendCommand(std::int32_t command, const void* payload, std::int32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendLocked(command, payload, length);
}

// The caller must hold mutex_; it is not recursive, so locking it again here would be an error.
int DriverLink::SendLocked(std::int32_t command, const void* payload, std::int32_t length) {
    if (port_ == os::kNoPort || length < 0) {
        return 0;
    }
    const std::size_t payloadBytes = static_cast<std::size_t>(length);
    std::vector<unsigned char> message;
    try {
        // The extra byte is a zero after the payload that is not sent: a 5-byte payload allocates
        // the header plus 6 bytes and sends the header plus 5.
        message.assign(wire::kHeaderBytes + payloadBytes + 1, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    PutInt32(message, 0, command);
    PutInt32(message, 4, static_cast<std::int32_t>(wire::kHeaderBytes));
    PutInt32(message, 8, length);
    if (payload != nullptr && payloadBytes > 0) {
        std::memcpy(message.data() + wire::kHeaderBytes, payload, payloadBytes);
    }
    // Clears the previous reply first, so that none of its bytes can be read as part of this one.
    std::fill(replyBuffer_.begin(), replyBuffer_.end(), '\0');
    lastReply_.clear();
    std::uint32_t returned = 0;
    const os::HResult result =
        os::Ports().Send(port_, message.data(), static_cast<std::uint32_t>(message.size() - 1),
                         replyBuffer_.data(), kReplyBufferBytes, returned);
    if (result != os::kSOk) {
        return 0;
    }
    // A reply that claims more than the buffer holds is read no further than the buffer.
    const std::size_t limit = returned < kReplyBufferBytes ? returned : kReplyBufferBytes;
    // The reply is text up to its first zero; without one, it ends at the limit.
    lastReply_.assign(replyBuffer_.data(), strnlen(replyBuffer_.data(), limit));
    return 1;
}

std::string DriverLink::LastReply() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastReply_;
}

int DriverLink::FetchRecords() {
    return SendCommand(wire::CMD_FETCH_RECORDS, nullptr, 0);
}

int DriverLink::FetchRecords(std::string& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int sent = SendLocked(wire::CMD_FETCH_RECORDS, nullptr, 0);
    // If the send stopped before reaching the port, this is still the reply of an earlier command,
    // so callers must look at the result first.
    reply = lastReply_;
    return sent;
}

void DriverLink::BuildDriveMap() {
    driveMap_ = GetDeviceDriveMap();
}

void DriverLink::InitialiseDriver() {
    BuildDriveMap();
    const std::string records = DriveMapPayload(driveMap_);
    SendCommand(wire::CMD_SET_DRIVE_MAP, records.data(), static_cast<std::int32_t>(records.size()));
    // Needs the map built above to turn the drive letter into device form.
    const std::string folder = ToDevicePath(WideToAnsi(GetModuleFolder()));
    SendCommand(wire::CMD_SET_GUARDED_PREFIX, folder.data(),
                static_cast<std::int32_t>(folder.size()));
}

void DriverLink::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port_ != os::kNoPort) {
        os::Ports().Close(port_);
        // Makes a second close harmless, such as the destructor's after an explicit one.
        port_ = os::kNoPort;
    }
}

bool DriverLink::Connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return port_ != os::kNoPort;
}

std::string DriverLink::ToDevicePath(std::string_view path) const {
    // The kyt:: qualifier reaches the free function; the bare name would find this member.
    return kyt::ToDevicePath(driveMap_, path);
}

std::string DriverLink::ToDrivePath(std::string_view path) const {
    return kyt::ToDrivePath(driveMap_, path);
}

std::string DriveMapPayload(const DeviceDriveMap& driveMap) {
    std::string records;
    for (const auto& [device, drive] : driveMap) {
        // Fifteen records take 1020 bytes; a sixteenth would make 1088.
        if (records.size() + wire::kDriveMapRecordBytes > kDriveMapBufferBytes) {
            break;
        }
        if (drive.size() >= wire::kDriveNameBytes || device.size() >= wire::kDevicePathBytes) {
            continue;
        }
        // Starting from zeros pads each field and ends its text: "C:" becomes 43 3A 00 00, and the
        // device text follows at the next field.
        std::string record(wire::kDriveMapRecordBytes, '\0');
        record.replace(0, drive.size(), drive);
        record.replace(wire::kDriveNameBytes, device.size(), device);
        records += record;
    }
    return records;
}

}  // namespace kyt
