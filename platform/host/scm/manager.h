// The host machine's service control manager: what OpenSCManagerW, CreateServiceW,
// OpenServiceW, StartServiceW, ControlService, QueryServiceStatus(Ex), QueryServiceConfigW,
// DeleteService and ChangeServiceConfig2W do, over the machine's registry and the records
// under <root>/run/scm/ (service_record.h), so every process of the machine sees one state.
//
// Handles are plain values; CloseServiceHandle has nothing to release. A service marked
// for deletion goes (key and record) once it has stopped; a handle that outlives its
// service reports it stopped and refuses changes with 1072.
//
// A started own-process service runs under a supervisor program (kyt_scm_supervisor, found
// at the path this library was built with, or at $KYT_SCM_SUPERVISOR in an installed
// layout) that starts the service's program, restarts it as its failure actions say and
// records its end. A started kernel-driver service runs the program its image path names
// (driver_client.h says how that program reports its load and is asked to unload).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

struct ManagerHandle {
    std::string root;
    std::uint32_t access = 0;
    bool administrator = true;
};

struct ServiceHandle {
    std::string root;
    std::u16string name;  // as the registry stores it
    std::uint32_t access = 0;
    bool administrator = true;
};

// `database` empty or "ServicesActive" (else 1065). A program without administrator rights
// gets only connect, enumerate and lock-status rights, and on services only the query,
// interrogate and user-control rights (else 5).
WinError OpenManager(const std::string& root, std::u16string_view database, std::uint32_t access,
                     bool administrator, ManagerHandle& out);

// 1073 for a name already taken (any letter case), 1072 while that service awaits deletion,
// 123 for a bad name, 87 for a bad type, start type, error control or empty image path.
WinError CreateService(const ManagerHandle& manager, const ServiceParams& params,
                       std::uint32_t access, ServiceHandle& out);
WinError OpenService(const ManagerHandle& manager, std::u16string_view name, std::uint32_t access,
                     ServiceHandle& out);

// Starts the service's dependencies first (1068 when one fails, 1075 when one is missing;
// "FltMgr" is part of the host machine and always running). Returns once the service has
// reported a state other than START_PENDING: 0, or 1056 running, 1058 disabled,
// 1072 marked for deletion, 2/3/193 for an image that cannot run, 1053 when the program did
// not connect its dispatcher in time (the manager then ends it), 1067 when it ended first,
// and a driver's load failure code.
WinError StartService(const ServiceHandle& service, const std::vector<std::u16string>& arguments);

// Stop 1, pause 2, continue 3, interrogate 4, shutdown 5 and user controls 128..255 (else
// 87). 1062 not running, 1061 not able to take controls now, 1052 not accepted, 1053 the
// handler did not return in time. `status` is what the service reports afterwards, and the
// current status with 1052, 1061 and 1062.
WinError ControlService(const ServiceHandle& service, std::uint32_t control, ServiceStatus& status);

WinError QueryServiceStatus(const ServiceHandle& service, ServiceStatus& status);
WinError QueryServiceStatusEx(const ServiceHandle& service, ServiceStatusProcess& status);
WinError QueryServiceConfig(const ServiceHandle& service, ServiceConfig& config);
WinError DeleteService(const ServiceHandle& service);

// ChangeServiceConfig2W: SERVICE_CONFIG_FAILURE_ACTIONS. A restart action needs
// SERVICE_START on the handle as well.
WinError ChangeFailureActions(const ServiceHandle& service, const FailureActionsChange& change);

}  // namespace kyt::hostscm
