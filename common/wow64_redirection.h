// Wow64 handling for these 32-bit programs: whether they run on 64-bit Windows, and the
// switch that lets the calling thread reach the real system folder there.
#pragma once

#include <cstdint>

#include "platform/processes.h"

namespace kyt {

// True when the current process is a 32-bit process on 64-bit Windows.
bool IsWow64();

// File-system redirection for the calling thread, owned by the procedure that needs it.
// Callers Init and Disable only when IsWow64 is true, Revert after the file operations
// that needed the real system folder, and Free in any case at the end.
class Wow64FsRedirection {
  public:
    Wow64FsRedirection() { Clear(); }
    ~Wow64FsRedirection() { Free(); }
    Wow64FsRedirection(const Wow64FsRedirection&) = delete;
    Wow64FsRedirection& operator=(const Wow64FsRedirection&) = delete;

    // Clears all five fields (holds nothing afterwards; releases nothing).
    void Clear();
    // Loads "Kernel32.dll" and looks up the two redirection functions; true only when
    // both are there.
    bool Init();
    // Switches redirection off for this thread; true at once when already off here.
    bool Disable();
    // Switches it back on; true at once when this object did not switch it off.
    bool Revert();
    // Releases the module handle, if one is held.
    void Free();

  private:
    bool hasDisable_;  // "Wow64DisableWow64FsRedirection" was found
    bool hasRevert_;   // "Wow64RevertWow64FsRedirection" was found
    void* saved_;      // what the disable function hands to the revert function
    std::int32_t disabled_;
    os::ModuleHandle module_;
};

}  // namespace kyt
