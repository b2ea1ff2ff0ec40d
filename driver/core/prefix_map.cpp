// Commands 1 and 3: the guarded prefix and the drive map are replaced at once.
// The payload is copied out of the sender first, so a fault leaves the old
// table in place, and the table lock is held only for the swap.
#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/internal.h"

namespace kyt::core {

uint32_t SetGuardedPrefix(DriverState& state, const void* bytes, int32_t length) {
    // Longer than its 1024-byte field: refused, the old prefix stays.
    if (bytes == nullptr || length <= 0 || length > wire::kMaxGuardedPrefixBytes)
        return 0;
    KernelServices& s = *state.services;
    CountedString fresh{};
    if (!CreateOwnedString(s, &fresh, static_cast<uint16_t>(length)))
        return 0;
    uint32_t status = s.CopyFromCaller(fresh.buffer, bytes, static_cast<size_t>(length));
    if (status != 0) {
        ReleaseOwnedString(s, &fresh);
        return status;
    }
    fresh.length = static_cast<uint16_t>(length);
    s.AcquireExclusive(LockId::kTables);
    StoreFlag(state.tablesUpdating, 1);
    CountedString old = state.guardedPrefix;
    state.guardedPrefix = fresh;
    StoreFlag(state.tablesUpdating, 0);
    s.ReleaseExclusive(LockId::kTables);
    ReleaseOwnedString(s, &old);
    return 0;
}

namespace {

bool MakeEntry(KernelServices& s, const wire::DriveMapRecord& record, DriveMapEntry* entry) {
    Text drive{record.driveName, BoundedLength(record.driveName, wire::kDriveNameBytes)};
    Text device{record.devicePath, BoundedLength(record.devicePath, wire::kDevicePathBytes)};
    if (!CreateOwnedString(s, &entry->driveName, wire::kDriveNameBytes) ||
        !CreateOwnedString(s, &entry->devicePath, wire::kDevicePathBytes)) {
        ReleaseOwnedString(s, &entry->driveName);
        ReleaseOwnedString(s, &entry->devicePath);
        return false;
    }
    CopyString(&entry->driveName, drive);
    CopyString(&entry->devicePath, device);
    return true;
}

void ReplaceDriveMap(KernelServices& s, DriveMap& map, const wire::DriveMapRecord* records,
                     int32_t count) {
    for (int32_t i = 0; i < map.count; ++i) {
        ReleaseOwnedString(s, &map.entries[i].driveName);
        ReleaseOwnedString(s, &map.entries[i].devicePath);
    }
    map.count = 0;
    for (int32_t i = 0; i < count; ++i) {
        // An entry whose strings cannot be made is left out.
        if (MakeEntry(s, records[i], &map.entries[map.count]))
            ++map.count;
    }
}

}  // namespace

uint32_t SetDriveMap(DriverState& state, const void* records, int32_t length) {
    if (records == nullptr || length <= 0)
        return 0;
    int32_t count = length / static_cast<int32_t>(wire::kDriveMapRecordBytes);
    // Records beyond the 16 the table holds are ignored.
    if (count > kDriveMapSize)
        count = kDriveMapSize;
    wire::DriveMapRecord copy[kDriveMapSize];
    size_t bytes = static_cast<size_t>(count) * wire::kDriveMapRecordBytes;
    KernelServices& s = *state.services;
    uint32_t status = s.CopyFromCaller(copy, records, bytes);
    if (status != 0)
        return status;
    s.AcquireExclusive(LockId::kTables);
    StoreFlag(state.tablesUpdating, 1);
    ReplaceDriveMap(s, state.driveMap, copy, count);
    StoreFlag(state.tablesUpdating, 0);
    s.ReleaseExclusive(LockId::kTables);
    return 0;
}

}  // namespace kyt::core
