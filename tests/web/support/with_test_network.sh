#!/bin/sh
# Runs a command in a network of its own: a new network namespace (made with a user namespace
# where the user is not root) holding a pair of virtual interfaces, one with the address
# 198.51.100.1 (a documentation range), so that the command has a network interface that is not
# the loopback one and sends nothing beyond the machine. Where no namespace can be made, the
# command runs on the machine's own networks, and says so.
#
#   with_test_network.sh COMMAND...
set -eu
if [ "${NUMERANDIA_TEST_NETWORK:-}" = "" ]; then
  if unshare --net --map-root-user true 2>/dev/null; then
    NUMERANDIA_TEST_NETWORK=namespace exec unshare --net --map-root-user -- "$0" "$@"
  fi
  echo "with_test_network.sh: no network namespace can be made here; the machine's own networks serve" >&2
  NUMERANDIA_TEST_NETWORK=machine exec "$@"
fi
if [ "$NUMERANDIA_TEST_NETWORK" = namespace ]; then
  ip link set lo up
  ip link add numerandia0 type veth peer name numerandia1
  ip address add 198.51.100.1/24 dev numerandia0
  ip link set numerandia0 up
  ip link set numerandia1 up
fi
exec "$@"
