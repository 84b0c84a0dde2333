#!/usr/bin/env bash
# Installs what the kit needs to build and test, and nothing else.
# Safe to run again: when everything is present it only checks and returns.
# Works as root and, through sudo, for a normal user.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libxxhash-dev libtinyxml2-dev libssl-dev
  libjemalloc-dev libgoogle-perftools-dev libmimalloc-dev
  clang libclang-rt-dev
  chromium xvfb xauth
  dpkg-dev
)
# Headers SDL3 needs for X11 video and ALSA/PulseAudio audio when it is built here.
SDL_BUILD_DEPS=(
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libasound2-dev libpulse-dev libdbus-1-dev
)

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" -eq 0 ]; then
    $SUDO apt-get update -qq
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
  $SUDO apt-get install -y -qq --no-install-recommends $missing
}

sdl3_present() {
  pkg-config --exists 'sdl3 >= 3.2.0' 2>/dev/null && return 0
  PKG_CONFIG_PATH=/usr/local/lib/pkgconfig:/usr/local/lib/x86_64-linux-gnu/pkgconfig \
    pkg-config --exists 'sdl3 >= 3.2.0' 2>/dev/null
}

# The first Debian archive URI of the machine's own apt sources (one-line or deb822 form),
# skipping the security archive: the SDL3 source package is fetched through that host.
debian_mirror_uri() {
  local f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1=="deb" { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f" |
      grep -v -- '-security' | head -n 1 || true)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'tolower($1)=="uris:" { for (i=2;i<=NF;i++) print $i }' "$f" |
      grep -E '/debian/?$' | head -n 1 || true)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  return 1
}

build_sdl3_from_source() {
  install_packages "${SDL_BUILD_DEPS[@]}"
  local mirror list work
  mirror=$(debian_mirror_uri) || { echo "setup: no Debian apt source found to fetch SDL3 from" >&2; exit 1; }
  list=/etc/apt/sources.list.d/halvex-sdl3-src.list
  work=$(mktemp -d)
  echo "setup: building SDL3 from Debian's trixie source package (once per machine)"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" | $SUDO tee "$list" >/dev/null
  # Refresh only this entry and keep the other lists as they are.
  $SUDO apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
  (cd "$work" && apt-get source -q libsdl3 >/dev/null)
  $SUDO rm -f "$list"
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
  rm -rf "$work"
}

install_packages "${PACKAGES[@]}"

if ! sdl3_present; then
  apt_update_once
  if apt-cache show libsdl3-dev >/dev/null 2>&1 && [ -n "$(apt-cache policy libsdl3-dev | awk '/Candidate:/ && $2!="(none)"')" ]; then
    install_packages libsdl3-dev
  else
    build_sdl3_from_source
  fi
fi
sdl3_present || { echo "setup: SDL3 is still missing" >&2; exit 1; }
