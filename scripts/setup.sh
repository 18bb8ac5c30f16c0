#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Installs only what is missing, so a second run costs a few dpkg queries.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  libsqlite3-dev libsodium-dev nlohmann-json3-dev libglib2.0-dev
  libsdbus-c++-dev dbus-daemon dbus-bin libglib2.0-bin python3-dbus python3-gi
  googletest libgtest-dev libgmock-dev libcli11-dev
  clang libclang-rt-14-dev clang-format
  postgresql libpq-dev
  xvfb xclip xsel
  dpkg-dev file lintian
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine wine64
  mingw-w64-tools libwine-dev
  autoconf automake libtool tcl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
