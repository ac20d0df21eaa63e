#!/usr/bin/env bash
# Makes the bundles the other release checks read, through the same script as `make dist`
# (build/windows/dist.sh): one unsigned, the same again (the two zips must be byte for byte the
# same), and one signed with a throw-away certificate made here. Signing with half of the pair
# fails and writes no bundle.
#   bundle-build.sh DIST_SCRIPT WORK_FOLDER VERSION
set -euo pipefail
export LC_ALL=C

dist=${1:?usage: bundle-build.sh DIST_SCRIPT WORK VERSION}
work=${2:?}
version=${3:?}
name=Linemender-$version.zip
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/cert"
# A self-signed code-signing certificate for this run only; a real release uses the publisher's.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Linemender test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/cert/key.pem" -out "$work/cert/cert.pem" \
  > "$work/cert/openssl.txt" 2>&1 || { cat "$work/cert/openssl.txt" >&2; exit 1; }

env -u SIGN_CERT -u SIGN_KEY bash "$dist" "$work/unsigned" || fail "the unsigned bundle failed"
# A second later: a time of the run that reached the bundle would show.
sleep 1
env -u SIGN_CERT -u SIGN_KEY bash "$dist" "$work/unsigned-again" > /dev/null || fail "the second unsigned bundle failed"
cmp -s "$work/unsigned/$name" "$work/unsigned-again/$name" ||
  fail "two bundles of the same build differ: the zip is not reproducible"
rm -rf "$work/unsigned-again"

SIGN_CERT=$work/cert/cert.pem SIGN_KEY=$work/cert/key.pem bash "$dist" "$work/signed" ||
  fail "the signed bundle failed"

if SIGN_CERT=$work/cert/cert.pem bash "$dist" "$work/half" > "$work/half.txt" 2>&1; then
  fail "signing with a certificate and no key succeeded"
else
  grep -q "needs both SIGN_CERT and SIGN_KEY" "$work/half.txt" || fail "half a key pair: unexpected message: $(cat "$work/half.txt")"
fi
[ ! -e "$work/half/$name" ] || fail "signing with half a key pair left a bundle"

for f in unsigned signed; do [ -f "$work/$f/$name" ] || fail "no $f/$name"; done
if [ "$failures" -gt 0 ]; then exit 1; fi
echo "bundles: $work/unsigned/$name (reproducible) and $work/signed/$name"
