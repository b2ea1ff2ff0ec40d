# Window kit on the host: the automation socket's frames and the window records.
if(TARGET kyt_kit_host_automation)
  add_executable(fuzz_ui_wire ${PROJECT_SOURCE_DIR}/kit/host/fuzz/fuzz_ui_wire.cpp)
  target_link_libraries(fuzz_ui_wire PRIVATE kyt_kit_host_automation kyt_warnings)
  target_link_options(fuzz_ui_wire PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_ui_wire PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
