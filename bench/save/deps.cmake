find_package(ZLIB REQUIRED)
target_link_libraries(bench_save PRIVATE ZLIB::ZLIB)
