# Builds kytpecheck for the build machine inside a cross build, where CMake's compiler is
# mingw: the host c++ compiles it as one command into ${CMAKE_CURRENT_BINARY_DIR}.
# Sets KYT_PECHECK_TOOL to the program's path; targets that run it depend on that file.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
find_program(KYT_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
get_target_property(kyt_pecheck_warnings kyt_warnings INTERFACE_COMPILE_OPTIONS)
list(FILTER kyt_pecheck_warnings EXCLUDE REGEX "\\$<")
if(KYT_WERROR)
  list(APPEND kyt_pecheck_warnings -Werror)
endif()
set(KYT_PECHECK_TOOL ${CMAKE_CURRENT_BINARY_DIR}/kytpecheck)
add_custom_command(OUTPUT ${KYT_PECHECK_TOOL}
  COMMAND ${KYT_HOST_CXX} -std=c++17 -O2 ${kyt_pecheck_warnings} -I${PROJECT_SOURCE_DIR}
          ${KYT_PECHECK_SOURCES} ${KYT_PECHECK_MAIN} -o ${KYT_PECHECK_TOOL}
  DEPENDS ${KYT_PECHECK_SOURCES} ${KYT_PECHECK_MAIN}
          ${KYT_PECHECK_DIR}/pe_image.h ${KYT_PECHECK_DIR}/pe_checksum.h
          ${KYT_PECHECK_DIR}/pe_imports.h ${KYT_PECHECK_DIR}/driver_check.h
  COMMENT "Host tool kytpecheck" VERBATIM)
