# Sourced by the port-mapping scripts: makes two network namespaces with a
# home-router daemon (miniupnpd) in one of them, and removes them again when
# the sourcing script exits.
#
# "gateway" ($gw): LAN side 10.200.0.1, a WAN side 1.2.3.4 on a veth pair
# that leads nowhere; "client" ($cl): 10.200.0.2, default route via the
# gateway. Every packet stays inside them. Exits 77 (skipped) where
# namespaces or the daemon cannot be used. $work is a scratch folder; a
# script that starts processes of its own sets gateway_cleanup_extra to a
# function that ends them.

skip() { echo "SKIPPED: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip nft miniupnpd upnpc; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps installs it)"
done

suffix=$$
gw=wn-upnp-gw-$suffix
cl=wn-upnp-cl-$suffix
work=$(mktemp -d)
daemon_pid=

gateway_cleanup_extra=:
cleanup() {
  "$gateway_cleanup_extra"
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
  fi
  ip netns del "$gw" 2>/dev/null
  ip netns del "$cl" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$gw" 2>/dev/null || skip "cannot make network namespaces here"
ip netns add "$cl" || skip "cannot make network namespaces here"
set -e
# Both veth pairs are made inside the namespaces, never in the host's.
ip -n "$gw" link add lan0 type veth peer name lan1 netns "$cl"
ip -n "$gw" link add wan0 type veth peer name wan1
ip -n "$gw" addr add 10.200.0.1/24 dev lan0
ip -n "$gw" addr add 1.2.3.4/24 dev wan0
for link in lo lan0 wan0 wan1; do ip -n "$gw" link set "$link" up; done
ip -n "$cl" addr add 10.200.0.2/24 dev lan1
ip -n "$cl" link set lo up
ip -n "$cl" link set lan1 up
ip -n "$cl" route add default via 10.200.0.1

# The chains the daemon fills with its forwarding rules.
cat > "$work/rules.nft" <<'RULES'
table inet wnupnp {
    chain forward {
        type filter hook forward priority 0; policy accept;
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
RULES
ip netns exec "$gw" nft -f "$work/rules.nft" || skip "nftables cannot be used in a namespace here"

cat > "$work/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
port=5000
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
force_igd_desc_v1=yes
uuid=3f6b1c4e-2a7d-4e7a-9a51-0c1b2d3e4f50
upnp_table_name=wnupnp
upnp_nat_table_name=wnupnp
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 10.200.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
set +e

ip netns exec "$gw" miniupnpd -d -f "$work/miniupnpd.conf" -P "$work/miniupnpd.pid" > "$work/miniupnpd.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do
  grep -q "Listening for NAT-PMP" "$work/miniupnpd.log" && break
  kill -0 "$daemon_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Listening for NAT-PMP" "$work/miniupnpd.log"; then
  cat "$work/miniupnpd.log"
  skip "miniupnpd did not start in the namespace"
fi

