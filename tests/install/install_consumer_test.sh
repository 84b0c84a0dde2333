#!/bin/sh
# Installs the kit from a finished build into a temporary prefix, then builds
# and runs projects outside the source tree against that prefix only:
#  1. the graphics_tour example through find_package(HalvexGDK), run headless
#     (SDL's offscreen video with the software renderer) to save a frame, which
#     the example's own checker probes;
#  2. a small program built from `pkg-config --cflags --libs halvex` alone.
# Also checks the installed layout: headers with their subfolders and no
# private implementation headers, static libraries, Skelvar2, the notices.
#
#   install_consumer_test.sh <build-dir> <source-dir> [graphics_tour_check]
set -eu
build=$1
source=$2
check=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/halvex-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAILED: $*"
  exit 1
}

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

echo "== installed layout"
for f in include/halvex/core/main.h include/halvex/log/log.h include/halvex/gfx/image.h \
         include/halvex/net/net_tcp.h lib/libhalvex.a lib/libhalvex_memory.a bin/Skelvar2 \
         lib/cmake/HalvexGDK/HalvexGDKConfig.cmake lib/cmake/HalvexGDK/HalvexGDKConfigVersion.cmake \
         lib/cmake/HalvexGDK/HalvexGDKTargets.cmake lib/pkgconfig/halvex.pc \
         share/doc/HalvexGDK/FONT-LICENSE.txt; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
private=$(find "$prefix/include" -name '*_pimpl.h' -o -type d -name detail -o -type d -name platform)
[ -z "$private" ] || fail "private headers installed: $private"
"$prefix/bin/Skelvar2" --version | grep -q '^Skelvar2 ' || fail "the installed Skelvar2 does not run"

echo "== every installed header compiles from the installed tree"
(cd "$prefix/include/halvex" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$work/all_headers.cpp"
[ "$(wc -l <"$work/all_headers.cpp")" -gt 30 ] || fail "too few headers installed"
sdl_cflags=$(PKG_CONFIG_PATH=/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig pkg-config --cflags sdl3)
# shellcheck disable=SC2086
c++ -std=c++20 -fsyntax-only -I"$prefix/include/halvex" $sdl_cflags "$work/all_headers.cpp" 2>"$work/headers.log" ||
  { cat "$work/headers.log"; fail "an installed header needs something that is not installed"; }

# Only the temporary prefix and the system: nothing of the build tree.
consumer=$work/consumer
mkdir -p "$consumer"
cp "$source/tests/install/consumer/CMakeLists.txt" "$source/examples/graphics_tour/main.cpp" \
   "$source/examples/graphics_tour/tour_layout.h" "$consumer/"
generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

echo "== configure and build the consumer with find_package(HalvexGDK)"
# shellcheck disable=SC2086
cmake -S "$consumer" -B "$consumer/build" $generator $launcher -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "consumer configure"; }
grep -q "HalvexGDK_DIR:PATH=$prefix/lib/cmake/HalvexGDK" "$consumer/build/CMakeCache.txt" ||
  fail "the consumer did not take the package from the temporary prefix"
cmake --build "$consumer/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "consumer build"; }

echo "== run the consumer headless"
frame=$work/frame.bmp
SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy \
  "$consumer/build/graphics_tour" --screenshot "$frame" >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "the consumer failed"; }
[ -s "$frame" ] || fail "the consumer saved no frame"
if [ -n "$check" ]; then
  "$check" "$frame" || fail "the consumer's frame is not what the tour draws"
fi

echo "== build and run a program from pkg-config alone"
pcpath=$prefix/lib/pkgconfig:/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig
flags=$(PKG_CONFIG_PATH=$pcpath pkg-config --cflags --libs halvex) || fail "pkg-config halvex"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/probe" "$source/tests/install/consumer/pkg_config_probe.cpp" $flags \
  -Wl,-rpath,/usr/local/lib 2>"$work/probe.log" || { cat "$work/probe.log"; fail "pkg-config build"; }
SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy "$work/probe" | grep -q "pkg-config probe ran" ||
  fail "the pkg-config program did not run"

echo "install test passed"
