orvix_add_fuzzer(catalogue_fuzz SOURCES catalogue_fuzz.cpp LIBS orvix_formats)
orvix_add_fuzzer(textlist_fuzz SOURCES textlist_fuzz.cpp LIBS orvix_formats)
orvix_add_fuzzer(extract_fuzz SOURCES extract_fuzz.cpp LIBS orvix_formats)
orvix_add_fuzzer(versionlist_fuzz SOURCES versionlist_fuzz.cpp LIBS orvix_formats)
