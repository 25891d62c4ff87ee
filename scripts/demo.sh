#!/usr/bin/env bash
# The main job: the installer's version, then a silent install of the demo suite from the local account
# service into a fresh system root and what it left there, then a silent "/uninstall all" and what is left
# after it. Ends non-zero unless the install ended with 0 or 3010 and the removal with 0.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${ORVO_BUILD_DIR:-$PWD/build/default}"  # another build folder may be named
installer="$build/OrvoInstaller.exe"
service="$build/tools/account_service/orvo-account-service"

echo "== OrvoInstaller.exe --version"
"$installer" --version

for program in "$installer" "$service" "$build/tools/orvopack"; do
  if [ ! -x "$program" ]; then
    echo "Missing $program: run scripts/setup.sh first." >&2
    exit 1
  fi
done

work="$(mktemp -d /tmp/orvo-demo.XXXXXX)"
catalog="$work/catalog" state="$work/service" root="$work/root"
mkdir -p "$catalog" "$state" "$root"

echo "== The local account service"
"$service" --catalog "$catalog" --state "$state" --tls >"$state/address" 2>"$state/errors" &
service_pid=$!
stop_service() {
  if kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid"
    wait "$service_pid" 2>/dev/null
  fi
}
trap stop_service EXIT
address=""
for _ in $(seq 100); do
  address="$(head -n 1 "$state/address")"
  [ -n "$address" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "The account service did not start:" >&2
  cat "$state/errors" >&2
  exit 1
fi
ORVOPACK="$build/tools/orvopack" tools/demo/make_catalog.sh "$catalog" "$address" || exit 1
echo "Serving $address from $catalog:"
(cd "$catalog" && find . -type f | sort | sed 's|^\./|  |')

# Runs the installer (or the given copy of it) with the arguments against the service; its whole exit
# code is left in $work/exit-code. A proxy of the machine must not stand between the installer and the
# local service.
run_installer() {
  local program="$1"
  shift
  rm -f "$work/exit-code"
  env -u http_proxy -u https_proxy -u all_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u ORVO_DEBUG_OUTPUT \
    -u ORVO_CONNECT_TO ORVO_SYSTEM_ROOT="$root" ORVO_EXIT_CODE_FILE="$work/exit-code" \
    ORVO_ACCOUNT_SERVICE="$address" ORVO_CA_BUNDLE="$state/tls/ca.pem" \
    "$program" "$@" >&2
  cat "$work/exit-code" 2>/dev/null || echo none
}

# Files of the program-files folders, the desktop of all users and the 32-bit system folder, as Windows
# paths, and the records the demo's programs write (arguments, starts).
show_files() {
  for folder in "Program Files (x86)" "Users/Public/Desktop" "Windows/SysWOW64"; do
    [ -d "$root/$folder" ] && (cd "$root" && find "$folder" -type f | sort | sed 's|^|  C:/|' | tr '/' '\\')
  done
  while IFS= read -r -d '' record; do
    echo "-- C:${record#"$root"}" | tr '/' '\\'
    sed 's/^/  /' "$record"
  done < <(find "$root" \( -name 'setup-record.txt' -o -name 'start-record.txt' -o -name 'orvo-demo-runtime.txt' \
             -o -name 'orvo-notes-script-record.txt' \) -print0 | sort -z)
}

show_registry() {
  local registry="$root/Windows/System32/config/registry.sqlite3"
  if ! command -v sqlite3 >/dev/null; then
    echo "  (sqlite3 is not installed: not shown)"
  elif [ -f "$registry" ]; then
    sqlite3 -readonly "$registry" <<'SQL' | sed 's/^/  /'
WITH RECURSIVE tree(id, hive, path) AS (
  SELECT id, hive, '' FROM reg_keys WHERE parent IS NULL
  UNION ALL
  SELECT k.id, k.hive, CASE tree.path WHEN '' THEN k.name ELSE tree.path || '\' || k.name END
  FROM reg_keys k JOIN tree ON k.parent = tree.id)
SELECT CASE tree.hive WHEN 0 THEN 'HKLM' WHEN 1 THEN 'HKCU' ELSE 'hive ' || tree.hive END || '\' || tree.path ||
       COALESCE('  "' || v.name || '" = ' || COALESCE('"' || v.text || '"', v.number), '')
FROM tree LEFT JOIN reg_values v ON v.key = tree.id
WHERE v.id IS NOT NULL OR (tree.path <> '' AND NOT EXISTS (SELECT 1 FROM reg_keys c WHERE c.parent = tree.id))
ORDER BY tree.hive, tree.path, v.id;
SQL
  else
    echo "  (no registry was written)"
  fi
}

# The newest log of the runs so far.
show_log() {
  local log
  log="$(find "$root/Users" -name '*.Log' -path '*OrvoInstaller*' -printf '%T@ %p\n' 2>/dev/null | sort -n |
         tail -n 1 | cut -d' ' -f2-)"
  if [ -z "$log" ]; then
    echo "No log was written." >&2
    return 1
  fi
  echo "== Log (C:${log#"$root"}):" | tr '/' '\\'
  iconv -f UTF-16LE -t UTF-8 "$log"
}

echo "== Silent install into the fresh system root $root"
install_code="$(run_installer "$installer" /silent)"
echo "Exit code: $install_code"
sleep 1  # the product started at the end runs on its own; let it note its start

echo "== What the service was asked for (method, path, status)"
sed -E 's/.*"method":"([A-Z]+)".*"path":"([^"]*)".*"status":([0-9]+).*/  \1 \2 \3/' "$state/requests.jsonl"
echo "== Installed files (C: is $root)"
show_files
echo "== Registry after the install (Windows/System32/config/registry.sqlite3)"
show_registry
show_log || exit 1

# An uninstall run moves itself to "<temp>\OrvoUnInstaller" and carries on from there; the demo starts
# that copy itself, so that it can wait for the run and read its exit code.
temp="$(find "$root/Users" -maxdepth 4 -type d -path '*/AppData/Local/Temp' | head -n 1)"
copy="$temp/OrvoUnInstaller/OrvoInstaller.exe"
mkdir -p "$(dirname "$copy")" && cp "$installer" "$copy"
echo "== Silent removal of everything the installer registered: /uninstall all /silent"
uninstall_code="$(run_installer "$copy" /uninstall all /silent)"
echo "Exit code: $uninstall_code"
echo "== What is left (the setup program's product registers itself elsewhere; the installer leaves it)"
show_files
echo "== Registry after the removal"
show_registry
show_log || exit 1

stop_service
trap - EXIT
case "$install_code" in
  0 | 3010) ;;
  *) echo "The install did not succeed (exit code $install_code)." >&2; exit 1 ;;
esac
if [ "$uninstall_code" != 0 ]; then
  echo "The removal did not succeed (exit code $uninstall_code)." >&2
  exit 1
fi
