#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing; quick when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache mold
  googletest libgtest-dev libgmock-dev
  libpugixml-dev libsqlite3-dev zlib1g-dev libminizip-dev
  libcairo2-dev libpango1.0-dev fonts-wqy-zenhei
  libpng-dev libjpeg-dev libgif-dev
  libx11-dev libxext-dev libxtst-dev xvfb xauth openbox
  libcurl4-openssl-dev ca-certificates curl libcpp-httplib-dev libssl-dev
  libgumbo-dev libpcre2-dev
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
