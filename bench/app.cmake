orvix_add_bench(main_window_bench SOURCES main_window_bench.cpp ../tests/support/TempDir.cpp LIBS orvix_launcher_ui)
target_include_directories(main_window_bench PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(main_window_bench orvix_skin)
target_compile_definitions(main_window_bench PRIVATE ORVIX_SKIN_DIR="$<TARGET_FILE_DIR:orvix_skin>")

# The launcher's start-up on a private X server with a local publisher: needs the test
# support (servers, X server) and the launcher itself.
if(TARGET orvix_virtual_display AND TARGET orvix_test_publisher AND TARGET orvix_launcher)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ORVIX_BENCH_X11 REQUIRED IMPORTED_TARGET x11)
  orvix_add_bench(startup_bench SOURCES startup_bench.cpp ../tests/patch/PrivateNetwork.cpp
    LIBS orvix_virtual_display orvix_test_publisher orvix_patch PkgConfig::ORVIX_BENCH_X11)
  target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(startup_bench orvix_launcher orvix_skin)
  target_compile_definitions(startup_bench PRIVATE ORVIX_LAUNCHER_DIR="${CMAKE_BINARY_DIR}/launcher")
endif()
