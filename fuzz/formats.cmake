orvix_add_fuzzer(catalogue_fuzz SOURCES catalogue_fuzz.cpp LIBS orvix_formats)
orvix_add_fuzzer(textlist_fuzz SOURCES textlist_fuzz.cpp LIBS orvix_formats)
