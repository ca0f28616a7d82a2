# Downloads of a large file over loopback against the curl command line, in the same run.
orvix_add_bench(net_transfer_bench
  SOURCES net_transfer_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/net/PeerProcess.cpp
          ${PROJECT_SOURCE_DIR}/tests/net/TestServers.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp
  LIBS orvix_net)
target_include_directories(net_transfer_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(net_transfer_bench PRIVATE
  ORVIX_PEERS_DIR="${PROJECT_SOURCE_DIR}/tests/peers")

# The package stage's downloads from vsftpd against curl's (bench/ftp_rate_bench.sh).
orvix_add_bench(ftp_rate_bench
  SOURCES ftp_rate_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/net/PeerProcess.cpp
          ${PROJECT_SOURCE_DIR}/tests/net/TestServers.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp
  LIBS orvix_net)
target_include_directories(ftp_rate_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(ftp_rate_bench PRIVATE
  ORVIX_PEERS_DIR="${PROJECT_SOURCE_DIR}/tests/peers")
