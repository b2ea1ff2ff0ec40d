/*
 * Tests for, starts, stops and deletes Windows services by name. Each public function opens the
 * manager and the service afresh through OpenByName and drops both handles on return, so no state
 * is shared between calls and the caller needs rights for full access. Only StartServiceByName
 * traces its failures; the others show them in the result alone.
 */
#include "common/service_control.h"

#include "common/trace.h"
#include "platform/services.h"

namespace kyt {
namespace {

// The manager's active database and the service, both with all access; false when either
// cannot be opened, `error` then holds the code and `managerFailed` which one failed.
struct OpenedService {
    // Declared before `service` so that it is destroyed after it.
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    os::WinError error = os::kErrorSuccess;
    bool managerFailed = false;
};

bool OpenByName(const std::string& name, std::string_view database, OpenedService& opened) {
    os::ServiceManager& scm = os::Services();
    opened.error = scm.OpenManagerA(database, os::kScManagerAllAccess, opened.manager.out());
    if (opened.error != os::kErrorSuccess) {
        opened.managerFailed = true;
        return false;
    }
    opened.error =
        scm.OpenA(opened.manager.get(), name, os::kServiceAllAccess, opened.service.out());
    return opened.error == os::kErrorSuccess;
}

int Code(os::WinError error) {
    return static_cast<int>(error);
}

void TraceStartFailure(os::WinError error) {
    if (error == os::kErrorServiceAlreadyRunning) {
        WideTrace(u8"OpenService  false 服务已开启");
    } else if (error == os::kErrorDriverLoadFailed) {
        WideTrace(u8"OpenService  false 驱动内核加载失败");
    } else {
        WideTrace(u8"OpenService  false 加载失败 错误码 %d", Code(error));
    }
}

}  // namespace

bool ServiceExists(const std::string& name) {
    OpenedService opened;
    // Full access is requested, so a service that exists but refuses it, for instance to a caller
    // without administrator rights, also gives false.
    return OpenByName(name, "ServicesActive", opened);
}

bool StartServiceByName(const std::string& name) {
    OpenedService opened;
    if (!OpenByName(name, {}, opened)) {
        WideTrace(opened.managerFailed ? "OpenSCManager  false %d" : "OpenService  false %d",
                  Code(opened.error));
        return false;
    }
    os::WinError error = os::Services().Start(opened.service.get(), {});
    if (error != os::kErrorSuccess) {
        // A service that is already running takes this path too, so the function returns false
        // although the service is up.
        TraceStartFailure(error);
        return false;
    }
    WideTrace(u8"服务启动成功");
    return true;
}

bool StopServiceByName(const std::string& name) {
    OpenedService opened;
    if (!OpenByName(name, {}, opened)) {
        return false;
    }
    os::ServiceStatus status;
    os::WinError error =
        os::Services().Control(opened.service.get(), os::kServiceControlStop, status);
    // Stopping a service that is not running gives an error, but the reported state still makes it
    // a success. True may also mean that the stop was accepted and is still under way.
    return error == os::kErrorSuccess || status.currentState == os::kServiceStopped;
}

bool DeleteServiceByName(const std::string& name) {
    OpenedService opened;
    if (!OpenByName(name, {}, opened)) {
        return false;
    }
    os::ServiceStatus ignored;
    os::Services().Control(opened.service.get(), os::kServiceControlStop, ignored);
    // Deletion only marks the service; its entry goes once it has stopped and the last handle to
    // it is closed, including the one held here.
    return os::Services().Delete(opened.service.get()) == os::kErrorSuccess;
}

}  // namespace kyt
