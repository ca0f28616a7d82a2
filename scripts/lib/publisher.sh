# A local publisher for the demo and the benchmarks, sourced by them.
#
# publisher_release WORK PACK RELEASE LAUNCHER_DIR PACKAGE_SIZE NAME PASSWORD: builds the
# release tree RELEASE with the orvix-pack program PACK and lays out what the publisher
# serves: WORK/web (the server list of one region NAME at version 2, the catalogue, the
# digest list, the launcher list) and WORK/ftp/patch (the packages in pkg/, and the
# launcher's "Orvix.exe" and "Interface.dll" from LAUNCHER_DIR), the FTP user "player"
# with PASSWORD.
publisher_release() {
  local work=$1 pack=$2 release=$3 launcher=$4 size=$5 name=$6 password=$7
  mkdir -p "$work/web/skyvault_full" "$work/web/sv" "$work/ftp/patch"
  "$pack" build "$release" "$work/out" --package-folder pkg --package-size "$size"
  cp "$work/out/Compress.fix" "$work/out/VersionCheck.vck" "$work/web/sv/"
  mv "$work/out/pkg" "$work/ftp/patch/"
  cp "$launcher/Orvix.exe" "$launcher/Interface.dll" "$work/ftp/patch/"
  "$pack" launcher-list "$work/ftp/patch/Orvix.exe" "$work/ftp/patch/Interface.dll" \
      --out "$work/web/sv/OrvexVersionCheck.vck"
  printf '[common]\r\nRegionNum=1\r\nVer=2\r\nFtpPath=patch\r\nHttpPath=/sv\r\nNOTICE=\r\n[Region1]\r\nName=%s\r\nFTPURL=127.0.0.1\r\nFTPID=player\r\nFTPPW=%s\r\nServerIP=127.0.0.1\r\nServerPort=7000\r\nHTTPURL=http://127.0.0.1:8080\r\n' \
      "$name" "$password" > "$work/web/skyvault_full/Config.ini"
  cp "$work/web/skyvault_full/Config.ini" "$work/web/sv/Config.ini"
  printf '%s' "$password" > "$work/ftp-password"
  chmod -R a+rX "$work/web" "$work/ftp"
}
#
# publisher_sign WORK PACK KEY NUMBER: signs the release that publisher_release laid out
# in WORK with the private key KEY as release NUMBER: the manifest and its signature go
# beside the catalogue, a signature beside each server list.
publisher_sign() {
  local work=$1 pack=$2 key=$3 number=$4 stage
  stage=$(mktemp -d "$work/sign-XXXXXX")
  cp "$work/web/sv/Compress.fix" "$work/web/sv/VersionCheck.vck" \
      "$work/web/sv/OrvexVersionCheck.vck" "$stage/"
  ln -s "$work/ftp/patch/pkg" "$stage/pkg"
  "$pack" sign "$stage" --key "$key" --number "$number" --launcher-dir "$work/ftp/patch" \
      --server-list "$work/web/skyvault_full/Config.ini" --server-list "$work/web/sv/Config.ini" \
      > /dev/null
  cp "$stage/Release.manifest" "$stage/Release.manifest.sig" "$work/web/sv/"
  rm -rf "$stage"
  chmod -R a+rX "$work/web"
}
#
# publisher_serve WORK ROOT COMMAND...: runs COMMAND in a network namespace of its own
# beside the publisher's servers: lighttpd serving WORK/web on 127.0.0.1:8080 (the
# build's default publisher address) and the project's FTP server serving WORK/ftp on
# port 21 (the launcher's fixed patch server port) for the user "player" with the
# password in WORK/ftp-password; the FTP server notes each file it sent whole in
# WORK/ftp-sent.log. ROOT is the source tree. Nothing listens outside the
# namespace, and the servers end with COMMAND. With PUBLISHER_FTP_RATE set, each
# download is held to that many bytes a second. Needs root.
publisher_serve() {
  local work=$1 root=$2
  shift 2
  cat > "$work/lighttpd.conf" <<CONF
server.document-root = "$work/web"
server.bind = "127.0.0.1"
server.port = 8080
server.errorlog = "$work/lighttpd-error.log"
server.stat-cache-engine = "disable"
mimetype.assign = ("" => "application/octet-stream")
CONF
  # Handed on explicitly: a variable set for a shell function alone does not reach its
  # commands' environments.
  PUBLISHER_FTP_RATE=${PUBLISHER_FTP_RATE:-0} unshare --net bash -c '
    set -e
    ip link set lo up
    /usr/sbin/lighttpd -D -f "$1/lighttpd.conf" & web=$!
    /usr/bin/python3 "$2/tests/peers/ftp_server.py" --root "$1/ftp" --user player \
        --password-file "$1/ftp-password" --port 21 --transfer-log "$1/ftp-sent.log" \
        --max-rate "$PUBLISHER_FTP_RATE" > "$1/ftp-ready.txt" 2> "$1/ftp.log" & ftp=$!
    trap "kill $web $ftp 2>/dev/null" EXIT
    for i in $(seq 50); do grep -q READY "$1/ftp-ready.txt" 2>/dev/null && break; sleep 0.1; done
    shift 2
    "$@"
  ' publisher "$work" "$root" "$@"
}
