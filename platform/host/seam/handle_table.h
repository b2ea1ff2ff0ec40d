// Open handles of this process for one seam area. Values are never reused, so a closed
// handle stays invalid; they are multiples of four, as on Windows.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace kyt::os::host {

template <class Handle, class Value>
class HandleTable {
  public:
    explicit HandleTable(std::uintptr_t first) : next_(first) {}

    Handle Insert(Value value) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::uintptr_t handle = next_;
        next_ += 4;
        values_.emplace(handle, std::move(value));
        return Handle{handle};
    }
    // Copies out the value of an open handle.
    bool Find(Handle handle, Value& out) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = values_.find(static_cast<std::uintptr_t>(handle));
        if (it == values_.end()) {
            return false;
        }
        out = it->second;
        return true;
    }
    bool Erase(Handle handle) {
        std::lock_guard<std::mutex> guard(lock_);
        return values_.erase(static_cast<std::uintptr_t>(handle)) != 0;
    }

  private:
    std::mutex lock_;
    std::uintptr_t next_;
    std::unordered_map<std::uintptr_t, Value> values_;
};

}  // namespace kyt::os::host
