orvix_add_bench(main_window_bench SOURCES main_window_bench.cpp ../tests/support/TempDir.cpp LIBS orvix_launcher_ui)
target_include_directories(main_window_bench PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(main_window_bench orvix_skin)
target_compile_definitions(main_window_bench PRIVATE ORVIX_SKIN_DIR="$<TARGET_FILE_DIR:orvix_skin>")
