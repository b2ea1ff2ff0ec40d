// The service's end of the driver's control port "\Kyt_New_FilterPort": one connection,
// the framing of the four commands, the reply of the last send and the drive map.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filter_port.h"
#include "service/device_path.h"

namespace kyt {

class DriverLink {
  public:
    static constexpr std::uint32_t kReplyBufferBytes = 0x200000;  // the driver's whole queue

    DriverLink();
    ~DriverLink();
    DriverLink(const DriverLink&) = delete;
    DriverLink& operator=(const DriverLink&) = delete;

    // One attempt; "服务初始化通讯失败" when the port does not open. Always 0.
    int Connect();
    // 1 when the driver took the message; its reply is then LastReply(). 0 when not
    // connected (nothing touched) or when the send failed (the last reply is empty).
    int SendCommand(std::int32_t command, const void* payload, std::int32_t length);
    std::string LastReply() const;
    // Command 2. The second form hands back the reply of this very fetch, copied under
    // the send's lock, so a concurrent command 0 cannot empty it first.
    int FetchRecords();
    int FetchRecords(std::string& reply);
    // Builds the drive map, then sends it (command 3) and the program's folder in device
    // form (command 1).
    void InitialiseDriver();
    // Only the map, for a driver that kept its own from an earlier run of the service.
    void BuildDriveMap();
    // Closes the port; later sends return 0. Waits for a send in progress.
    void Close();
    bool Connected() const;

    std::string ToDevicePath(std::string_view path) const;
    std::string ToDrivePath(std::string_view path) const;
    const DeviceDriveMap& DriveMap() const { return driveMap_; }

    void SetConfigPath(std::u16string path) { configPath_ = std::move(path); }
    const std::u16string& ConfigPath() const { return configPath_; }

  private:
    int SendLocked(std::int32_t command, const void* payload, std::int32_t length);

    mutable std::mutex mutex_;  // the port handle, the reply buffer and the last reply
    os::PortHandle port_ = os::kNoPort;
    std::vector<char> replyBuffer_;
    std::string lastReply_;
    // Written before the worker threads start, only read afterwards.
    DeviceDriveMap driveMap_;
    std::u16string configPath_;
};

// The command-3 payload: one 68-byte record per map entry in map order. An entry whose
// drive text (4 bytes) or device text (64 bytes) would fill its field is skipped, since
// the driver needs each text to end inside its field; at most 15 records fit the
// 1,024-byte buffer, and later entries are left out.
std::string DriveMapPayload(const DeviceDriveMap& driveMap);

}  // namespace kyt
