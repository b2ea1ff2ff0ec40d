# The windows preset's compiler is the i686 one; code that also goes into the 64-bit
# driver is compiled a second time with the x86_64 mingw compiler, one object per source.
#
# kyt_add_x64_library(TARGET LIBRARY SOURCES <files...> FLAGS <options...>): builds
# LIBRARY (a static archive) from the sources with the project's warnings, and an ALL
# target TARGET that depends on it.
function(kyt_add_x64_library target library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;FLAGS")
  set(cxx x86_64-w64-mingw32-g++-posix)
  get_filename_component(dir ${library} DIRECTORY)
  set(dir ${dir}/${target}.objects)
  get_target_property(warnings kyt_warnings INTERFACE_COMPILE_OPTIONS)
  list(FILTER warnings EXCLUDE REGEX "\\$<")
  if(KYT_WERROR)
    list(APPEND warnings -Werror)
  endif()
  set(objects)
  foreach(src ${arg_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    set(obj ${dir}/${stem}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${cxx} -std=c++17 -O2 ${arg_FLAGS} ${warnings}
              -I${PROJECT_SOURCE_DIR} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "x86_64 ${target}: ${stem}.cpp" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${library}
    COMMAND x86_64-w64-mingw32-ar rcs ${library} ${objects}
    DEPENDS ${objects} COMMENT "x86_64 library ${target}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${library})
endfunction()

# kyt_check_freestanding(TARGET I686_TARGET X64_LIBRARY): an ALL target TARGET that fails
# when either library references a C++ runtime or runs constructors at load.
function(kyt_check_freestanding target i686_target x64_library)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  set(script ${PROJECT_SOURCE_DIR}/driver/core/check_freestanding.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=i686-w64-mingw32-nm -DLIB=$<TARGET_FILE:${i686_target}>
            -P ${script}
    COMMAND ${CMAKE_COMMAND} -DNM=x86_64-w64-mingw32-nm -DLIB=${x64_library} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${i686_target} ${x64_library} ${script}
    COMMENT "Checking ${i686_target} and ${x64_library} for C++ runtime references" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
