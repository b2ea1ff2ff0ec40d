// Wow64 file-system redirection on the host machine. The programs are 32-bit, so on a
// 64-bit machine their "<Windows>\System32\..." is "<Windows>\SysWOW64\..." unless the
// calling thread has switched redirection off (Wow64DisableWow64FsRedirection). The
// subfolders Windows exempts (drivers\etc, spool, catroot, ...) are not modelled.
#pragma once

#include <string>
#include <vector>

namespace kyt::os::host {

class Machine;

// The calling thread's switch: false (redirecting) on every new thread.
bool FsRedirectionDisabled();
void SetFsRedirectionDisabled(bool disabled);

// Rewrites the resolved components of a path on drive `letter` (upper case) when they
// lead into the system folder and the thread redirects.
void RedirectSystemFolder(const Machine& machine, char letter, std::vector<std::u16string>& parts);

}  // namespace kyt::os::host
