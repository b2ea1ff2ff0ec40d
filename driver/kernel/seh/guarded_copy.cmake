# kyt_guarded_copy(ARCH TRIPLE MINGW_PREFIX DIR EXTRA_FLAGS...): builds the guarded copy
# with clang as SEH code for one width into DIR/libkyt_guarded_copy.a and names the archive
# in KYT_GUARDED_COPY_<ARCH> (caller's scope). Used by the driver link and by the Wine test.
find_program(KYT_CLANG NAMES clang clang-14 REQUIRED)
set(KYT_SEH_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KYT_SEH_SOURCES ${KYT_SEH_DIR}/guarded_copy.c ${KYT_SEH_DIR}/copy_bytes.c)
set(KYT_SEH_HEADERS ${KYT_SEH_DIR}/guarded_copy.h ${KYT_SEH_DIR}/copy_bytes.h)
set(KYT_SEH_FLAGS -std=c11 -O2 -fms-extensions -ffreestanding -fno-builtin -fno-stack-protector
    -mno-stack-arg-probe -Wall -Wextra -Wconversion -Wsign-conversion -I${PROJECT_SOURCE_DIR})
if(KYT_WERROR)
  list(APPEND KYT_SEH_FLAGS -Werror)
endif()

function(kyt_guarded_copy arch triple prefix dir)
  set(objects)
  foreach(src ${KYT_SEH_SOURCES})
    get_filename_component(stem ${src} NAME_WE)
    set(obj ${dir}/${stem}.o)
    # GNU ld cannot use the safe-SEH handler list (.sxdata) that clang writes for i686;
    # left in, it becomes a stray section at address 0 of the image.
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${KYT_CLANG} --target=${triple} ${KYT_SEH_FLAGS} ${ARGN} -c ${src} -o ${obj}
      COMMAND ${prefix}-objcopy --remove-section=.sxdata ${obj}
      DEPENDS ${src} ${KYT_SEH_HEADERS} COMMENT "Guarded copy (${arch}): ${stem}.c" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(lib ${dir}/libkyt_guarded_copy.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${lib}
    COMMAND ${prefix}-ar rcs ${lib} ${objects}
    DEPENDS ${objects} COMMENT "Guarded copy library (${arch})" VERBATIM)
  set(KYT_GUARDED_COPY_${arch} ${lib} PARENT_SCOPE)
endfunction()
