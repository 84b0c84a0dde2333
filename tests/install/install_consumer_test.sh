#!/bin/sh
# A small program built from `pkg-config --cflags --libs halvex` alone, against
# the installed kit (install_package.sh), outside the source tree.
#
#   install_consumer_test.sh <prefix> <source-dir>
set -eu
prefix=$1
source=$2
# shellcheck source=tests/install/consumer_support.sh
. "$source/tests/install/consumer_support.sh"
make_work

echo "== build and run a program from pkg-config alone"
pcpath=$prefix/lib/pkgconfig:/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig
flags=$(PKG_CONFIG_PATH=$pcpath pkg-config --cflags --libs halvex) || fail "pkg-config halvex"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/probe" "$source/tests/install/consumer/pkg_config_probe.cpp" $flags \
  -Wl,-rpath,/usr/local/lib 2>"$work/probe.log" || { cat "$work/probe.log"; fail "pkg-config build"; }
headless "$work/probe" | grep -q "pkg-config probe ran" || fail "the pkg-config program did not run"
echo "install test passed"
