#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks it as a desktop and a user would meet it:
# the exact tree, the launcher and the metainfo through the Debian validators, the manual pages
# through groff, and the installed programs' --version.
# Usage: check-install.sh BUILD_DIR VERSION APP_ID WEBSITE
set -euo pipefail
build=$1 version=$2 id=$3 website=$4

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The tree: exactly these files, nothing else (no test binary, no static library).
expected="bin/selvarin
bin/selvarin-cli
share/applications/$id.desktop
share/bash-completion/completions/selvarin-cli
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/selvarin-cli.1.gz
share/man/man1/selvarin.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree differs:
$(diff <(echo "$expected") <(echo "$actual"))"
for program in selvarin selvarin-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The launcher: valid, naming the installed program and the installed icon.
desktop=$prefix/share/applications/$id.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
for key in Exec TryExec; do
    value=$(sed -n "s/^$key=//p" "$desktop")
    [ -x "$prefix/bin/${value%% *}" ] || fail "$key=$value names no installed program"
done
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "the launcher's icon is not $id"

# The metainfo: valid without the network, and consistent with the tree and the version.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -q '^[EW]:' <<<"$out"; then
    fail "appstreamcli validate: $out"
fi
# The tree as a software centre reads it: metainfo, launcher and icon together.
if ! out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || grep -q '^[EW]:' <<<"$out"; then
    fail "appstreamcli validate-tree: $out"
fi
tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[ "$(tag id)" = "$id" ] || fail "metainfo id is '$(tag id)'"
[ "$(tag launchable)" = "$id.desktop" ] || fail "launchable is '$(tag launchable)'"
[ "$(tag icon)" = "$id" ] || fail "icon is '$(tag icon)'"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" ||
    fail "no release $version with a date"
screenshots=$(tag image | tr '\n' ' ')
want=""
for name in home encrypt-flow browser auto-encryption hidden-files; do
    want+="$website/screenshots/$name.png "
done
[ "$screenshots" = "$want" ] || fail "screenshots are '$screenshots', expected '$want'"

# The manual pages: no groff warning, the right version, a NAME line for whatis.
for page in selvarin selvarin-cli; do
    file=$prefix/share/man/man1/$page.1.gz
    if ! out=$(zcat "$file" | groff -man -ww -z 2>&1) || [ -n "$out" ]; then
        fail "groff on $page.1: $out"
    fi
    zcat "$file" | head -1 | grep -qF "\"Selvarin $version\"" || fail "$page.1 is not of $version"
    lexgrog "$file" | grep -q "\"$page - " || fail "$page.1 has no NAME line: $(lexgrog "$file")"
done

# Both programs give the project's version, without a display.
for option in --version -V; do
    out=$("$prefix/bin/selvarin-cli" "$option" 2>&1) || fail "selvarin-cli $option failed: $out"
    [ "$out" = "selvarin-cli $version" ] || fail "selvarin-cli $option printed '$out'"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/selvarin" "$option" 2>&1) ||
        fail "selvarin $option failed: $out"
    [ "$out" = "selvarin $version" ] || fail "selvarin $option printed '$out'"
done

[ $status -eq 0 ] && echo "Installed tree under a temporary prefix is complete and valid"
exit $status
