# The service: records to log lines, config.db to the rule-set image.
add_executable(service_bench ${CMAKE_CURRENT_SOURCE_DIR}/service_bench.cpp)
target_link_libraries(service_bench PRIVATE kyt_service kyt_warnings benchmark::benchmark)
