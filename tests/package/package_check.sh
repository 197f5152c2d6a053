#!/usr/bin/env bash
# The Debian package made from a build folder configured for /usr: its dependencies and
# contents, lintian, and (as root) a real install, use and purge that leaves the user's
# settings and locked files where they are.
#   package_check.sh BUILD-DIR
# Exit 77 (skipped) when the build folder is not configured for /usr.
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "package_check: $*" >&2; exit 1; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [[ $prefix != /usr ]]; then
  echo "package_check: skipped: $build installs into $prefix; configure it with -DCMAKE_INSTALL_PREFIX=/usr"
  exit 77
fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
out=$build/package
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(echo "$out"/mirolvanta_*.deb)
[[ -f $deb ]] || fail "no package in $out"

# Depends: computed from the shared libraries.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6 libqt6widgets6 libqt6network6 libxerces-c3.2 libssl3 zlib1g libdeflate0 libisal2 \
  libudev1; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/mirolvanta ./usr/bin/mirolvanta-cli "./usr/lib/$multiarch/mirolvanta/libdwipe.so" \
  ./usr/share/applications/mirolvanta.desktop ./usr/share/mime/packages/mirolvanta.xml \
  ./usr/share/metainfo/io.github.mirolvanta.Mirolvanta.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/mirolvanta.svg \
  ./usr/share/icons/hicolor/256x256/mimetypes/application-x-mirolvanta.png \
  ./usr/share/man/man1/mirolvanta.1.gz ./usr/share/man/man1/mirolvanta-cli.1.gz \
  ./usr/share/bash-completion/completions/mirolvanta-cli ./usr/share/zsh/vendor-completions/_mirolvanta-cli \
  ./usr/share/fish/vendor_completions.d/mirolvanta-cli.fish \
  ./usr/share/nautilus-python/extensions/mirolvanta_nautilus.py ./usr/share/kio/servicemenus/mirolvanta-lock.desktop \
  ./usr/share/nemo/actions/mirolvanta-lock.nemo_action ./usr/share/file-manager/actions/mirolvanta-lock.desktop \
  ./usr/share/doc/mirolvanta/copyright ./usr/share/doc/mirolvanta/changelog.Debian.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
! grep -q '^./usr/bin/libdwipe' <<<"$contents" || fail "the wiping library is still in /usr/bin"

# Lintian: no error and no warning (overrides, each with its reason, ship in the package).
lintian --fail-on error,warning --display-info "$deb" || fail "lintian"

if [[ $(id -u) -ne 0 ]]; then
  echo "package_check: not root: the install, run and purge part is skipped"
  exit 0
fi

scratch=$(mktemp -d)
trap 'dpkg --purge mirolvanta >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
dpkg -i "$deb" >/dev/null
export HOME=$scratch/home
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME/work"
cd "$HOME/work"
[[ $(/usr/bin/mirolvanta-cli --version) == *"0."* ]] || fail "mirolvanta-cli --version"
/usr/bin/mirolvanta --version | grep -q '^mirolvanta ' || fail "mirolvanta --version without a display"

printf 'pw\n' >"$scratch/password"
printf 'a letter\n' >letter.txt
printf 'to go\n' >scrap.txt
/usr/bin/mirolvanta-cli lock --password-file "$scratch/password" letter.txt scrap.txt
[[ -f letter.txt.mirolvanta && ! -e letter.txt ]] || fail "lock"
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype letter.txt.mirolvanta 2>/dev/null)
[[ $type == application/x-mirolvanta ]] || fail "installed MIME type: '$type'"
/usr/bin/mirolvanta-cli unlock --password-file "$scratch/password" letter.txt.mirolvanta
[[ $(cat letter.txt) == "a letter" ]] || fail "unlock"
# Shredding loads the wiping library from the package's private folder.
/usr/bin/mirolvanta-cli shred --yes --password-file "$scratch/password" scrap.txt.mirolvanta
[[ ! -e scrap.txt.mirolvanta ]] || fail "shred"
/usr/bin/mirolvanta-cli lock --password-file "$scratch/password" letter.txt
mkdir -p "$HOME/.config/Mirolvanta"
[[ -f $HOME/.config/Mirolvanta/config.xml ]] || printf '<settings/>\n' >"$HOME/.config/Mirolvanta/config.xml"
config_before=$(sha256sum "$HOME/.config/Mirolvanta/config.xml")

dpkg --purge mirolvanta >/dev/null
[[ ! -e /usr/bin/mirolvanta && ! -e "/usr/lib/$multiarch/mirolvanta" ]] || fail "purge left program files"
[[ -f letter.txt.mirolvanta ]] || fail "purge touched a locked file"
[[ $(sha256sum "$HOME/.config/Mirolvanta/config.xml") == "$config_before" ]] || fail "purge touched the settings"
echo "package_check: all good"
