#!/bin/sh
# Runs a command with a system bus and an avahi-daemon of its own, inside the
# private network and mount namespaces this script is started in
# (unshare -n -m). The daemon uses only a veth pair of that namespace, so no
# multicast leaves the machine. Usage: unshare -n -m sh avahi-netns.sh COMMAND...
set -eu
[ "$(readlink /proc/self/ns/net)" != "$(readlink /proc/1/ns/net)" ] || { echo "avahi-netns: not in a private network namespace" >&2; exit 2; }

mount -t tmpfs none /run
mkdir -p /run/dbus /run/avahi-daemon
work=$(mktemp -d)

ip link set lo up
ip link add v0 type veth peer name v1
ip addr add 10.77.0.1/24 dev v0
ip addr add 10.77.0.2/24 dev v1
ip link set v0 up
ip link set v1 up

cat >"$work/avahi.conf" <<CONF
[server]
allow-interfaces=v0,v1
use-ipv4=yes
use-ipv6=no
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

# The daemons die with this script even when it is killed (a test's time-out):
# a bus left behind keeps whatever files it inherited open.
setpriv --pdeathsig KILL dbus-daemon --config-file=/usr/share/dbus-1/system.conf --nofork --nopidfile &
bus=$!
daemon=
cleanup() {
    [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
    kill "$bus" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

tries=0
until [ -S /run/dbus/system_bus_socket ]; do
    tries=$((tries + 1)); [ $tries -lt 100 ] || { echo "avahi-netns: no system bus" >&2; exit 2; }
    sleep 0.05
done
setpriv --pdeathsig KILL avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title &
daemon=$!
tries=0
until dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q "int32 2"; do
    tries=$((tries + 1)); [ $tries -lt 200 ] || { echo "avahi-netns: avahi-daemon did not come up" >&2; exit 2; }
    sleep 0.05
done

QUORVEX_AVAHI_NETNS=1 "$@"
