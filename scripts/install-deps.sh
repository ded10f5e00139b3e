#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages (run as root).
# Quick when everything is present: apt-get runs only for what is missing.
# Further package names given as arguments are installed with the rest.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-websockets-dev qt6-svg-dev qt6-webengine-dev
  libicu-dev libkrb5-dev uuid-dev libqrcodegencpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblmdb-dev libsqlite3-dev
  locales-all tzdata openssl python3 python3-icu python3-crcmod python3-websockets python3-cryptography
  python3-pil poppler-utils libssl-dev
  zbar-tools librsvg2-bin
  fonts-dejavu-core xvfb xauth xclip
  krb5-kdc krb5-admin-server krb5-user python3-gssapi
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
