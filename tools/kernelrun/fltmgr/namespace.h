// The names around the volumes: the object manager's DOS device and volume GUID
// links, directories a user process holds open (a rename's RootDirectory), and
// the 8.3 aliases a file system answers for. Normalized names are built here.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::kernelrun {

class Machine;

// "\??\D:" (link "D:") or "\??\Volume{...}" (link "Volume{...}") names device.
void AddDosDevice(Machine& machine, const std::u16string& link, const std::u16string& device);
// A directory (full device path) the process opened: the handle value in its table.
uint64_t OpenUserDirectory(Machine& machine, uint32_t processId, const std::u16string& path);
// longPath (full device path) is also reached through shortName as its last component.
void AddShortName(Machine& machine, const std::u16string& longPath,
                  const std::u16string& shortName);

// path on the volume with every 8.3 component replaced by its long name.
std::u16string ExpandShortNames(Machine& machine, size_t volume, const std::u16string& path);

// Where a rename or link of the file at sourcePath (full device path) sends it:
// FileName as the caller gave it, relative to rootDirectory (a handle of the
// requesting process) or to the source's folder for a bare name, or a DOS or
// device path; the full normalized device path, or a failure status.
uint32_t ResolveDestination(Machine& machine, uint32_t processId, const std::u16string& sourcePath,
                            uint64_t rootDirectory, const std::u16string& fileName,
                            std::u16string* destination);

}  // namespace kyt::kernelrun
