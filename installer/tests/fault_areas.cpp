#include "installer/tests/fault_areas.h"

#include "common/text.h"

namespace kyt::installer::testing {
namespace {

constexpr os::WinError kErrorDiskFull = 112;

// The real file, but every write into it fails.
class FullDiskFile final : public os::File {
  public:
    FullDiskFile(std::unique_ptr<os::File> real, int& refused)
        : real_(std::move(real)), refused_(refused) {}
    os::WinError Seek(std::int64_t distance, os::SeekOrigin origin,
                      std::uint64_t* position) override {
        return real_->Seek(distance, origin, position);
    }
    os::WinError Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        return real_->Read(buffer, size, read);
    }
    os::WinError Write(const void*, std::uint32_t, std::uint32_t& written) override {
        written = 0;
        ++refused_;
        return kErrorDiskFull;
    }
    os::WinError Size(std::uint64_t& size) override { return real_->Size(size); }

  private:
    std::unique_ptr<os::File> real_;
    int& refused_;
};

bool Holds(const std::u16string& path, const std::u16string& part) {
    for (std::size_t at = 0; at + part.size() <= path.size(); ++at) {
        if (EqualIgnoringAsciiCase(std::u16string_view(path).substr(at, part.size()), part)) {
            return true;
        }
    }
    return false;
}

}  // namespace

os::WinError FullDiskFiles::Open(const std::u16string& path, const os::OpenMode& mode,
                                 std::unique_ptr<os::File>& file) {
    const os::WinError error = real_.Open(path, mode, file);
    if (error == os::kErrorSuccess && refused == 0 && (mode.access & os::kAccessWrite) != 0 &&
        Holds(path, pathPart_)) {
        file = std::make_unique<FullDiskFile>(std::move(file), refused);
    }
    return error;
}

os::WinError NoDriverServiceManager::CreateA(os::ScHandle manager,
                                             const os::ServiceDefinitionA& definition,
                                             os::ScHandle& service) {
    constexpr os::WinError kMarkedForDelete = 1072;
    if (EqualIgnoringAsciiCase(Utf8ToWide(definition.name), u"KytGuard")) {
        return kMarkedForDelete;
    }
    return real_.CreateA(manager, definition, service);
}

}  // namespace kyt::installer::testing
