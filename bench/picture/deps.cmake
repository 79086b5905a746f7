find_package(PNG REQUIRED)
target_link_libraries(bench_picture PRIVATE PNG::PNG)
