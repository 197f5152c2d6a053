#!/usr/bin/env bash
# Installs the Debian packages a group of tasks needs, and only those that are missing.
#   tools/install-deps.sh build [test] [package] [desktop] [fuzz]
# Works as root, or as a normal user with sudo. Safe to run again and again.
set -euo pipefail

# The window program's catalogues are made with lupdate/lrelease (qt6-tools-dev,
# qt6-l10n-tools); Qt's own catalogue for its standard buttons is qt6-translations-l10n.
build=(g++ cmake ninja-build pkgconf libssl-dev zlib1g-dev libdeflate-dev libisal-dev libxerces-c-dev libudev-dev libcli11-dev qt6-base-dev fonts-dejavu-core
       qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# The drives users plug in, made on loop images and mounted with FUSE for the file-system
# checks: exFAT, FAT, NTFS and bindfs. fuse3 is named so that it, not the older fuse,
# gives them fusermount.
test=(libgtest-dev python3 python3-cryptography gzip umockdev zsh fish
      fuse3 exfat-fuse exfatprogs fusefat dosfstools ntfs-3g bindfs)
# Making the Debian package and checking it and the desktop files: lintian, the
# validators, the MIME database with xdg-mime (which asks GIO's gio), CPack's dpkg tools.
package=(dpkg-dev file lintian appstream desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
         libxml2-utils)
# Screenshots and desktop checks under a virtual X server.
desktop=(xvfb xauth imagemagick x11-utils xdotool trayer openbox)
# libFuzzer and its sanitizers come with clang.
fuzz=(clang libclang-rt-dev)

wanted=()
for group in "$@"; do
  case $group in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    desktop) wanted+=("${desktop[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
