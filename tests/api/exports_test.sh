#!/bin/sh
# exports_test.sh LIBRARY: the library exports the functions and classes of exports.txt and nothing else.
set -eu
nm --dynamic --defined-only --demangle "$1" | cut -d' ' -f3- |
  sed -E 's/^((vtable|typeinfo|typeinfo name) for|int) //; s/\[abi:cxx11\]//; s/\(.*//' |
  sed -E 's/^((Halvane::)?[^:]+).*/\1/' | LC_ALL=C sort -u | diff "$(dirname "$0")/exports.txt" -
