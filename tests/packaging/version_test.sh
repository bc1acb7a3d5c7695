#!/usr/bin/env bash
# One version everywhere: the version resources of Ostrel.dll, OstrelHost.dll
# and ostrel-host.exe as Windows reads them (numeric fields x.y.z.0 and texts
# that give the same version, with the publisher's fields), the packages'
# ProductVersion and their File tables (each program file's version and
# language as its resource has them), the side-by-side manifest's identity and
# ostrel-host.exe --version, all from the project's version.
#
# Usage: version_test.sh <wine-test.sh> <ship dir> <packages dir> <version> <arch>
#                        <version_info.exe>
set -uo pipefail
source "$1"
ship=$2 packages=$3 version=$4 arch=$5 version_info=$6
source "$(dirname "$0")/common.sh"

IFS=. read -r major minor patch <<<"$version"
numeric="$major.$minor.$patch.0"
# The texts' form: the minor version in two digits, the patch only when it is
# not 0 ("1.00" for 1.0.0, "1.02.3" for 1.2.3).
text=$(printf '%d.%02d' "$major" "$minor")
((patch > 0)) && text+=".$patch"

# The version that a text gives, as x.y.z.0.
text_version() {
  local m n p
  IFS=. read -r m n p <<<"$1"
  echo "$((10#$m)).$((10#$n)).$((10#${p:-0})).0"
}

declare -A internal=([Ostrel.dll]=Ostrel [OstrelHost.dll]=OstrelHost [ostrel-host.exe]=ostrel-host)
for file in Ostrel.dll OstrelHost.dll ostrel-host.exe; do
  info=$("$wine_run" "$(winpath "$version_info")" "$(winpath "$ship/$file")" 2>&1 | tr -d '\r')
  field() { sed -n "s/^$1[: ] *//p" <<<"$info"; }
  check "$file: numeric file version" "$numeric" "$(field FILEVERSION)"
  check "$file: numeric product version" "$numeric" "$(field PRODUCTVERSION)"
  check "$file: file version text" "$text" "$(field FileVersion)"
  check "$file: product version text" "$text" "$(field ProductVersion)"
  check "$file: the text gives the numeric version" "$(field FILEVERSION)" \
    "$(text_version "$(field FileVersion)")"
  check "$file: language and code page" "0409 04b0" "$(field Translation)"
  check "$file: company" "Ostrel" "$(field CompanyName)"
  check "$file: product name" "Ostrel" "$(field ProductName)"
  check "$file: original file name" "$file" "$(field OriginalFilename)"
  check "$file: internal name" "${internal[$file]}" "$(field InternalName)"
  [[ $(field LegalCopyright) == "Copyright (C) "*" Ostrel" ]] ||
    fail "$file: copyright '$(field LegalCopyright)'"
  [[ -n $(field FileDescription) ]] || fail "$file: no description"
done

# msi_column MSI TABLE KEY COLUMN: the value in COLUMN (1-based) of the row
# whose first column is KEY.
msi_column() {
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v key="$3" -v col="$4" 'NR > 3 && $1 == key { print $col }'
}
for name in Ostrel OstrelHost; do
  msi="$packages/$name-$version-$arch.msi"
  check "$name package: ProductVersion" "$version" "$(msi_column "$msi" Property ProductVersion 2)"
done
for row in "Ostrel OstrelDll Ostrel.dll" "OstrelHost OstrelHostDll OstrelHost.dll" \
  "OstrelHost OstrelHostExe ostrel-host.exe"; do
  read -r name key file <<<"$row"
  msi="$packages/$name-$version-$arch.msi"
  check "$name package: $file's version" "$numeric" "$(msi_column "$msi" File "$key" 5)"
  check "$name package: $file's language" "1033" "$(msi_column "$msi" File "$key" 6)"
done

manifest_arch=x86
[[ $arch == x64 ]] && manifest_arch=amd64
identity=$(tr -d '\r\n' <"$ship/Ostrel.manifest" | grep -o '<assemblyIdentity[^>]*>')
check "manifest version" "$numeric" "$(sed -n 's/.* version="\([^"]*\)".*/\1/p' <<<"$identity")"
check "manifest architecture" "$manifest_arch" \
  "$(sed -n 's/.* processorArchitecture="\([^"]*\)".*/\1/p' <<<"$identity")"

check "ostrel-host.exe --version" "ostrel-host $version" \
  "$("$wine_run" "$(winpath "$ship/ostrel-host.exe")" --version 2>&1 | tr -d '\r')"

finish "one version everywhere"
