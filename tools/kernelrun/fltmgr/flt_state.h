// The Filter Manager model's state: the registered filter, the volumes with
// their instances and name trees, name information handed out, the ports.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kyt::kernelrun {

struct OperationRegistration {
    uint8_t major = 0;
    uint32_t flags = 0;
    uint64_t pre = 0;
    uint64_t post = 0;
};

struct FilterState {
    bool registered = false;
    bool started = false;
    uint64_t handle = 0;
    uint64_t driverObject = 0;
    uint16_t version = 0;
    uint32_t flags = 0;
    std::vector<OperationRegistration> operations;
    uint64_t unload = 0;
    uint64_t instanceSetup = 0;
    uint64_t queryTeardown = 0;
    uint64_t teardownStart = 0;
    uint64_t teardownComplete = 0;
};

struct FileNode {
    std::u16string path;  // on the volume, as first written ("\web\a.html")
    bool exists = false;
};

struct VolumeState {
    std::u16string device;  // "\Device\HarddiskVolume2"
    uint32_t deviceType = 0;
    int fileSystem = 0;
    uint64_t deviceObject = 0;
    uint64_t volume = 0;
    uint64_t instance = 0;  // 0 until an instance is attached
    bool setupCalled = false;
    std::map<std::u16string, FileNode> files;  // by ASCII-folded path
    std::set<std::u16string> cachedNames;      // names the cache can answer
    // 8.3 aliases: folded "<parent path>\<short name>" -> the long component.
    std::map<std::u16string, std::u16string> shortNames;
};

struct NameInfoState {
    int references = 0;
    uint64_t requestedAt = 0;
};

struct ServerPortState {
    std::u16string name;
    uint64_t connect = 0;
    uint64_t disconnect = 0;
    uint64_t message = 0;
    uint64_t cookie = 0;
    int32_t maxConnections = 0;
    int32_t connections = 0;
    bool open = false;
};

struct ClientPortState {
    uint64_t server = 0;
    uint64_t connectionCookie = 0;
    uint32_t processId = 0;
    bool open = false;
};

// A request the model is delivering: what FltGetFileNameInformation may tell
// of the callback data while its callbacks run.
struct LiveRequest {
    size_t volume = 0;
    std::u16string path;  // on the volume, as opened
    bool paging = false;
    bool preCreate = false;
    bool pagingFile = false;
    bool byId = false;       // opened by file ID: no name before the open
    bool cancelled = false;  // FltCancelFileOpen in the post-create callback
    uint32_t requestor = 0;  // the process that sent it
    uint64_t fileObject = 0;
};

struct FltState {
    FilterState filter;
    std::vector<VolumeState> volumes;
    std::map<uint64_t, NameInfoState> names;  // FLT_FILE_NAME_INFORMATION handed out
    std::set<uint64_t> descriptors;           // security descriptors built
    std::map<uint64_t, ServerPortState> serverPorts;
    std::map<uint64_t, ClientPortState> clientPorts;
    std::map<uint64_t, LiveRequest> requests;  // by callback data address
    // The object manager's links: folded "d:" or "volume{guid}" -> a volume's device.
    std::map<std::u16string, std::u16string> dosDevices;
};

}  // namespace kyt::kernelrun
