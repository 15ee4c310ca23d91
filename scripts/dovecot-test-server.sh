#!/usr/bin/env bash
# A private Dovecot POP3 server for the interop tests, on free loopback ports: plaintext POP3 with
# STLS, and POP3 over TLS.
#
#   dovecot-test-server.sh start STATE_DIR MAILBOX_DIR
#   dovecot-test-server.sh stop STATE_DIR
#
# start writes a configuration of its own (base, state and log directories included, so nothing is
# shared with a Dovecot of the system), one user with a random password in a passwd-file, and a
# maildir holding a copy of every file of MAILBOX_DIR (in name order, one message each), then starts
# Dovecot listening on loopback only. Plaintext login is allowed (loopback only); APOP and the SASL
# mechanisms PLAIN, LOGIN, CRAM-MD5, SCRAM-SHA-1 and SCRAM-SHA-256 are offered, and each login's
# line in the log names its mechanism and the client's port (rport=).
# TLS uses a CA and a certificate for "localhost" made afresh by make-test-certs.sh: the plaintext
# port offers STLS, and a second port speaks TLS from the first byte. The plaintext port also
# listens on 127.0.0.2, where TLS is turned off, so that a client there meets a server that
# refuses STLS.
# STATE_DIR then holds: port, tls_port, user, password, ca.pem (the CA a client must trust),
# server.pem and server-key.pem, pid, and runtime (the folder Dovecot runs in, whose dovecot.log is
# the log while it runs), and oauth_port.
# With "oauth" after MAILBOX_DIR the server logs in with XOAUTH2 and OAUTHBEARER only, through the
# oauth2 passdb: tokens are checked by POSTing them (RFC 7662 token introspection) to
# http://127.0.0.1:oauth_port/introspect, where the test that needs it runs a server of its own; it
# must answer {"active": true, "username": "mailtest"} for a token it takes. Without one there,
# every token is refused. That Dovecot is a server of its own because its auth process answers
# every login seconds late once that port is closed.
# stop ends that Dovecot by its PID, keeps its log as STATE_DIR/dovecot.log, removes runtime and
# the ports (so a test finds no server), and leaves the rest for inspection.
#
# As root (the CI case) Dovecot's own processes run as the packaged dovecot and dovenull users and
# the mailbox belongs to the system's "mail" user, because Dovecot refuses mail access as root. Those
# users must reach every file, so the runtime folder lives under /tmp, not in STATE_DIR, whose
# parents may be closed to them. As an ordinary user everything runs as that user.
set -euo pipefail

die() {
  echo "dovecot-test-server: $*" >&2
  exit 1
}

usage() {
  die "usage: $0 start STATE_DIR MAILBOX_DIR [oauth] | stop STATE_DIR"
}

dovecot_bin=$(command -v dovecot || true)
[ -n "$dovecot_bin" ] || dovecot_bin=/usr/sbin/dovecot

# True when nothing accepts connections on 127.0.0.1:$1.
port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

wait_for_port() {
  for _ in $(seq 1 100); do
    if ! port_is_free "$1"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# True while the process runs; a zombie left for a parent that does not reap it has ended.
is_running() {
  local pid=$1 state
  kill -0 "$pid" 2>/dev/null || return 1
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo X)
  [ "$state" != "Z" ] && [ "$state" != "X" ]
}

stop_server() {
  local state=$1 pid runtime
  rm -f "$state/port" "$state/tls_port" "$state/oauth_port"
  if [ -f "$state/pid" ]; then
    pid=$(cat "$state/pid")
    if [ -n "$pid" ] && is_running "$pid"; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        is_running "$pid" || break
        sleep 0.05
      done
      if is_running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    rm -f "$state/pid"
  fi
  if [ -f "$state/runtime" ]; then
    runtime=$(cat "$state/runtime")
    case "$runtime" in
    /tmp/mailreader-dovecot.*)
      [ -f "$runtime/dovecot.log" ] && cp "$runtime/dovecot.log" "$state/dovecot.log"
      rm -rf "$runtime"
      ;;
    esac
    rm -f "$state/runtime"
  fi
}

