#!/usr/bin/env bash
# CI: builds the Debian package (Release, no tests or benchmarks) and checks
# it: everything under /usr and nothing under /usr/local, the programs, the
# desktop entry, the icon, the software-centre entry and both manual pages
# present, the dependencies named, and the desktop entry and software-centre
# entry accepted by their validators.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

qln_ensure_packages "${QLN_PACKAGES[@]}" "${QLN_PACKAGING_PACKAGES[@]}"
qln_package

fail() {
  echo "package-check: $*" >&2
  exit 1
}

mapfile -t files < <(dpkg-deb -c "$QLN_DEB" | awk '{print $6}')
for f in "${files[@]}"; do
  case "$f" in
  ./usr/local/*) fail "$f: nothing may go under /usr/local" ;;
  ./usr/* | ./) ;;
  *) fail "$f: outside /usr" ;;
  esac
done
for want in ./usr/bin/qlnconsole ./usr/bin/qlnsim ./usr/share/applications/qlnconsole.desktop \
  ./usr/share/icons/hicolor/scalable/apps/qlnconsole.svg ./usr/share/man/man1/qlnconsole.1.gz \
  ./usr/share/man/man1/qlnsim.1.gz ./usr/share/doc/qlnconsole/README.md; do
  printf '%s\n' "${files[@]}" | grep -qxF "$want" || fail "$want is missing"
done
printf '%s\n' "${files[@]}" | grep -qE '^\./usr/share/metainfo/[^/]+\.metainfo\.xml$' ||
  fail "the software-centre entry is missing"

depends=$(dpkg-deb -f "$QLN_DEB" Depends)
for want in libqt6core6 libqt6widgets6 libqt6serialport6 qt6-translations-l10n \
  libqt6sql6-sqlite libqt6sql6-psql; do
  [[ ", $depends," == *", $want"[\ ,]* ]] || fail "Depends lacks $want: $depends"
done

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$QLN_DEB" "$tree"
desktop-file-validate "$tree/usr/share/applications/qlnconsole.desktop"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# The entries together: the desktop entry and the icon the metadata names.
appstreamcli validate-tree --no-net "$tree"
for page in qlnconsole qlnsim; do
  text=$(MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "$page.1 does not format"
  [ -z "$text" ] || fail "$page.1: $text"
  zgrep -qF -- '\-\-help' "$tree/usr/share/man/man1/$page.1.gz" || fail "$page.1 lacks the options of --help"
done
zgrep -q dialout "$tree/usr/share/man/man1/qlnconsole.1.gz" || fail "qlnconsole.1 does not tell of dialout"
echo "==> package-check: $QLN_DEB"
