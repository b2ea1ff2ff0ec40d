# Driver core: port messages and everything they lead to.
add_executable(fuzz_port_message ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_port_message.cpp)
target_link_libraries(fuzz_port_message PRIVATE kyt_core kyt_warnings)
target_link_options(fuzz_port_message PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_port_message PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