# The user the mailbox belongs to and Dovecot reads it as.
mail_owner() {
  if [ "$(id -u)" -ne 0 ]; then
    id -un
  elif id mail >/dev/null 2>&1; then
    echo mail
  else
    echo nobody
  fi
}

write_config() {
  local runtime=$1 port=$2 tls_port=$3 certs=$4 owner=$5 oauth_port=$6 oauth=$7
  local uid gid
  uid=$(id -u "$owner")
  gid=$(id -g "$owner")
  {
    echo "# Private configuration of the interop tests' Dovecot; nothing here is shared with the system's."
    echo "instance_name = mailreader-test-$port"
    echo "base_dir = $runtime/run"
    echo "state_dir = $runtime/lib"
    echo "log_path = $runtime/dovecot.log"
    echo "protocols = pop3"
    echo "listen = 127.0.0.1, 127.0.0.2"
    echo "ssl = yes"
    echo "ssl_cert = <$certs/server.pem"
    echo "ssl_key = <$certs/server-key.pem"
    echo "ssl_min_protocol = TLSv1.2"
    echo "disable_plaintext_auth = no"
    if [ "$oauth" = oauth ]; then
      echo "auth_mechanisms = xoauth2 oauthbearer"
    else
      echo "auth_mechanisms = plain login cram-md5 scram-sha-1 scram-sha-256 apop"
    fi
    echo "# Each login's log line names its mechanism and the client's port, so that a test finds its own."
    echo "login_log_format_elements = user=<%u> method=%m rip=%r rport=%{rport} lip=%l mpid=%e %c session=<%{session}>"
    echo "# A refused login answers at once; the tests try a wrong password on purpose."
    echo "auth_failure_delay = 0"
    echo "mail_location = maildir:~/Maildir"
    echo "first_valid_uid = $uid"
    echo "last_valid_uid = $uid"
    echo "first_valid_gid = $gid"
    echo "last_valid_gid = $gid"
    echo "pop3_uidl_format = %08Xu%08Xv"
    if [ "$(id -u)" -ne 0 ]; then
      echo "default_internal_user = $owner"
      echo "default_login_user = $owner"
      echo "service anvil {"
      echo "  chroot ="
      echo "}"
    fi
    echo "passdb {"
    if [ "$oauth" = oauth ]; then
      echo "  driver = oauth2"
      echo "  args = $runtime/dovecot-oauth2.conf.ext"
    else
      echo "  driver = passwd-file"
      echo "  args = scheme=PLAIN username_format=%u $runtime/passwd"
    fi
    echo "}"
    echo "userdb {"
    echo "  driver = static"
    echo "  args = uid=$uid gid=$gid home=$runtime/home/%u"
    echo "}"
    echo "local 127.0.0.2 {"
    echo "  ssl = no"
    echo "}"
    echo "service pop3-login {"
    echo "  inet_listener pop3 {"
    echo "    address = 127.0.0.1, 127.0.0.2"
    echo "    port = $port"
    echo "  }"
    echo "  inet_listener pop3s {"
    echo "    address = 127.0.0.1"
    echo "    port = $tls_port"
    echo "    ssl = yes"
    echo "  }"
    if [ "$(id -u)" -ne 0 ]; then
      echo "  chroot ="
    fi
    echo "}"
  } >"$runtime/dovecot.conf"
  {
    echo "# Tokens are checked by the interop test's own introspection server on this port."
    echo "introspection_url = http://127.0.0.1:$oauth_port/introspect"
    echo "introspection_mode = post"
    echo "force_introspection = yes"
    echo "username_attribute = username"
    echo "active_attribute = active"
    echo "active_value = true"
    echo "timeout_msecs = 5000"
  } >"$runtime/dovecot-oauth2.conf.ext"
}

