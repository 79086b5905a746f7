pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_effects PRIVATE PkgConfig::PIXMAN)
