orvix_add_bench(catalogue_bench SOURCES catalogue_bench.cpp LIBS orvix_formats)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
# OpenSSL is a reference only: it is linked into this benchmark and nowhere else.
orvix_add_bench(md5_bench SOURCES md5_bench.cpp LIBS orvix_formats OpenSSL::Crypto)
orvix_add_bench(extract_bench SOURCES extract_bench.cpp LIBS orvix_formats ZLIB::ZLIB)
orvix_add_bench(compare_bench SOURCES compare_bench.cpp LIBS orvix_formats)
