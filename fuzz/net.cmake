# Parsers of FTP server answers: listing lines, reply lines, server texts and paths.
orvix_add_fuzzer(ftp_list_fuzz SOURCES ftp_list_fuzz.cpp LIBS orvix_net_parsers)
orvix_add_fuzzer(ftp_reply_fuzz SOURCES ftp_reply_fuzz.cpp LIBS orvix_net_parsers)
