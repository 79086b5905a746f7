pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
target_link_libraries(bench_vm PRIVATE PkgConfig::LUA54)
