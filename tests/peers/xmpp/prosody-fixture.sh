#!/bin/sh
# A throw-away prosody for the XMPP tests: the virtual host example.test on
# 127.0.0.1, STARTTLS required on <c2s-port>, direct TLS on <tls-port>, a CA
# of its own (ca.pem, and other.pem, a CA that signed nothing), no s2s and no
# offline store, the accounts user:password given, everything under <dir>.
# It runs in the foreground as the prosody user until it is ended.
#   prosody-fixture.sh <dir> <c2s-port> <tls-port> [user:password ...]
# The log is <dir>/prosody.log; the pid file <dir>/prosody.pid.
set -eu
dir=$1 c2s=$2 tls=$3
shift 3
mkdir -p "$dir/data" "$dir/certs"
cd "$dir/certs"
if [ ! -f srv.pem ]; then
  printf 'subjectAltName=DNS:example.test,IP:127.0.0.1\n' > ext.cnf
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Zephlink XMPP Test CA" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "/CN=Other CA" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj "/CN=example.test" 2>/dev/null
  openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 -extfile ext.cnf 2>/dev/null
fi
cat > "$dir/prosody.cfg.lua" <<CONF
pidfile = "$dir/prosody.pid"
data_path = "$dir/data"
plugin_paths = {}
interfaces = { "127.0.0.1" }
local_interfaces = { "127.0.0.1" }
c2s_ports = { $c2s }
c2s_direct_tls_ports = { $tls }
s2s_ports = {}
http_ports = {}
https_ports = {}
component_ports = {}
c2s_require_encryption = true
allow_unencrypted_plain_auth = false
authentication = "internal_hashed"
storage = "internal"
modules_enabled = { "roster", "saslauth", "tls", "disco", "ping", "presence", "message", "iq" }
modules_disabled = { "s2s", "offline", "posix" }
log = { { levels = { min = "info" }, to = "file", filename = "$dir/prosody.log" } }
ssl = { certificate = "$dir/certs/srv.pem", key = "$dir/certs/srv.key" }
VirtualHost "example.test"
  ssl = { certificate = "$dir/certs/srv.pem", key = "$dir/certs/srv.key" }
CONF
chown -R prosody:prosody "$dir"
chmod 0755 "$dir"
for account in "$@"; do
  user=${account%%:*} pass=${account#*:}
  runuser -u prosody -- prosodyctl --config "$dir/prosody.cfg.lua" register "$user" example.test "$pass"
done
exec runuser -u prosody -- prosody -F --config "$dir/prosody.cfg.lua"
