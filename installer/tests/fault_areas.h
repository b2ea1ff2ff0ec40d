// Areas that fail on purpose in front of the real ones, for an installation whose step
// fails: a disk that is full while one chosen file is written (the file is opened and
// emptied, then the write fails, as on a real full disk), a folder whose access list
// cannot be set, and a service manager that cannot create the driver service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folder_access.h"
#include "platform/services.h"

namespace kyt::installer::testing {

// The first write into a file whose path holds `pathPart` (ASCII letters in any case)
// fails with 112 (the disk is full), after the open has emptied the file; later writes,
// such as one putting the old file back, and everything else are the real area's.
class FullDiskFiles final : public os::FileSystem {
  public:
    explicit FullDiskFiles(std::u16string pathPart) : pathPart_(std::move(pathPart)) {}
    os::WinError Open(const std::u16string& path, const os::OpenMode& mode,
                      std::unique_ptr<os::File>& file) override;
    os::WinError GetInfo(const std::u16string& path, os::FileInfo& info) override {
        return real_.GetInfo(path, info);
    }
    os::WinError ListFolder(const std::u16string& pattern,
                            std::vector<os::FolderEntry>& entries) override {
        return real_.ListFolder(pattern, entries);
    }
    os::WinError RemoveFile(const std::u16string& path) override { return real_.RemoveFile(path); }
    os::WinError CreateFolder(const std::u16string& path) override {
        return real_.CreateFolder(path);
    }
    os::WinError RemoveFolder(const std::u16string& path) override {
        return real_.RemoveFolder(path);
    }
    // Writes refused so far (0 or 1).
    int refused = 0;

  private:
    std::u16string pathPart_;
    os::FileSystem& real_ = os::DefaultArea<os::FileSystem>();
};

class RefusedFolderAccess final : public os::FolderAccess {
  public:
    os::WinError RestrictToAdministrators(const std::u16string&) override {
        return os::kErrorAccessDenied;
    }
};

// CreateService of "KytGuard" fails with 1072 (marked for deletion); everything else is
// the real manager's.
class NoDriverServiceManager final : public os::ServiceManager {
  public:
    os::WinError OpenManager(std::u16string_view database, std::uint32_t access,
                             os::ScHandle& manager) override {
        return real_.OpenManager(database, access, manager);
    }
    os::WinError OpenManagerA(std::string_view database, std::uint32_t access,
                              os::ScHandle& manager) override {
        return real_.OpenManagerA(database, access, manager);
    }
    os::WinError Create(os::ScHandle manager, const os::ServiceDefinition& definition,
                        os::ScHandle& service) override {
        return real_.Create(manager, definition, service);
    }
    os::WinError CreateA(os::ScHandle manager, const os::ServiceDefinitionA& definition,
                         os::ScHandle& service) override;
    os::WinError Open(os::ScHandle manager, std::u16string_view name, std::uint32_t access,
                      os::ScHandle& service) override {
        return real_.Open(manager, name, access, service);
    }
    os::WinError OpenA(os::ScHandle manager, std::string_view name, std::uint32_t access,
                       os::ScHandle& service) override {
        return real_.OpenA(manager, name, access, service);
    }
    os::WinError Start(os::ScHandle service,
                       const std::vector<std::u16string>& arguments) override {
        return real_.Start(service, arguments);
    }
    os::WinError Control(os::ScHandle service, std::uint32_t control,
                         os::ServiceStatus& status) override {
        return real_.Control(service, control, status);
    }
    os::WinError QueryStatus(os::ScHandle service, os::ServiceStatus& status) override {
        return real_.QueryStatus(service, status);
    }
    os::WinError Delete(os::ScHandle service) override { return real_.Delete(service); }
    os::WinError ChangeFailureActions(os::ScHandle service,
                                      const os::FailureActionsChange& change) override {
        return real_.ChangeFailureActions(service, change);
    }
    os::WinError Close(os::ScHandle handle) override { return real_.Close(handle); }
    os::WinError StartDispatcher(const std::vector<os::ServiceTableEntry>& table) override {
        return real_.StartDispatcher(table);
    }
    os::WinError RegisterControlHandler(std::u16string_view name,
                                        os::ControlHandlerFunction handler,
                                        os::StatusHandle& status) override {
        return real_.RegisterControlHandler(name, handler, status);
    }
    os::WinError SetStatus(os::StatusHandle handle, const os::ServiceStatus& status) override {
        return real_.SetStatus(handle, status);
    }

  private:
    os::ServiceManager& real_ = os::DefaultArea<os::ServiceManager>();
};

}  // namespace kyt::installer::testing
