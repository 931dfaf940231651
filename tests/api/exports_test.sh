#!/bin/sh
# exports_test.sh LIBRARY: the library exports the functions and classes of exports.txt and nothing else,
# each in the version node HALVANE_1.
set -eu
symbols=$(nm --dynamic --defined-only "$1" | grep -v ' A HALVANE_1$')
if printf '%s\n' "$symbols" | grep -v '@@HALVANE_1$'; then
  echo "these are outside the version node HALVANE_1" >&2
  exit 1
fi
printf '%s\n' "$symbols" | sed 's/@@HALVANE_1$//' | c++filt | cut -d' ' -f3- |
  sed -E 's/^((vtable|typeinfo|typeinfo name) for|int) //; s/\[abi:cxx11\]//; s/\(.*//' |
  sed -E 's/^((Halvane::)?[^:]+).*/\1/' | LC_ALL=C sort -u | diff "$(dirname "$0")/exports.txt" -
