# Host machine: .lnk files read back by the shell link reader.
if(TARGET kyt_host_shelllink)
  add_executable(fuzz_shell_link ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_shell_link.cpp)
  target_link_libraries(fuzz_shell_link PRIVATE kyt_host_shelllink kyt_warnings)
  target_link_options(fuzz_shell_link PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_shell_link PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
