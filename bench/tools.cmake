# orvix-pack: build against pigz -6 and unpack against the engine's extraction, on the
# same data in the same run (pack_bench.sh also runs the extraction benchmark beside it).
if(TARGET orvix-pack)
  orvix_add_bench(pack_bench SOURCES pack_bench.cpp LIBS orvix_pack)
  target_compile_definitions(pack_bench PRIVATE ORVIX_PACK_BINARY="$<TARGET_FILE:orvix-pack>")
  add_dependencies(pack_bench orvix-pack)
endif()
