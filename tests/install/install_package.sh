#!/bin/sh
# Installs the kit from a finished build into <prefix> (emptied first) for the
# tests that build against it, and checks the installed layout: headers with
# their subfolders and no private implementation headers, static libraries,
# Skelvar2, the notices, the package files and the examples' project; every
# installed header must compile from the installed tree alone.
#
#   install_package.sh <build-dir> <prefix>
set -eu
build=$1
prefix=$2

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$prefix"
mkdir -p "$prefix"
log=$prefix.log
echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$log" 2>&1 || { cat "$log"; fail "cmake --install"; }

echo "== installed layout"
examples=share/doc/HalvexGDK/examples
for f in include/halvex/core/main.h include/halvex/log/log.h include/halvex/gfx/image.h \
         include/halvex/net/net_tcp.h include/halvex/halvex.h lib/libhalvex.a lib/libhalvex_memory.a \
         bin/Skelvar2 lib/cmake/HalvexGDK/HalvexGDKConfig.cmake \
         lib/cmake/HalvexGDK/HalvexGDKConfigVersion.cmake lib/cmake/HalvexGDK/HalvexGDKTargets.cmake \
         lib/pkgconfig/halvex.pc share/doc/HalvexGDK/FONT-LICENSE.txt share/doc/HalvexGDK/README.md \
         $examples/CMakeLists.txt $examples/graphics_tour/main.cpp $examples/quillmoor/CMakeLists.txt \
         $examples/quillmoor/assets/moor.tmx $examples/quillmoor/assets/tiles.png \
         $examples/quillmoor/assets/player.png $examples/quillmoor/assets/step.wav; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
private=$(find "$prefix/include" -name '*_pimpl.h' -o -type d -name detail -o -type d -name platform)
[ -z "$private" ] || fail "private headers installed: $private"
"$prefix/bin/Skelvar2" --version | grep -q '^Skelvar2 ' || fail "the installed Skelvar2 does not run"

echo "== every installed header compiles from the installed tree"
all_headers=$prefix.all_headers.cpp
(cd "$prefix/include/halvex" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$all_headers"
[ "$(wc -l <"$all_headers")" -gt 30 ] || fail "too few headers installed"
sdl_cflags=$(PKG_CONFIG_PATH=/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig pkg-config --cflags sdl3)
# shellcheck disable=SC2086
c++ -std=c++20 -fsyntax-only -I"$prefix/include/halvex" $sdl_cflags "$all_headers" 2>"$log" ||
  { cat "$log"; fail "an installed header needs something that is not installed"; }
rm -f "$all_headers" "$log"
echo "installed"
