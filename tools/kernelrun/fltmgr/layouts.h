// Offsets of the Filter Manager and I/O structures the model builds or reads,
// per width, as the facts sheet measured them (i686 first, x86_64 second).
#pragma once

#include <cstdint>

#include "tools/kernelrun/cpu/cpu.h"

namespace kyt::kernelrun {

struct FltLayout {
    // FLT_REGISTRATION
    uint64_t regOperations, regUnload, regSetup, regQueryTeardown, regTeardownStart,
        regTeardownComplete, regGenerateName, regNormalizeComponent, regNormalizeCleanup,
        regTransaction, regNormalizeComponentEx, regSectionNotification;
    // FLT_OPERATION_REGISTRATION
    uint64_t opFlags, opPre, opPost, opReserved, opBytes;
    // FLT_CALLBACK_DATA
    uint64_t cbThread, cbIopb, cbStatus, cbInformation, cbRequestorMode, cbBytes;
    // FLT_IO_PARAMETER_BLOCK
    uint64_t iopbFileObject, iopbInstance, iopbParameters, iopbBytes;
    // FLT_PARAMETERS, relative to Parameters
    uint64_t createSecurity, createOptions, createAttributes, createShare, createEaLength,
        createEaBuffer, createAllocation;
    uint64_t rwLength, rwKey, rwOffset, rwBuffer, rwMdl;
    uint64_t setLength, setClass, setParent, setReplace, setBuffer;
    uint64_t secInformation, secDescriptor;
    uint64_t syncType, syncProtection;
    // IO_SECURITY_CONTEXT
    uint64_t scAccessState, scDesiredAccess, scFullOptions, scBytes;
    // FLT_RELATED_OBJECTS
    uint64_t relFilter, relVolume, relInstance, relFileObject, relTransaction, relBytes;
    // FILE_OBJECT
    uint64_t foDevice, foRelated, foFlags, foFileName, foBytes;
    // FLT_FILE_NAME_INFORMATION
    uint64_t fnName, fnVolume, fnShare, fnExtension, fnStream, fnFinal, fnParent, fnBytes;
    // FILE_RENAME_INFORMATION / FILE_LINK_INFORMATION
    uint64_t renRoot, renLength, renName;
    // OBJECT_ATTRIBUTES
    uint64_t oaRoot, oaName, oaAttributes, oaDescriptor, oaBytes;
    uint64_t deviceBytes;  // DEVICE_OBJECT
};

inline const FltLayout& FltLayoutFor(Width width) {
    static constexpr FltLayout k32{12,  16, 20, 24,   28,   32, 36, 40,
                                   44,  48, 52, 56,                      // registration
                                   4,   8,  12, 16,   20,                // operation
                                   4,   8,  12, 16,   40,   44,          // callback data
                                   8,   12, 16, 44,                      // iopb
                                   0,   4,  8,  10,   12,   16, 20,      // create
                                   0,   4,  8,  16,   20,                // read / write
                                   0,   4,  8,  12,   16,                // set information
                                   0,   4,                               // set security
                                   0,   4,                               // section synchronization
                                   4,   8,  12, 16,                      // security context
                                   4,   8,  12, 16,   20,   24,          // related objects
                                   4,   32, 44, 0x30, 0x80,              // file object
                                   8,   16, 24, 32,   40,   48, 56, 64,  // name information
                                   4,   8,  12,                          // rename information
                                   4,   8,  12, 16,   24,                // object attributes
                                   0xB8};
    static constexpr FltLayout k64{16,   24, 32, 40,   48,   56, 64,  72,
                                   80,   88, 96, 104,                 // registration
                                   4,    8,  16, 24,   32,            // operation
                                   8,    16, 24, 32,   80,   88,      // callback data
                                   8,    16, 24, 72,                  // iopb
                                   0,    8,  16, 18,   24,   32, 40,  // create
                                   0,    8,  16, 24,   32,            // read / write
                                   0,    8,  16, 24,   32,            // set information
                                   0,    8,                           // set security
                                   0,    4,                           // section synchronization
                                   8,    16, 20, 24,                  // security context
                                   8,    16, 24, 32,   40,   48,      // related objects
                                   8,    64, 80, 0x58, 0xD8,          // file object
                                   8,    24, 40, 56,   72,   88, 104, 120,  // name information
                                   8,    16, 20,                            // rename information
                                   8,    16, 24, 32,   48,                  // object attributes
                                   0x150};
    return width == Width::k64 ? k64 : k32;
}

}  // namespace kyt::kernelrun
