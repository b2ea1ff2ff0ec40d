# Version 2.0.0.0's config.db, which the installer converts: any bytes as the stored text.
add_executable(fuzz_old_config ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_old_config.cpp)
target_link_libraries(fuzz_old_config PRIVATE kyt_installer kyt_warnings)
target_link_options(fuzz_old_config PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_old_config PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
