orvix_add_bench(catalogue_bench SOURCES catalogue_bench.cpp LIBS orvix_formats)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
# OpenSSL is a reference only: it is linked into this benchmark and nowhere else.
orvix_add_bench(md5_bench SOURCES md5_bench.cpp LIBS orvix_formats OpenSSL::Crypto)
orvix_add_bench(extract_bench SOURCES extract_bench.cpp LIBS orvix_formats ZLIB::ZLIB
                PkgConfig::LIBDEFLATE)
# The same extraction built with zlib's decoder (ORVIX_DECODER=zlib), for the comparison
# in one run (bench/extract_bench.sh): the formats library once more, from the same
# sources with that one definition changed.
if(ORVIX_DECODER STREQUAL "zlib")
  target_compile_definitions(extract_bench PRIVATE ORVIX_DECODER_ZLIB)
else()
  get_target_property(formats_sources orvix_formats SOURCES)
  list(TRANSFORM formats_sources PREPEND ${PROJECT_SOURCE_DIR}/formats/)
  add_library(orvix_formats_zlib STATIC ${formats_sources})
  target_include_directories(orvix_formats_zlib PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orvix_formats_zlib PUBLIC orvix_os orvix_gui ZLIB::ZLIB
                        PkgConfig::LIBDEFLATE)
  target_compile_definitions(orvix_formats_zlib PRIVATE ORVIX_DECODER_ZLIB)
  orvix_add_bench(extract_bench_zlib SOURCES extract_bench.cpp LIBS orvix_formats_zlib)
  target_compile_definitions(extract_bench_zlib PRIVATE ORVIX_DECODER_ZLIB)
endif()
orvix_add_bench(compare_bench SOURCES compare_bench.cpp LIBS orvix_formats)
orvix_add_bench(scale_phase_bench SOURCES scale_phase_bench.cpp LIBS orvix_formats
                PkgConfig::LIBDEFLATE)
# One timed check per process, with or without the digest cache (bench/recheck_bench.sh).
orvix_add_bench(recheck_bench SOURCES recheck_bench.cpp LIBS orvix_formats)
