// Fitting the two paths of an interception record into its kRecordBytes. A path too long
// for its share keeps its beginning (the device, which the service turns back into a
// drive letter) and its end (the file's own name) with kCutMarker between them, so a
// refusal at a long path is still recorded. Cuts fall between code page 936 characters;
// the marker's bytes are all below 0x40, so no reader can take them for the second byte
// of a character, and "<" ">" occur in no Windows name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/services.h"

namespace kyt::core {

inline constexpr char kCutMarker[] = "<...>";
inline constexpr size_t kCutMarkerLength = sizeof(kCutMarker) - 1;

// A path field: whole (`ends` false: `head` is the text), or known only by its two ends
// (`ends` true: `head` its first and `tail` its last bytes, each whole characters).
struct RecordField {
    Text head;
    Text tail;
    bool ends;
};

// What of a field is written: `head`, then (when `cut`) the marker and `tail`.
struct FittedField {
    Text head;
    Text tail;
    bool cut;
};

// The field within at most `budget` bytes (at least kCutMarkerLength).
FittedField FitField(RecordField field, size_t budget);

// Shares of `room` bytes for the image path and the path: each field gets at least half
// the room when it needs it, and what one leaves over goes to the other.
void ShareRoom(size_t room, RecordField image, RecordField path, size_t* imageBudget,
               size_t* pathBudget);

// The image path of a process in ANSI into `block` (`blockBytes`): whole when it fits,
// else its first and last blockBytes / 4 units converted apart. False when it cannot be
// had or converted.
bool ImagePathField(KernelServices& services, uintptr_t processId, char* block, uint32_t blockBytes,
                    RecordField* field);

}  // namespace kyt::core
