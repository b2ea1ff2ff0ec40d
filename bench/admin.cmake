# Administration library: the password hash the console computes at every login.
add_executable(admin_bench ${CMAKE_CURRENT_SOURCE_DIR}/admin_bench.cpp)
target_link_libraries(admin_bench PRIVATE kyt_admin kyt_warnings benchmark::benchmark)
