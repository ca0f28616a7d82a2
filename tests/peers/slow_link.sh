#!/bin/sh
# A slow, lossy link between this network namespace (the publisher's) and a new one
# (the player's): a tap at each end, joined by a vde hub and a wirefilter that delays
# every frame in both directions, and nftables rules that drop a share of the frames
# arriving at each end.
#
#   slow_link.sh DIR PUBLISHER_ADDR PLAYER_ADDR DELAY_MS JITTER_MS LOSS_PERCENT [BYTES_PER_S]
#
# BYTES_PER_S, when given, caps the wire's bandwidth in each direction.
#
# Meant to be the first process of a PID namespace of its own (unshare --pid
# --kill-child): when it ends, however it ends, the kernel ends the hub, the
# wirefilter and the player's namespace with it, and each tap goes with the process
# that made it. Prints "READY <pid>" once frames cross the link, where
# /proc/<pid>/ns/net is the player's namespace, then runs until it gets a TERM. DIR is
# an empty folder for the hub's sockets and the logs.
set -eu

# The first process of a PID namespace takes only the signals it handles.
trap 'exit 0' TERM INT HUP

if [ $# -ne 6 ] && [ $# -ne 7 ]; then
    echo "usage: slow_link.sh DIR PUBLISHER_ADDR PLAYER_ADDR DELAY_MS JITTER_MS LOSS_PERCENT" \
        "[BYTES_PER_S]" >&2
    exit 2
fi
dir=$1 pub_addr=$2 player_addr=$3 delay=$4 jitter=$5 loss=$6 band=${7:-}
pub_tap=slowpub player_tap=slowplayer

fail() {
    echo "slow_link: $*" >&2
    for log in "$dir"/*.log; do
        if [ -s "$log" ]; then
            echo "--- $log" >&2
            cat "$log" >&2
        fi
    done
    exit 1
}

for tool in vde_switch wirefilter nft ip nsenter unshare ping; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/deps installs it)"
done

# Up to 5 s for something that a daemon brings about.
wait_for() {
    what=$1
    shift
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -le 250 ] || fail "timed out waiting for $what"
        sleep 0.02
    done
}

# The player's namespace, held by a process that writes down its PID as the outer PID
# namespace numbers it: that is the one whose /proc this script sees.
unshare --net sh -c 'read -r pid _ </proc/self/stat && echo "$pid" >"$1.tmp" &&
                     mv "$1.tmp" "$1" && exec sleep infinity' sh "$dir/player.pid" \
    </dev/null >"$dir/player.log" 2>&1 &
wait_for "the player's namespace" test -s "$dir/player.pid"
player_pid=$(cat "$dir/player.pid")
in_player() { nsenter --net="/proc/$player_pid/ns/net" "$@"; }
in_player ip link set lo up || fail "the player's loopback did not come up"

# The publisher's end: the hub makes its tap here.
vde_switch --daemon --hub --tap "$pub_tap" --sock "$dir/hub" </dev/null >"$dir/hub.log" 2>&1 ||
    fail "vde_switch did not start"
wait_for "the hub's tap" ip link show "$pub_tap"
wait_for "the hub's socket" test -S "$dir/hub/ctl"
ip addr add "$pub_addr/24" dev "$pub_tap"
ip link set "$pub_tap" up

# The wire, which makes the player's tap. wirefilter reads commands from its standard
# input and ends at its end, so it gets one that never ends.
in_player sh -c 'sleep infinity | exec wirefilter -v "$1/hub:tap://$2" -d "$3" ${4:+-b "$4"}' sh \
    "$dir" "$player_tap" "$delay+$jitter" "$band" </dev/null >"$dir/wire.log" 2>&1 &
wait_for "the wire's tap" in_player ip link show "$player_tap"
in_player ip addr add "$player_addr/24" dev "$player_tap"
in_player ip link set "$player_tap" up

# Loss where frames arrive, at both ends: a frame dropped on its way out would be
# reported to the stack that sent it, which a frame lost on a wire never is.
loss_rules() {
    cat <<RULES
table netdev slowlink {
    chain arriving {
        type filter hook ingress device "$1" priority 0; policy accept;
        numgen random mod 100 < $loss drop
    }
}
RULES
}
# The publisher's namespace outlives this script: its table goes at the end, and one
# left by a killed run goes now.
nft delete table netdev slowlink 2>/dev/null || true
trap 'nft delete table netdev slowlink 2>/dev/null || true' EXIT
loss_rules "$pub_tap" | nft -f - || fail "the publisher's loss rule was not taken"
loss_rules "$player_tap" | in_player nft -f - || fail "the player's loss rule was not taken"

# Frames cross both ways (a few tries: single frames may be lost).
tries=0
until in_player ping -q -n -c 1 -W 3 "$pub_addr" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] || fail "no answer across the link"
done

echo "READY $player_pid"
sleep infinity &
wait $!
