#!/bin/sh
# A throw-away OpenSSH server for the SSH tests: listens on 127.0.0.1:<port>
# with its own host key and one password account, and runs in the
# foreground until it is ended. Only root can check passwords, so it runs in
# a private mount namespace with copies of passwd, shadow and group (the test
# account added) mounted over the machine's; the machine's files stay as
# they are.
#   sshd-fixture.sh <dir> <port> <user> <password> [extra-config-file]
# <dir> is made (mode 0755) and holds the config, key, log "sshd.log" and the
# account's home "home/". The extra file's lines go into sshd_config before
# the defaults and so win over them (ForceCommand, PermitTTY, MaxSessions,
# PubkeyAuthentication, ...).
set -eu
dir=$1 port=$2 user=$3 password=$4 extra=${5:-}
uid=47110 gid=47110
mkdir -p "$dir/home"
chmod 0755 "$dir"
[ -f "$dir/host_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -C zltest -f "$dir/host_ed25519"
hash=$(openssl passwd -6 "$password")
grep -v "^$user:" /etc/passwd > "$dir/passwd"; echo "$user:x:$uid:$gid::$dir/home:/bin/sh" >> "$dir/passwd"
grep -v "^$user:" /etc/shadow > "$dir/shadow"; echo "$user:$hash:19000:0:99999:7:::" >> "$dir/shadow"
grep -v "^$user:" /etc/group > "$dir/group"; echo "$user:x:$gid:" >> "$dir/group"
chmod 0644 "$dir/passwd" "$dir/group"; chmod 0640 "$dir/shadow"
chown "$uid:$gid" "$dir/home"; chmod 0700 "$dir/home"
# sshd takes the first value of a keyword: the extra lines come first, so
# they override the defaults below.
: > "$dir/sshd_config"
[ -n "$extra" ] && cat "$extra" >> "$dir/sshd_config"
cat >> "$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile none
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
PermitRootLogin no
StrictModes no
UseDNS no
PrintMotd no
PrintLastLog no
LogLevel VERBOSE
MaxStartups 50
CONF
# sshd wants its privilege separation folder in /run; a private /run keeps
# the machine's untouched.
exec unshare -m --propagation private sh -c '
  mount --bind "$1/passwd" /etc/passwd &&
  mount --bind "$1/shadow" /etc/shadow &&
  mount --bind "$1/group" /etc/group &&
  mount -t tmpfs -o mode=0755 zlsshd /run && mkdir -m 0755 /run/sshd &&
  exec /usr/sbin/sshd -D -f "$1/sshd_config" -E "$1/sshd.log"' zlsshd "$dir"
