/*
 * Implements the in-memory file behind FaultyFiles. Open records the request, then fails or hands
 * out a MemoryFile that works directly on the owner's `content`, so a test can inspect the bytes
 * after the file is closed. Each file operation first compares the owner's `failAt` with its own
 * step and, on a match, returns `error` before touching position or content. The owner must
 * outlive the files it hands out, as they keep a reference to it.
 */
#include "common/tests/fakes.h"

#include <algorithm>
#include <cstring>

namespace kyt::testing {
namespace {

// The position belongs to the handle and starts at 0, while the bytes are shared: files opened
// from one owner see each other's writes.
class MemoryFile final : public os::File {
  public:
    explicit MemoryFile(FaultyFiles& owner) : owner_(owner) {}

    os::WinError Seek(std::int64_t distance, os::SeekOrigin origin, std::uint64_t* at) override {
        if (owner_.failAt == FaultyFiles::kSeek) {
            return owner_.error;
        }
        std::int64_t base = origin == os::SeekOrigin::kEnd
                                ? static_cast<std::int64_t>(owner_.content.size())
                            : origin == os::SeekOrigin::kCurrent ? static_cast<std::int64_t>(pos_)
                                                                 : 0;
        // A target before the start is refused and leaves the position unchanged; one past the end
        // is accepted.
        if (base + distance < 0) {
            return os::kErrorNegativeSeek;
        }
        pos_ = static_cast<std::size_t>(base + distance);
        if (at != nullptr) {
            *at = pos_;
        }
        return os::kErrorSuccess;
    }
    os::WinError Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        if (owner_.failAt == FaultyFiles::kRead) {
            return owner_.error;
        }
        // At or past the end the read succeeds with 0 bytes. With 10 bytes of content, position 8
        // and a size of 4, it gives 2.
        std::size_t n = pos_ >= owner_.content.size()
                            ? 0
                            : std::min<std::size_t>(size, owner_.content.size() - pos_);
        std::memcpy(buffer, owner_.content.data() + std::min(pos_, owner_.content.size()), n);
        pos_ += n;
        read = static_cast<std::uint32_t>(n);
        return os::kErrorSuccess;
    }
    os::WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
        if (owner_.failAt == FaultyFiles::kWrite) {
            return owner_.error;
        }
        // A write past the end first fills the gap with zero bytes; without this, `replace` would
        // throw for a position beyond the content.
        if (owner_.content.size() < pos_) {
            owner_.content.resize(pos_);
        }
        // `replace` overwrites what is there and grows the text when the data runs over the end.
        owner_.content.replace(pos_, size, static_cast<const char*>(data), size);
        pos_ += size;
        written = size;
        return os::kErrorSuccess;
    }
    os::WinError Size(std::uint64_t& size) override {
        if (owner_.failAt == FaultyFiles::kSize) {
            return owner_.error;
        }
        size = owner_.content.size();
        return os::kErrorSuccess;
    }

  private:
    FaultyFiles& owner_;
    std::size_t pos_ = 0;
};

}  // namespace

os::WinError FaultyFiles::Open(const std::u16string& path, const os::OpenMode& mode,
                               std::unique_ptr<os::File>& file) {
    // Recorded ahead of the fault check, so failed opens count as well.
    opens.push_back(mode);
    lastPath = path;
    if (failAt == kOpen) {
        return error;
    }
    if (mode.disposition == os::Disposition::kCreateAlways) {
        content.clear();
    }
    file = std::make_unique<MemoryFile>(*this);
    return os::kErrorSuccess;
}

}  // namespace kyt::testing
