# config.db: the stored form, the document readers and the rule-set image built from them.
add_executable(fuzz_config ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_config.cpp)
target_link_libraries(fuzz_config PRIVATE kyt_service kyt_config kyt_warnings)
target_link_options(fuzz_config PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_config PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
