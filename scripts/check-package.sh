#!/usr/bin/env bash
# Builds the Debian package from the build folder given (cpack) and checks it as an installer would
# see it: the programs, menu entry, icon and conffile it holds and nothing else (no test or benchmark
# programs), dependencies on Debian's packages, and the program taken out of it started by a new
# user with an empty home, which shows the first-start window and writes nothing.
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb="$(ls "$work"/out/pellora_*-1_amd64.deb)"
fail() {
    echo "check-package: $*" >&2
    exit 1
}
files="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./|/|' | sort)"
expected="$(printf '%s\n' /etc/pellora/pellora.ini /usr/bin/pellora /usr/bin/pellora-admin \
    /usr/share/applications/pellora.desktop /usr/share/icons/hicolor/scalable/apps/pellora.svg \
    /usr/share/man/man1/pellora.1.gz /usr/share/man/man1/pellora-admin.1.gz \
    /usr/share/doc/pellora/changelog.Debian.gz /usr/share/doc/pellora/copyright \
    /usr/share/lintian/overrides/pellora | sort)"
[ "$files" = "$expected" ] || fail "the package holds other files than expected:"$'\n'"$files"
[ "$(dpkg-deb -I "$deb" conffiles)" = "/etc/pellora/pellora.ini" ] || fail "pellora.ini is not a conffile"
case "$(dpkg-deb -f "$deb" Maintainer)" in *" <"*">") ;; *) fail "the maintainer has no name: $(dpkg-deb -f "$deb" Maintainer)" ;; esac
# On purge postrm removes the server set-up's keys and passwords, and nothing on a remove.
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postrm" ] || fail "the package has no postrm"
mkdir -p "$work/etc/pellora/server"
touch "$work/etc/pellora/server/till-password"
sed "s|/etc/pellora|$work/etc/pellora|g" "$work/control/postrm" >"$work/postrm-here"
sh "$work/postrm-here" remove
[ -e "$work/etc/pellora/server/till-password" ] || fail "postrm remove took the server set-up away"
sh "$work/postrm-here" purge
[ ! -e "$work/etc/pellora/server" ] || fail "postrm purge left /etc/pellora/server"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libsqlcipher0 libsodium23 libpq5 qt6-qpa-plugins postgresql-client openssl; do
    case "$depends" in *"$needed"*) ;; *) fail "no dependency on $needed: $depends" ;; esac
done
dpkg-deb -x "$deb" "$work/root"
# The manual pages read as pages, and name their options.
zcat "$work/root/usr/share/man/man1/pellora.1.gz" | grep -q -- 'folder' || fail "pellora's manual page lacks --folder"
zcat "$work/root/usr/share/man/man1/pellora-admin.1.gz" | grep -q 'server.-setup' || fail "pellora-admin's manual page lacks server-setup"
desktop-file-validate "$work/root/usr/share/applications/pellora.desktop" || fail "the menu entry is not valid"
grep -q '^Exec=pellora$' "$work/root/usr/share/applications/pellora.desktop" || fail "the menu entry does not start pellora"
# A new user: an empty home, no settings anywhere.
mkdir "$work/home"
out="$(env -i HOME="$work/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    "$work/root/usr/bin/pellora" --report-first-paint 2>/dev/null)" || fail "the packaged program did not start"
case "$out" in painted*) ;; *) fail "the packaged program painted no window: $out" ;; esac
[ -z "$(ls -A "$work/home")" ] || fail "the first start wrote into the home folder: $(ls -A "$work/home")"
# lintian: no error and no warning left (the intended ones are overridden in the package, each with
# its reason).
if command -v lintian >/dev/null; then
    findings="$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)"
    [ -z "$findings" ] || fail "lintian:"$'\n'"$findings"
else
    fail "lintian is not installed (scripts/install-packages.sh installs it)"
fi
echo "check-package: $(basename "$deb") holds what it should, depends on $(echo "$depends" | tr ',' '\n' | wc -l) packages, and starts"
