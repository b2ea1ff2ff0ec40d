# The service: a command-2 reply through the driver link's copy into log lines.
add_executable(fuzz_log_records ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_log_records.cpp)
target_link_libraries(fuzz_log_records PRIVATE kyt_service kyt_warnings)
target_link_options(fuzz_log_records PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_log_records PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
