#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips what is
# already there, so it is cheap to call before every build.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache
  qt6-base-dev qt6-serialport-dev qt6-networkauth-dev
  libqt6sql6-sqlite libqt6sql6-psql
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-contrib libpq-dev libsqlite3-dev socat sqlite3 tzdata
  python3-aiosmtpd python3-dkim swaks dnsmasq-base libssl-dev openssl
  libzip-dev pkg-config faketime unzip
  dovecot-core dovecot-pop3d curl lighttpd lighttpd-mod-openssl tinyproxy
  clang libclang-rt-14-dev
  libnet-snpp-perl hylafax-client hylafax-server dma
  libssh-dev openssh-server openssh-client efax
  libgmime-3.0-dev kannel
  ser2net gammu
  python3-botocore
  libstrophe-dev prosody python3-slixmpp
  qt6-image-formats-plugins libwmf-dev libemf2svg-dev libuemf-dev qt6-svg-dev zlib1g-dev python3-pil
  libhunspell-dev hunspell-en-us
  adwaita-icon-theme
  poppler-utils fonts-dejavu-core
  xvfb openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The SSH, terminal-server and fax server tests run their own throw-away
# servers; the packages' services would open ports 22, 2000-2003 and 4559
# on the machine and hold the machine's fax spool, so they stay off where
# systemd runs.
units_off() {
  for unit in "$@"; do
    if [ -d /run/systemd/system ] && systemctl is-enabled "$unit" >/dev/null 2>&1; then
      $SUDO systemctl disable --now "$unit" >/dev/null 2>&1 || true
    fi
  done
}

# The XMPP tests run their own throw-away prosody; the package's instance
# would hold the standard ports and a data folder of its own.
prosody_service_off() {
  if [ -d /run/systemd/system ] && systemctl is-enabled prosody >/dev/null 2>&1; then
    $SUDO systemctl disable --now prosody >/dev/null 2>&1 || true
  elif [ -x /etc/init.d/prosody ] && [ -f /run/prosody/prosody.pid ]; then
    $SUDO /etc/init.d/prosody stop >/dev/null 2>&1 || true
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

units_off ssh ser2net hylafax faxq hfaxd
prosody_service_off
