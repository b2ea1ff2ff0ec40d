# Window kit core: skin archives and skin files (markup, dialog builder, layout, input, paint).
if(TARGET kyt_kit)
  foreach(target fuzz_skin_archive fuzz_skin_markup)
    add_executable(${target} ${PROJECT_SOURCE_DIR}/kit/fuzz/${target}.cpp)
    target_link_libraries(${target} PRIVATE kyt_kit kyt_warnings)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endif()
