#!/usr/bin/env bash
# Installs what is missing, and nothing else, for one of two purposes:
#   setup.sh run    building the kit and Skelvar2 and running them
#   setup.sh test   the above plus what the tests, benches and fuzzing need
#                   (the default)
# Safe to run again: when everything is present it only checks and returns.
# Works as root and, through sudo, for a normal user. It only ever installs.
set -euo pipefail

mode=${1:-test}
case "$mode" in
  run | test) ;;
  *)
    echo "usage: setup.sh [run|test]" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
# A minimal system may lack the user's locale: without this every package script warns about it.
if [ -n "$(locale 2>&1 >/dev/null)" ]; then export LC_ALL=C.UTF-8; fi

# Asked only when something has to be installed, so a user without sudo can still run
# this on a machine that already has everything.
require_root_or_sudo() {
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null; then
    echo "setup: something is missing; run this as root, or install sudo first" >&2
    exit 1
  fi
}

# sudo drops the caller's environment, so apt gets its settings explicitly.
apt_get() {
  require_root_or_sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive ${LC_ALL:+LC_ALL=$LC_ALL} apt-get "$@"
}

# Building and running: the compiler and build tools, the kit's libraries, and
# dpkg-dev for fetching SDL3's source package when it has to be built here.
RUN_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libpng-dev zlib1g-dev libxxhash-dev libtinyxml2-dev libssl-dev libzstd-dev
  libfreetype-dev libharfbuzz-dev libvorbis-dev libjpeg-dev nlohmann-json3-dev
  dpkg-dev
)
# Testing only: GoogleTest and Google Benchmark; the peer allocators the
# allocator bench compares with; clang for the fuzzers; Chromium, Xvfb and xauth
# for the report-page and example tests; dieharder for the stream test; the
# map editor's package for its example levels and the reference renderer the
# tile engine's drawing is compared with; fonts for the outline-font tests and
# the Ogg Vorbis reference decoder.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libjemalloc-dev libgoogle-perftools-dev libmimalloc-dev
  clang libclang-rt-dev
  chromium xvfb xauth
  dieharder
  tiled
  fonts-dejavu-core fonts-droid-fallback vorbis-tools
)
# Headers SDL3 needs for X11 video and ALSA/PulseAudio audio when it is built here.
SDL_BUILD_DEPS=(
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libasound2-dev libpulse-dev libdbus-1-dev
)

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" -eq 0 ]; then
    apt_get update -qq
    apt_updated=1
  fi
}

missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "setup: installing $(echo $missing | tr '\n' ' ')"
  apt_update_once
  # shellcheck disable=SC2086
  apt_get install -y -qq --no-install-recommends $missing
}

sdl3_present() {
  pkg-config --exists 'sdl3 >= 3.2.0' 2>/dev/null && return 0
  PKG_CONFIG_PATH=/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig \
    pkg-config --exists 'sdl3 >= 3.2.0' 2>/dev/null
}

# Where SDL3's source package comes from when the distribution has no
# libsdl3-dev: the same distribution's newer suites, through the machine's own
# archive. Debian 12 takes trixie; Ubuntu releases before SDL3 take the first
# newer Ubuntu suite that has it.
distribution_id() {
  local id="" like=""
  if [ -f /etc/os-release ]; then
    id=$(. /etc/os-release && echo "${ID:-}")
    like=$(. /etc/os-release && echo "${ID_LIKE:-}")
  fi
  case " $id $like " in
    *" ubuntu "*) echo ubuntu ;;
    *) echo debian ;;
  esac
}
case "$(distribution_id)" in
  ubuntu)
    SDL3_SOURCE_SUITES=(questing plucky)
    SDL3_SOURCE_COMPONENTS="main universe"
    SDL3_SOURCE_KEYRING=/usr/share/keyrings/ubuntu-archive-keyring.gpg
    ;;
  *)
    SDL3_SOURCE_SUITES=(trixie)
    SDL3_SOURCE_COMPONENTS="main"
    SDL3_SOURCE_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
    ;;
esac

# The first archive URI of the machine's own apt sources (one-line or deb822
# form), skipping the security archive: the source package is fetched through it.
archive_mirror_uri() {
  local f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1=="deb" { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { print $i; next } }' "$f" |
      grep -E '/(debian|ubuntu|ubuntu-ports)/?$' | grep -v -e '-security' -e '//security\.' |
      head -n 1 || true)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'tolower($1)=="uris:" { for (i=2;i<=NF;i++) print $i }' "$f" |
      grep -E '/(debian|ubuntu|ubuntu-ports)/?$' | grep -v -e '-security' -e '//security\.' |
      head -n 1 || true)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  return 1
}

# Kept global so the exit trap can remove them even when a step fails half-way.
sdl3_src_list=/etc/apt/sources.list.d/halvex-sdl3-src.list
sdl3_work=""
remove_sdl3_leftovers() {
  if [ -f "$sdl3_src_list" ]; then $SUDO rm -f "$sdl3_src_list"; fi
  if [ -n "$sdl3_work" ]; then rm -rf "$sdl3_work"; fi
}

build_sdl3_from_source() {
  install_packages "${SDL_BUILD_DEPS[@]}"
  local mirror work
  mirror=$(archive_mirror_uri) || { echo "setup: no Debian or Ubuntu apt source found to fetch SDL3 from" >&2; exit 1; }
  require_root_or_sudo
  trap remove_sdl3_leftovers EXIT
  work=$(mktemp -d)
  sdl3_work=$work
  # As root apt would hand the download to its _apt user, who cannot enter the private work dir.
  local as_root=()
  [ -z "$SUDO" ] && as_root=(-o APT::Sandbox::User=root)
  local suite fetched=0
  for suite in "${SDL3_SOURCE_SUITES[@]}"; do
    echo "setup: building SDL3 from the $suite source package (once per machine)"
    echo "deb-src [signed-by=$SDL3_SOURCE_KEYRING] $mirror $suite $SDL3_SOURCE_COMPONENTS" |
      $SUDO tee "$sdl3_src_list" >/dev/null
    # Refresh only this entry and keep the other lists as they are.
    if apt_get update -qq -o Dir::Etc::sourcelist="$sdl3_src_list" -o Dir::Etc::sourceparts=- \
      -o APT::Get::List-Cleanup=0 &&
      (cd "$work" && apt-get source -q "${as_root[@]}" libsdl3 >/dev/null); then
      fetched=1
      break
    fi
  done
  $SUDO rm -f "$sdl3_src_list"
  [ "$fetched" -eq 1 ] || { echo "setup: the SDL3 source package could not be fetched" >&2; exit 1; }
  local src
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'libsdl3-*' | head -n 1)
  [ -n "$src" ] || { echo "setup: the SDL3 source package could not be unpacked" >&2; exit 1; }
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr/local -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_STATIC=OFF -DSDL_SHARED=ON -DSDL_X11=ON -DSDL_WAYLAND=OFF \
    -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  $SUDO cmake --install "$work/build" >/dev/null
  $SUDO ldconfig
}

install_packages "${RUN_PACKAGES[@]}"
if [ "$mode" = test ]; then install_packages "${TEST_PACKAGES[@]}"; fi

if ! sdl3_present; then
  apt_update_once
  if apt-cache show libsdl3-dev >/dev/null 2>&1 && [ -n "$(apt-cache policy libsdl3-dev | awk '/Candidate:/ && $2!="(none)"')" ]; then
    install_packages libsdl3-dev
  else
    build_sdl3_from_source
  fi
fi
sdl3_present || { echo "setup: SDL3 is still missing" >&2; exit 1; }
