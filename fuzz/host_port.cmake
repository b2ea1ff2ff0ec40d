# Host driver port: request frames as the server reads them, replies as the client does.
if(TARGET kyt_host_port)
  add_executable(fuzz_host_port ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_host_port.cpp)
  target_link_libraries(fuzz_host_port PRIVATE kyt_host_port kyt_platform kyt_warnings)
  target_link_options(fuzz_host_port PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_host_port PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
