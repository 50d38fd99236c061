#!/usr/bin/env bash
# Builds the Debian package tarvelo_VERSION_ARCH.deb from the checkout, and checks it with
# lintian.
#   scripts/package.sh [OUTPUT-DIR]   (default: the repository's root)
#
# The build is a Release build of the program alone (no tests, no benchmarks) in a folder
# of its own, build-deb/, made afresh every time, with Debian's hardening flags. VERSION is
# the newest entry of data/debian/changelog, whose upstream part must be the project's
# version in CMakeLists.txt. Needs dpkg-dev and lintian (scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root}" && cd "${1:-$root}" && pwd)
build="$root/build-deb"
# Laid out as debhelper lays out a package's tree, where dpkg-shlibdeps expects it.
stage="$build/debian/tarvelo"
cd "$root"

version=$(dpkg-parsechangelog -l data/debian/changelog -S Version)
upstream=$(sed -n 's/^project(Tarvelo VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
if [ "${version%-*}" != "$upstream" ]; then
  echo "package: data/debian/changelog is at $version, CMakeLists.txt at $upstream" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$out/tarvelo_${version}_${arch}.deb"
# Every file of the package gets the date of the newest changelog entry, so that two builds
# of one version give the same package.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l data/debian/changelog -S Timestamp)

rm -rf "$build"
# The flags Debian builds its own packages with, all of its hardening on: fortified calls,
# stack protector, RELRO with immediate binding; the source path is mapped out of the debug
# info.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELO_TESTS=OFF \
  -DTARVELO_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
DESTDIR="$stage" cmake --install "$build" >/dev/null

# What dh_strip, dh_installman, dh_installdocs and dh_installchangelogs would do.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/tarvelo"
gzip -9n "$stage/usr/share/man/man1/tarvelo.1"
doc="$stage/usr/share/doc/tarvelo"
install -d "$doc"
install -m 0644 data/debian/copyright "$doc/copyright"
install -D -m 0644 data/debian/lintian-overrides "$stage/usr/share/lintian/overrides/tarvelo"
gzip -9n <data/debian/changelog >"$doc/changelog.Debian.gz"
# The fontconfig rule is switched on as Debian's font packages switch theirs on: a link in
# /etc/fonts/conf.d (a link, not a conffile, so that it goes with the package).
install -d "$stage/etc/fonts/conf.d"
ln -s /usr/share/fontconfig/conf.avail/65-tarvelo-simsun.conf "$stage/etc/fonts/conf.d/"

# The libraries the binary links, as dpkg-shlibdeps finds their packages; it reads the
# package's name from a debian/control beside the tree, which it finds by its DEBIAN folder.
install -d "$stage/DEBIAN"
printf 'Source: tarvelo\n\nPackage: tarvelo\nArchitecture: any\n' >"$build/debian/control"
libs=$(cd "$build" && dpkg-shlibdeps -O debian/tarvelo/usr/bin/tarvelo |
  sed -n 's/^shlibs:Depends=//p')
# And what it loads or reads at run time without linking it: Qt's translations of the
# standard dialogs, and a CJK font for the Chinese texts (the ones the fontconfig rule
# prefers). Qt's X11 platform plugin comes with libqt6gui6, which the binary links.
depends="$libs, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/tarvelo"
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: tarvelo
Version: $version
Architecture: $arch
Maintainer: $(sed -n 's/^ -- \(.*>\)  .*/\1/p' data/debian/changelog | head -n 1)
Installed-Size: $size
Depends: $depends
Recommends: pulseaudio | pipewire-pulse
Section: sound
Priority: optional
Description: MP3 player with a daily play schedule
 Tarvelo is a small desktop MP3 player for one user. Build a playlist from the
 file dialog or by dropping files on the list, play it in order, at random or
 one track over and over, and set the system volume from the main window.
 .
 Up to five daily play periods start the next track at their start time and
 fade the volume out and stop at their end. The player keeps an icon in the
 tray, answers four global hotkeys, and can be driven by media keys and other
 MPRIS remotes.
EOF
chmod 0644 "$stage/DEBIAN/control"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
# No error, and no warning that the overrides (shipped in the package) do not explain.
lintian --fail-on error,warning --display-info "$deb"