start_server() {
  local state=$1 mailbox=$2 oauth=${3:-}
  [ -x "$dovecot_bin" ] || die "dovecot is not installed (scripts/install-deps.sh installs it)"
  [ -d "$mailbox" ] || die "no mailbox folder $mailbox"
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  stop_server "$state"
  rm -f "$state/port" "$state/tls_port" "$state/user" "$state/password" "$state/dovecot.log" "$state/start.log"
  "$(dirname "$0")/make-test-certs.sh" "$state"

  local runtime owner
  runtime=$(mktemp -d /tmp/mailreader-dovecot.XXXXXX)
  chmod 755 "$runtime"
  echo "$runtime" >"$state/runtime"
  owner=$(mail_owner)
  mkdir -p "$runtime/run" "$runtime/lib"

  local user=mailtest password
  password="test-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  local home="$runtime/home/$user"
  mkdir -p "$home/Maildir/cur" "$home/Maildir/new" "$home/Maildir/tmp"
  # Maildir names begin with the delivery time; Dovecot numbers the messages in that order.
  local n=0 file
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    cp "$file" "$home/Maildir/cur/$((1000000000 + n)).M${n}P1.mailreader-test:2,S"
  done < <(find "$mailbox" -maxdepth 1 -type f -print0 | sort -z)
  if [ "$(id -u)" -eq 0 ]; then
    chown -R "$owner:$(id -gn "$owner")" "$runtime/home"
  fi

  echo "$user:{PLAIN}$password" >"$runtime/passwd"
  # Only the auth process reads it: as root that runs as the packaged dovecot user.
  if [ "$(id -u)" -eq 0 ] && getent group dovecot >/dev/null; then
    chgrp dovecot "$runtime/passwd"
    chmod 640 "$runtime/passwd"
  else
    chmod 600 "$runtime/passwd"
  fi
  printf '%s\n' "$user" >"$state/user"
  printf '%s\n' "$password" >"$state/password"
  chmod 600 "$state/password"

  local attempt port tls_port oauth_port
  for attempt in $(seq 1 20); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    tls_port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    oauth_port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    [ "$port" -ne "$tls_port" ] && [ "$port" -ne "$oauth_port" ] && [ "$tls_port" -ne "$oauth_port" ] || continue
    port_is_free "$port" && port_is_free "$tls_port" && port_is_free "$oauth_port" || continue
    write_config "$runtime" "$port" "$tls_port" "$state" "$owner" "$oauth_port" "$oauth"
    if "$dovecot_bin" -c "$runtime/dovecot.conf" 2>>"$state/start.log"; then
      # The master writes its PID file after it has gone to the background.
      local listening=no
      wait_for_port "$port" && wait_for_port "$tls_port" && listening=yes
      for _ in $(seq 1 100); do
        [ -s "$runtime/run/master.pid" ] && break
        sleep 0.05
      done
      [ -s "$runtime/run/master.pid" ] && cp "$runtime/run/master.pid" "$state/pid"
      if [ "$listening" = yes ] && [ -s "$state/pid" ]; then
        printf '%s\n' "$tls_port" >"$state/tls_port"
        printf '%s\n' "$oauth_port" >"$state/oauth_port"
        printf '%s\n' "$port" >"$state/port"
        echo "dovecot-test-server: listening on 127.0.0.1:$port and, with TLS, :$tls_port" \
          "(pid $(cat "$state/pid"), attempt $attempt)"
        return 0
      fi
      if [ -s "$state/pid" ] && is_running "$(cat "$state/pid")"; then
        kill -TERM "$(cat "$state/pid")" 2>/dev/null || true
        sleep 0.2
      fi
      rm -f "$state/pid" "$runtime/run/master.pid"
    fi
  done
  cat "$state/start.log" "$runtime/dovecot.log" >&2 2>/dev/null || true
  stop_server "$state"
  die "Dovecot did not start"
}

case "${1:-}" in
start)
  [ $# -eq 3 ] || { [ $# -eq 4 ] && [ "$4" = oauth ]; } || usage
  start_server "$2" "$3" "${4:-}"
  ;;
stop)
  [ $# -eq 2 ] || usage
  stop_server "$2"
  ;;
*)
  usage
  ;;
esac
