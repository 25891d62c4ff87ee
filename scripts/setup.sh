#!/usr/bin/env bash
# Installs every Debian package the project needs (only what is missing), then configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev libssl-dev zlib1g-dev libminizip-dev
  libcurl4-openssl-dev libproxy-dev libcpp-httplib-dev
  qt6-base-dev librsvg2-bin fonts-open-sans fonts-noto-core fonts-noto-cjk
  p7zip-full unzip zip curl sqlite3 openssl
  python3 unrtf
  xvfb xdotool x11-apps
  libtsan2 clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset default
cmake --build --preset default
