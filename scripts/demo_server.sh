#!/usr/bin/env bash
# The file services of a server installation, end to end through the command
# line: a private PostgreSQL cluster (scripts/with_postgres.sh) is the
# database server; a document is stored, found, copied on the server,
# fetched back byte-identical and deleted. Everything lives in temporary
# folders that are removed afterwards.
#
#   scripts/demo_server.sh
#   ADRBRIDGE_DEMO_BIN=build/mine scripts/demo_server.sh   # use that build, build nothing
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != --inside ]; then
    if [ -z "${ADRBRIDGE_DEMO_BIN:-}" ]; then
        scripts/setup.sh
        scripts/build.sh default >/dev/null
    fi
    exec scripts/with_postgres.sh "$0" --inside
fi

bin=${ADRBRIDGE_DEMO_BIN:-$root/build/default}
bin=$(cd "$bin" && pwd)
step() { printf '\n== %s\n' "$*"; }
die() {
    echo "demo: $*" >&2
    exit 1
}
adr() {
    echo "   \$ adrbridge $*"
    "$bin/adrbridge" "$@" | sed 's/^/   /'
    return "${PIPESTATUS[0]}"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/Daten" "$work/c/Temp" "$work/c/Out" "$work/windows"
export ADRBRIDGE_DRIVES="C=$work/c" ADRBRIDGE_WINDOWS_DIR="$work/windows" ADRBRIDGE_UI=none
export TEMP='C:\Temp'
export ADRBRIDGE_SERVER_KIND=2
# The connection string of the private cluster; its password is never shown.
export ADRBRIDGE_SERVER_DSN="$ADRBRIDGE_TEST_PG_DSN"

step "Server mode: ADRBRIDGE_SERVER_KIND=2, the server is a private PostgreSQL on a Unix socket"
head -c 3000000 /dev/urandom >"$work/original"
cp "$work/original" "$work/c/Daten/Baustelle.KV3BR"
echo "   a document of 3,000,000 bytes: C:\\Daten\\Baustelle.KV3BR"

step "Stored on the server (Server_FileEinlagern), the local file deleted after"
adr store put 'C:\Daten\Baustelle.KV3BR' TEXTE --delete-after || die "not stored"
[ ! -e "$work/c/Daten/Baustelle.KV3BR" ] || die "the local file is still there"

step "Found by Uexist on the server (no such file on disk)"
[ "$(adr exists 'C:\Texte\Baustelle.KV3BR' | tail -n 1 | tr -d ' ')" = true ] || die "not found"
adr exists 'C:\Texte\Baustelle.KV3BR'

step "Copied on the server by UFileCopy (lError 0)"
adr copy 'C:\Texte\Baustelle.KV3BR' 'C:\Texte\Kopie.KV3BR'
adr store list TEXTE

step "Fetched back (Server_FileAuslagern) and compared"
adr store get Kopie.KV3BR TEXTE 'C:\Out\Kopie.KV3BR' || die "not fetched"
adr store get Baustelle.KV3BR TEXTE 'C:\Out\Baustelle.KV3BR' || die "not fetched"
cmp "$work/original" "$work/c/Out/Baustelle.KV3BR" || die "the stored file differs"
cmp "$work/original" "$work/c/Out/Kopie.KV3BR" || die "the copy differs"
echo "   byte-identical: $(stat -c %s "$work/c/Out/Kopie.KV3BR") bytes"

step "Deleted: Unserkill takes the server route, then the store's own delete"
adr delete 'C:\Texte\Kopie.KV3BR'
adr store delete 'C:\Texte\Baustelle.KV3BR'
adr exists 'C:\Texte\Baustelle.KV3BR'
adr store list
if adr store get Baustelle.KV3BR TEXTE 'C:\Out\again' >/dev/null 2>&1; then
    die "a deleted file came back"
fi
echo
echo "== demo finished"
