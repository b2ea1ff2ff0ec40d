# The driver files the engine runs. KYT_DRIVER_DIR may name a folder that holds
# KytGuard.sys and KytGuard64.sys (e.g. build/windows/driver/kernel/sys); left
# empty, this build makes them itself: the project configured a second time, in
# windows-drivers/ of this tree, with the windows preset's toolchain file, build
# type and options, and only the driver files built. Same compiler, same flags,
# same sources: the bytes are those the windows preset ships (scripts/test.sh
# compares their checksums).
set(KYT_DRIVER_DIR "" CACHE PATH "Folder with KytGuard.sys and KytGuard64.sys; empty: built here")
set(KYT_DRIVER_BUILD_JOBS 2 CACHE STRING "Parallel jobs of the driver files' own build")

if(KYT_DRIVER_DIR)
  set(KYT_ENGINE_DRIVER_DIR ${KYT_DRIVER_DIR})
  add_custom_target(kyt_engine_drivers)
else()
  include(ExternalProject)
  set(driver_tree ${CMAKE_BINARY_DIR}/windows-drivers)
  set(KYT_ENGINE_DRIVER_DIR ${driver_tree}/driver/kernel/sys)
  ExternalProject_Add(kyt_engine_drivers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${driver_tree}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
      -DCMAKE_BUILD_TYPE=Release -DKYT_TESTS=OFF -DKYT_BENCH=OFF -DKYT_WERROR=${KYT_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target kyt_driver_files
                  -j ${KYT_DRIVER_BUILD_JOBS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${KYT_ENGINE_DRIVER_DIR}/KytGuard.sys ${KYT_ENGINE_DRIVER_DIR}/KytGuard64.sys
    USES_TERMINAL_BUILD ON)
endif()
# Cached for the fuzz target and the benchmark, which live in other folders.
set(KYT_ENGINE_SYS_I686 ${KYT_ENGINE_DRIVER_DIR}/KytGuard.sys CACHE INTERNAL "i686 driver file")
set(KYT_ENGINE_SYS_X64 ${KYT_ENGINE_DRIVER_DIR}/KytGuard64.sys CACHE INTERNAL "x86_64 driver file")
