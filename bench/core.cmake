# Driver core: the decision of one file operation, typical and worst-case tables.
add_executable(decision_bench ${CMAKE_CURRENT_SOURCE_DIR}/decision_bench.cpp)
target_link_libraries(decision_bench PRIVATE kyt_core kyt_warnings benchmark::benchmark)
