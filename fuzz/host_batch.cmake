# Host machine: batch files run by the batch runner over an in-memory machine.
if(TARGET kyt_host_batch)
  add_executable(fuzz_batch_script ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_batch_script.cpp)
  target_link_libraries(fuzz_batch_script PRIVATE kyt_host_batch kyt_warnings)
  target_link_options(fuzz_batch_script PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_batch_script PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
