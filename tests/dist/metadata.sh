#!/bin/bash
# The desktop metadata: the AppStream files pass appstreamcli's validation
# and carry the project's version; the MIME file builds a database that
# names sessions and curve files by their extensions (and curve files by
# their first bytes); every type the desktop entry lists is one the MIME
# database of the system or ours defines.
# Usage: metadata.sh VERSION MIME_XML DESKTOP_ENTRY METAINFO...
set -uo pipefail
export LC_ALL=C

version=$1
mime_xml=$2
desktop=$3
shift 3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for metainfo in "$@"; do
    appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects $metainfo"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo has no release $version"
done

database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
mkdir "$database/packages"
cp "$mime_xml" "$database/packages/"
built=$(update-mime-database "$database" 2>&1) || fail "update-mime-database rejects $mime_xml: $built"
for glob in "application/x-kelvane-session:\*.kelvane" "application/x-kelvane-mix:\*.mix"; do
    grep -q ":$glob$" "$database/globs2" || fail "the MIME database lacks ${glob/\\/}"
done
grep -q "BLOW" "$database/magic" || fail "the MIME database does not know a curve file by its first bytes"

known=$(
    cat /usr/share/mime/types "$database/types"
    cut -d' ' -f1 /usr/share/mime/aliases
)
listed=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d')
[ -n "$listed" ] || fail "$desktop lists no MimeType"
for type in $listed; do
    grep -qx -- "$type" <<<"$known" || fail "$desktop lists $type, which no MIME database defines"
done
for type in application/x-kelvane-session application/x-kelvane-mix; do
    grep -qx -- "$type" <<<"$listed" || fail "$desktop does not list $type"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "metadata: $# AppStream files, the MIME types, the desktop entry's $(wc -w <<<"$listed") types"
