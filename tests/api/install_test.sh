#!/bin/sh
# install_test.sh SOURCE BUILD CXX: the example builds against an installed library, found by CMake and
# by pkg-config, and runs, and writes the log that hvapi.ini asks for.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$2" --prefix "$work/prefix" >/dev/null
[ -z "$(find "$work/prefix" -iname '*tandrel*')" ]

cmake -S "$1/examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_COMPILER="$3" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$2/tests/demo_server" "$work/card1" "$work/cmake/fill_card" >/dev/null

PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name halvane.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
"$3" -std=c++17 -Wall -Wextra -Werror "$1/examples/fill_card.cpp" $(pkg-config --cflags --libs halvane) -o "$work/host"
cd "$work"
printf 'tracelevel=4\nlogfile=host.log\n' >hvapi.ini
LD_LIBRARY_PATH=$(pkg-config --variable=libdir halvane) "$2/tests/demo_server" "$work/card2" "$work/host" >/dev/null
for line in ' [Debug]    content of INI-File hvapi.ini:' ' [Debug]    MessageQueue::pop(MSG_FINISH )' \
  ' [Debug]    >> enter Halvane::CancelFlag::set' ' [Info]     finalize HVAPI finished'; do
  grep -qF -- "$line" host.log || { echo "the log lacks '$line'" >&2; exit 1; }
done
