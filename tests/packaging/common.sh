# Sourced by the packaging tests (after the build's wine-test.sh): the failure
# count and checks, and Ostrel's registry keys in a form that does not depend
# on where the DLL is.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# check LABEL EXPECTED GOT: one comparison, both sides shown when they differ.
check() {
  local label=$1 expected=$2 got=$3
  if [[ $got == "$expected" ]]; then
    echo "ok: $label"
  else
    fail "$label"
    echo "--- expected"
    echo "$expected"
    echo "--- got"
    echo "$got"
  fi
}
# finish MESSAGE: exit 1 after any failure, else say MESSAGE.
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1"
}
#   ostrel_keys WINE_RUN ROOT DLL [REG]   ROOT: HKCR, HKCU\Software\Classes, ...
#
# REG: the reg.exe to read with (default: reg, of the prefix's width; the
# other width's reads the other registry view).
# Prints one line per key and one per value, sorted: the key's path below
# ROOT, and "  name = data" (name "@" for the default value), with the DLL's
# Windows path written as <dll> and its folder as <dir> (with or without a
# trailing backslash). Nothing at all when none of the keys is there.
ostrel_keys() {
  local wine_run=$1 root=$2 dll=$3 reg=${4:-reg} key
  local dir=${dll%\\*}
  for key in 'CLSID\{B67EEA05-8F3C-492F-9DF6-582807D65BBF}' 'Ostrel.clsATP' \
    'TypeLib\{EC95D800-8B74-4006-BBFE-F94EE097F41F}' \
    'Interface\{4CCC4214-F85B-4556-B85E-C5509B09F56B}'; do
    "$wine_run" "$reg" query "$root\\$key" /s 2>/dev/null | tr -d '\r' |
      OSTREL_DLL=$dll OSTREL_DIR=$dir awk '
        BEGIN { dll = ENVIRON["OSTREL_DLL"]; dir = ENVIRON["OSTREL_DIR"] }
        function below(path) {
          # reg prints the root spelt out; keep what follows it.
          sub(/^HKEY_CLASSES_ROOT\\/, "", path)
          sub(/^HKEY_CURRENT_USER\\Software\\Classes\\/, "", path)
          sub(/^HKEY_LOCAL_MACHINE\\Software\\Classes\\/, "", path)
          return path
        }
        /^HKEY_/ { key = below($0); print key; next }
        /^    / {
          line = substr($0, 5)
          split(line, part, /    /)
          name = part[1] == "(Default)" ? "@" : part[1]
          data = substr(line, length(part[1]) + length(part[2]) + 9)
          if (tolower(data) == tolower(dll)) data = "<dll>"
          else if (tolower(data) == tolower(dir) || tolower(data) == tolower(dir "\\")) data = "<dir>"
          print key "  " name " = " data
        }'
  done | sort
}

#   products WINE_RUN [REG]   REG: the reg.exe to read with (default: reg)
#
# The installed products whose name starts with "Ostrel", as Programs and
# Features lists them: one line "name | version | publisher | location"
# each, sorted.
products() {
  local wine_run=$1 reg=${2:-reg}
  "$wine_run" "$reg" query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | awk '
      function value() { return substr($0, index($0, $2) + length($2) + 4) }
      function flush() { if (name ~ /^Ostrel/) print name " | " version " | " publisher " | " location
                         name = version = publisher = location = "" }
      /^HKEY_/ { flush(); next }
      $1 == "DisplayName" { name = value() }
      $1 == "DisplayVersion" { version = value() }
      $1 == "Publisher" { publisher = value() }
      $1 == "InstallLocation" { location = value() }
      END { flush() }' | sort
}

#   make_certificate DIR NAME
#
# A throwaway code-signing certificate for the tests: DIR/cert.pem, its key
# DIR/key.pem protected by the password in DIR/pass; NAME is its subject's
# common name. Exits the test when openssl cannot make it.
make_certificate() {
  local dir=$1 name=$2
  printf 'throwaway-%s\n' "$RANDOM$RANDOM" >"$dir/pass"
  openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=$name" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$dir/key.pem" -passout "file:$dir/pass" -out "$dir/cert.pem" >"$dir/openssl.log" 2>&1 ||
    { cat "$dir/openssl.log"; echo "FAIL: openssl could not make a certificate"; exit 1; }
}

#   quiet_msiexec WINE_RUN LOG ARGS...
#
# msiexec ARGS /qn; what it says goes to LOG, shown only when it fails.
quiet_msiexec() {
  local wine_run=$1 log=$2
  shift 2
  "$wine_run" msiexec "$@" /qn >"$log" 2>&1 || {
    local rc=$?
    cat "$log"
    return $rc
  }
}
