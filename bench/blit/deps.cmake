pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_package(SDL2 REQUIRED)
target_link_libraries(bench_blit PRIVATE PkgConfig::PIXMAN SDL2::SDL2)
