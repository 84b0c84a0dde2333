# shellcheck shell=sh
# Shared by the tests that build against the installed kit (sourced).
# fail MESSAGE; configure SOURCE BUILD PREFIX (CMake, with find_package taking
# HalvexGDK from PREFIX only); headless (SDL's offscreen video with the
# software renderer, dummy audio) as the environment of a command.

fail() {
  echo "FAILED: $*"
  exit 1
}

# A scratch folder removed at exit.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/halvex-install-test.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

configure() {
  _generator=""
  command -v ninja >/dev/null 2>&1 && _generator="-G Ninja"
  _launcher=""
  command -v ccache >/dev/null 2>&1 && _launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  # shellcheck disable=SC2086
  cmake -S "$1" -B "$2" $_generator $_launcher -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$3" >"$2.configure.log" 2>&1 || { cat "$2.configure.log"; fail "configure $1"; }
  grep -q "HalvexGDK_DIR:PATH=$3/lib/cmake/HalvexGDK" "$2/CMakeCache.txt" ||
    fail "$1 did not take the package from $3"
  cmake --build "$2" >"$2.build.log" 2>&1 || { cat "$2.build.log"; fail "build $1"; }
}

headless() {
  SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy "$@"
}
