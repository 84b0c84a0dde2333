# shellcheck shell=bash
# Sourced by the reference comparisons: the map editor's example levels.
#
# copy_tiled_examples DEST: copies the examples into DEST, from the installed
# documentation or, where dpkg left documentation out (minimal images), from
# the package downloaded and unpacked in a temporary folder. Returns 1 when
# neither has them.
tiled_examples_installed=/usr/share/doc/tiled/examples

copy_tiled_examples() {
  local dest=$1 unpacked status=1
  if [ -f "$tiled_examples_installed/desert.tmx" ]; then
    cp -r "$tiled_examples_installed" "$dest"
    return 0
  fi
  unpacked=$(mktemp -d) || return 1
  if (cd "$unpacked" && apt-get download tiled >/dev/null 2>&1) &&
    dpkg -x "$unpacked"/tiled_*.deb "$unpacked/root" &&
    [ -f "$unpacked/root/usr/share/doc/tiled/examples/desert.tmx" ]; then
    cp -r "$unpacked/root/usr/share/doc/tiled/examples" "$dest" && status=0
  fi
  rm -rf "$unpacked"
  return $status
}
