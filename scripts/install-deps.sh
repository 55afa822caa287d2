#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: packages that are already there are skipped.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3 git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev
  qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtqml-workerscript qml6-module-qt-labs-platform
  qml6-module-qttest qml6-module-qtqml qml6-module-qtqml-models
  qt6-translations-l10n
  libboost1.81-dev nlohmann-json3-dev libssl-dev libicu-dev
  libavahi-client-dev avahi-daemon dbus
  libgtest-dev libgmock-dev
  fonts-material-design-icons-iconfont fonts-noto-core fonts-noto-cjk
  iproute2 util-linux openssl
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build and test packages are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The test machines must never get a system avahi-daemon that talks on real
# interfaces: unless asked to allow it, forbid package scripts to start services.
guard=""
if [ "${ZARVELO_ALLOW_SERVICE_START:-0}" != "1" ] && [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  guard=/usr/sbin/policy-rc.d
fi
cleanup() { if [ -n "$guard" ]; then $SUDO rm -f "$guard"; fi; }
trap cleanup EXIT
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
