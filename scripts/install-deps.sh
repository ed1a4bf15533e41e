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
  python3-aiosmtpd python3-dkim python3-ntlm-auth swaks dnsmasq-base libssl-dev openssl
  libzip-dev pkg-config faketime unzip
  dovecot-core dovecot-pop3d curl lighttpd lighttpd-mod-openssl tinyproxy
  clang libclang-rt-14-dev
  libnet-snpp-perl hylafax-client hylafax-server dma
  libssh-dev openssh-server openssh-client efax
  libgmime-3.0-dev kannel
  mpack s-nail
  ser2net gammu
  python3-botocore
  libstrophe-dev prosody python3-slixmpp
  qt6-image-formats-plugins libwmf-dev libemf2svg-dev libuemf-dev qt6-svg-dev zlib1g-dev python3-pil
  libhunspell-dev hunspell-en-us
  adwaita-icon-theme
  poppler-utils fonts-dejavu-core
  iproute2 logrotate
  xvfb openbox
  qt6-wayland weston
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The SSH, terminal-server, fax server and XMPP tests run throw-away servers
# of their own, on ports and spools of their own. The packages' services
# would open ports 22, 2000-2003, 4559 and 5222 and hold the machine's fax
# spool, so a package this run installs does not start them during the
# install. No service of the machine is stopped, disabled or masked, before
# or after: one that was there (the SSH server the user came in through)
# stays exactly as it was, and what a package put on the machine is its
# owner's to switch on or off.
TEST_ONLY_UNITS=(ssh ser2net hylafax faxq hfaxd prosody)

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

# For the install step only, the package scripts may not start the test-only
# services (invoke-rc.d and deb-systemd-invoke both ask policy-rc.d); every
# other service starts as its package wants. A policy the machine already
# has is left in place.
POLICY=/usr/sbin/policy-rc.d
policy_ours=false
if [ ! -e "$POLICY" ]; then
  deny="$(IFS='|'; echo "${TEST_ONLY_UNITS[*]}")"
  $SUDO tee "$POLICY" >/dev/null <<POLICY_EOF
#!/bin/sh
# Written by zephlink's install-deps.sh for one apt-get run; removed after it.
unit="\${1%.service}"
case "\${unit%.socket}" in
  $deny) exit 101 ;;
esac
exit 0
POLICY_EOF
  $SUDO chmod 755 "$POLICY"
  policy_ours=true
  # Gone again however the run ends: a signal ends it through its exit.
  trap '$SUDO rm -f "$POLICY"' EXIT
  trap 'exit 130' INT TERM HUP
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ "$policy_ours" = true ]; then
  $SUDO rm -f "$POLICY"
  trap - EXIT INT TERM HUP
fi

