#!/usr/bin/env bash
# Builds one Windows Installer package with wixl from a .wxs and the files in
# a folder, then sets what wixl leaves out:
#  - the upgrade rule includes the package's own version, so that a rebuild
#    of the same version (a new ProductCode) replaces the installed one
#    instead of standing beside it in Programs and Features;
#  - each program file's version and language in the File table (the version
#    of its version resource), so that Windows Installer compares versions
#    when it replaces files;
#  - a component whose name ends in "Wine" is installed only under Wine: the
#    condition is WINEDATADIR, which Wine puts in the environment of every
#    program (the .wxs says why such a component is there).
#
#   packaging/build_msi.sh WXS MSI VERSION ARCH COMPANY FILES_DIR
#
# VERSION is x.y.z, ARCH x86 or x64. The package is written to a temporary
# file first and renamed to MSI once it is complete.
set -euo pipefail
if (($# != 6)); then
  echo "usage: build_msi.sh WXS MSI VERSION ARCH COMPANY FILES_DIR" >&2
  exit 2
fi
wxs=$(realpath "$1") msi=$2 version=$3 arch=$4 company=$5 files=$6
mkdir -p "$(dirname "$msi")"
msi=$(realpath "$msi")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$files" && wixl -a "$arch" -D Version="$version" -D Arch="$arch" -D Company="$company" \
  -o "$work/package.msi" "$wxs")

# table NAME: the table as msibuild imports it (tab-separated, LF line ends).
table() { msiinfo export "$work/package.msi" "$1" | tr -d '\r'; }

# msidbUpgradeAttributesVersionMaxInclusive on the rule that finds the
# versions to replace (MajorUpgrade's WIX_UPGRADE_DETECTED).
table Upgrade | awk -F'\t' 'BEGIN { OFS = "\t" }
  NR > 3 && $7 == "WIX_UPGRADE_DETECTED" && int($5 / 512) % 2 == 0 { $5 += 512; found = 1 }
  { print }
  END { if (!found) exit 1 }' >"$work/Upgrade.idt" ||
  { echo "build_msi.sh: no upgrade rule in $wxs" >&2; exit 1; }

# Version x.y.z.0 and language 1033 (U.S. English, the resources' language)
# for every .dll and .exe.
IFS=. read -r major minor patch <<<"$version"
table File | awk -F'\t' -v v="$major.$minor.$patch.0" 'BEGIN { OFS = "\t" }
  NR > 3 && tolower($3) ~ /\.(dll|exe)$/ { $5 = v; $6 = "1033" }
  { print }' >"$work/File.idt"

table Component | awk -F'\t' 'BEGIN { OFS = "\t" }
  NR > 3 && $1 ~ /Wine$/ { $5 = "%WINEDATADIR" }
  { print }' >"$work/Component.idt"

(cd "$work" && msibuild package.msi -i Upgrade.idt -i File.idt -i Component.idt)
mv -f "$work/package.msi" "$msi"
