// COM on the calling thread for one call, and an interface pointer released on scope exit.
#pragma once

#include <objbase.h>

namespace kyt::os::win32 {

// Uninitialises only what it initialised: a thread already in another apartment
// mode keeps its COM state.
class ComScope {
  public:
    ComScope() : result_(CoInitialize(nullptr)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT result_;
};

template <class Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }

  private:
    Interface* p_ = nullptr;
};

}  // namespace kyt::os::win32
