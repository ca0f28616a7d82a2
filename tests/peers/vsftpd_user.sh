#!/bin/sh
# Runs vsftpd with a local user that exists for it alone: called in a mount namespace
# of its own (unshare --mount), it lays copies of /etc/passwd, /etc/shadow and
# /etc/group with the user added over the real ones, which stay as they are.
# Arguments: folder for the copies, user, home, password file, vsftpd configuration.
set -eu
dir=$1 user=$2 home=$3 password_file=$4 conf=$5
id=64123
hash=$(openssl passwd -6 -in "$password_file")
cp /etc/passwd "$dir/passwd"
cp /etc/shadow "$dir/shadow"
cp /etc/group "$dir/group"
echo "$user:x:$id:$id::$home:/bin/sh" >> "$dir/passwd"
echo "$user:$hash:19000:0:99999:7:::" >> "$dir/shadow"
echo "$user:x:$id:" >> "$dir/group"
chmod 0600 "$dir/shadow"
mount --make-rprivate /
for f in passwd shadow group; do mount --bind "$dir/$f" "/etc/$f"; done
exec /usr/sbin/vsftpd "$conf"
