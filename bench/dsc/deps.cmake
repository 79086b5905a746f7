find_package(ZLIB REQUIRED)
target_link_libraries(bench_dsc PRIVATE ZLIB::ZLIB)
