orvix_add_bench(draw_bench SOURCES draw_bench.cpp LIBS orvix_gui)
