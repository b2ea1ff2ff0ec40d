# Host filter: small-file loops on a native folder and through the FUSE filter (protection
# off, 64 rules x 64 exceptions none matching, a matching rule whose exception allows).
if(TARGET kyt_host_driver)
  add_executable(host_filter_bench ${CMAKE_CURRENT_SOURCE_DIR}/host_filter_bench.cpp)
  target_link_libraries(host_filter_bench PRIVATE kyt_host_driver kyt_platform kyt_warnings
    benchmark::benchmark)
endif()
