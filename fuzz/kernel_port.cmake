# The emulated x86_64 driver's MessageNotify: messages of any bytes and lengths,
# in client buffers that may be short, huge or unreadable.
if(TARGET kyt_kernelrun)
  add_executable(fuzz_kernel_port ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_kernel_port.cpp)
  target_link_libraries(fuzz_kernel_port PRIVATE kyt_kernelrun kyt_warnings)
  target_compile_definitions(fuzz_kernel_port PRIVATE KYT_ENGINE_SYS_X64="${KYT_ENGINE_SYS_X64}")
  target_link_options(fuzz_kernel_port PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_kernel_port kyt_engine_drivers)
  set_target_properties(fuzz_kernel_port PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
