# Driver-file check: any bytes through the PE reader, the import walk and the checksum.
if(TARGET kyt_pecheck)
  add_executable(fuzz_pe_image ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pe_image.cpp)
  target_link_libraries(fuzz_pe_image PRIVATE kyt_pecheck kyt_warnings)
  target_link_options(fuzz_pe_image PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_pe_image PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
