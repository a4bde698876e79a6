#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the client need,
# and the extra packages named as arguments (the clang trees' compiler and
# runtime).  Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache xvfb xauth xdotool trayer curl python3
  qtbase5-dev qtbase5-dev-tools libqt5webkit5-dev libqt5svg5-dev qtmultimedia5-dev libxcb1-dev libicu-dev
  libqcustomplot-dev
  libboost-thread-dev libboost-system-dev libboost-chrono-dev libboost-date-time-dev
  libcurl4-openssl-dev libcurlpp-dev
  libprotobuf-dev protobuf-compiler
  libsqlite3-dev libssl-dev zlib1g-dev libminizip-dev libgif-dev
  libcpp-httplib-dev nlohmann-json3-dev
  libjs-jquery
  qttranslations5-l10n
  fonts-wqy-microhei
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  "$@"
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The UI font "微软雅黑" is drawn with the installed CJK font (fontconfig alias).
font_conf="$(dirname "$0")/../resources/widgets/fonts/35-quorvane-ui-font.conf"
install_font_alias() {
  if ! cmp -s "$font_conf" /etc/fonts/conf.d/35-quorvane-ui-font.conf 2>/dev/null; then
    $SUDO install -m 0644 "$font_conf" /etc/fonts/conf.d/35-quorvane-ui-font.conf
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_font_alias
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_font_alias
