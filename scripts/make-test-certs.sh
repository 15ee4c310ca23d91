#!/usr/bin/env bash
# A throw-away CA and a server certificate it signed, for the TLS tests.
#
#   make-test-certs.sh DIR
#
# DIR then holds ca.pem (the CA's certificate, what a client is told to trust), server.pem and
# server-key.pem (the server's certificate and key). The server certificate names the host
# "localhost" and nothing else, so a client that connects by 127.0.0.1 must fail the host name
# check. Keys are made fresh on every run and never leave DIR.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 1; }
dir=$1
mkdir -p "$dir"
command -v openssl >/dev/null || { echo "make-test-certs: openssl is not installed" >&2; exit 1; }

# A configuration of our own, so the system's defaults add no extensions of their own.
conf="$dir/openssl.cnf"
printf '[req]\ndistinguished_name = dn\nprompt = no\n[dn]\n' >"$conf"

key_options=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650)
openssl req -config "$conf" -x509 -new "${key_options[@]}" \
  -keyout "$dir/ca-key.pem" -out "$dir/ca.pem" -subj "/CN=mailreader test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" 2>/dev/null
openssl req -config "$conf" -x509 -new "${key_options[@]}" \
  -keyout "$dir/server-key.pem" -out "$dir/server.pem" -subj "/CN=mailreader test server" \
  -CA "$dir/ca.pem" -CAkey "$dir/ca-key.pem" \
  -addext "subjectAltName=DNS:localhost" -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=serverAuth" 2>/dev/null
chmod 600 "$dir/ca-key.pem" "$dir/server-key.pem"
rm -f "$conf"
