# The installer's payload and the function that puts it into the installer program.
#
# Each payload program is a CMake variable holding a target or a file; an empty one leaves
# its resource out (the installer then reports "释放资源失败!" for it). The console and the
# uninstaller are not built yet: KYT_PAYLOAD_CONSOLE / KYT_PAYLOAD_UNINSTALLER default to
# the targets "KytGuard" / "Uninstall" once they exist. The drivers default to the host
# driver's targets, or on Windows to the kernel build's files (kyt_driver_files).
set(KYT_PAYLOAD_CONSOLE "" CACHE STRING "KytGuard.exe, resource EXE 113: a target or a file")
set(KYT_PAYLOAD_UNINSTALLER "" CACHE STRING "Uninstall.exe, resource EXE 122: a target or a file")
set(KYT_PAYLOAD_DRIVER32 "" CACHE STRING "KytGuard.sys, resource SYS 119: a target or a file")
set(KYT_PAYLOAD_DRIVER64 "" CACHE STRING "KytGuard64.sys, resource SYS 120: a target or a file")
set(KYT_PAYLOAD_DEPENDS "" CACHE STRING "Targets that build the payload files named above")

set(KYT_INSTALLER_PAYLOAD_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "The payload folder")

# The variable's value, else the first candidate that is a target, else empty.
function(_kyt_payload_item variable out)
  set(chosen "${${variable}}")
  if(chosen STREQUAL "")
    foreach(candidate ${ARGN})
      if(TARGET ${candidate})
        set(chosen ${candidate})
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${chosen}" PARENT_SCOPE)
endfunction()

# kyt_add_installer_payload(TARGET): every payload resource, the skin (ZIP 111), the
# window icon 123, and on Windows the version resource 3.0.0.0 and the manifest.
function(kyt_add_installer_payload target)
  _kyt_payload_item(KYT_PAYLOAD_DRIVER32 driver32 KytGuard.sys)
  _kyt_payload_item(KYT_PAYLOAD_DRIVER64 driver64 KytGuard64.sys)
  # The Windows drivers are files of the kernel build, which exist only once it is wired in.
  if(KYT_WINDOWS AND TARGET kyt_driver_files)
    if(KYT_PAYLOAD_DRIVER32 STREQUAL "")
      set(driver32 ${KYT_DRIVER_SYS_I686})
    endif()
    if(KYT_PAYLOAD_DRIVER64 STREQUAL "")
      set(driver64 ${KYT_DRIVER_SYS_X64})
    endif()
    add_dependencies(${target} kyt_driver_files)
  endif()
  _kyt_payload_item(KYT_PAYLOAD_CONSOLE console KytGuard)
  _kyt_payload_item(KYT_PAYLOAD_UNINSTALLER uninstaller Uninstall)
  set(args "")
  foreach(entry "SYS;119;${driver32}" "SYS;120;${driver64}" "EXE;113;${console}"
                "EXE;114;KytGdSvc" "EXE;122;${uninstaller}")
    list(GET entry 2 item)
    if(item STREQUAL "")
      list(GET entry 1 id)
      message(STATUS "${target}: payload resource ${id} left out (no file for it yet)")
    else()
      list(APPEND args RESOURCE ${entry})
    endif()
  endforeach()
  list(APPEND args RESOURCE DB 121 ${KYT_DEFAULT_CONFIG_DB})
  if(TARGET kyt_installer_skin)
    get_target_property(skin kyt_installer_skin KYT_ARCHIVE)
    list(APPEND args RESOURCE ZIP 111 ${skin})
    add_dependencies(${target} kyt_installer_skin)
  endif()
  list(APPEND args ICON 123 ${KYT_INSTALLER_ICON}
                   VERSION ${PROJECT_VERSION}
                   MANIFEST ${KYT_INSTALLER_PAYLOAD_DIR}/KytGuardSetup.manifest)
  kyt_add_resources(${target} ${args})
  add_dependencies(${target} kyt_installer_generated)
  if(KYT_PAYLOAD_DEPENDS)
    add_dependencies(${target} ${KYT_PAYLOAD_DEPENDS})
  endif()
endfunction()
