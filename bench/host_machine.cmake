# Host machine engines: the uninstaller batch's retry loop, running-image checks, snapshots.
if(TARGET kyt_host_batch AND TARGET kyt_host_process)
  add_executable(host_machine_bench ${CMAKE_CURRENT_SOURCE_DIR}/host_machine_bench.cpp)
  target_link_libraries(host_machine_bench PRIVATE
    kyt_host_batch kyt_host_process kyt_warnings benchmark::benchmark)
endif()
