#!/usr/bin/env bash
# The soak: every kind of run below, many times over, each in a fresh system root, with the count of how
# the runs ended. A run must end by itself with its own exit code; one that ends by a signal, or that is
# still running after the time limit (counted as "hung"), is a fault.
#
#   scripts/soak.sh [runs]           the six kinds of run, `runs` times each (default 300)
#   scripts/soak.sh --drops [runs]   silent installs of a 20 MB setup program through a link that drops the
#                                    connection 1 to 4 times during the download (default 30)
#
# Exit codes are the 8 bits Linux keeps: 255 is -1, 194 is 3010. A status of 129 to 192 is a signal (the
# installer never ends with such a code). ORVO_BUILD_DIR names another build folder, ORVO_INSTALLER another
# installer program. Ends non-zero unless every run ended as its kind expects; the system roots of the runs
# that did not are kept under /tmp/orvo-soak-failures.*.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${ORVO_BUILD_DIR:-$PWD/build/default}"
installer="${ORVO_INSTALLER:-$build/OrvoInstaller.exe}"
service="$build/tools/account_service/orvo-account-service"
host="$build/tools/orvo_host/orvo-host"
link="$build/tools/flaky_link/flaky-link"
limit=180  # seconds a single run may take

mode=all runs=300
if [ "${1:-}" = "--drops" ]; then
  mode=drops runs="${2:-30}"
elif [ -n "${1:-}" ]; then
  runs="$1"
fi
for program in "$installer" "$service" "$host" "$link"; do
  if [ ! -x "$program" ]; then
    echo "Missing $program: build first (scripts/setup.sh)." >&2
    exit 1
  fi
done

work="$(mktemp -d /tmp/orvo-soak.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
# The programs are soaked from copies, so that a build during the soak does not change them under it.
mkdir -p "$work/bin"
cp "$installer" "$service" "$host" "$link" "$work/bin/" || exit 1
installer="$work/bin/$(basename "$installer")" service="$work/bin/orvo-account-service"
host="$work/bin/orvo-host" link="$work/bin/flaky-link"

# Starts a program that prints its address on its first line; sets `address`.
start() {
  local out="$1"
  shift
  rm -f "$out"  # an address left from an earlier start must not be read
  "$@" >"$out" 2>"$out.errors" &
  pids+=($!)
  address=""
  for _ in $(seq 100); do
    address="$(head -n 1 "$out" 2>/dev/null)"
    [ -n "$address" ] && return 0
    sleep 0.1
  done
  echo "$1 did not start: $(cat "$out.errors")" >&2
  exit 1
}

# One catalog, served over TLS: the demo's products under the default installer id, and under "soak404" the
# same configuration with one product that the service does not have.
catalog="$work/catalog" state="$work/service"
mkdir -p "$catalog" "$state"
start "$state/address" "$service" --catalog "$catalog" --state "$state" --tls
base="$address"
ORVOPACK="$build/tools/orvopack" tools/demo/make_catalog.sh "$catalog" "$base" || exit 1
sed 's|/files/OrvoNotes.zip|/files/missing/OrvoNotes.zip|' "$catalog/configs/uqe9137.ini" \
  >"$catalog/configs/soak404.ini"

# The environment of every run: the local service, its CA, and a fresh system root.
run_env() {
  local root="$1"
  shift
  env -u http_proxy -u https_proxy -u all_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u ORVO_DEBUG_OUTPUT \
    -u ORVO_CONNECT_TO ORVO_SYSTEM_ROOT="$root" ORVO_ACCOUNT_SERVICE="${account:-$base}" \
    ORVO_CA_BUNDLE="$state/tls/ca.pem" "$@"
}

declare -A counts
failed=0
failures=""

# Keeps the system root of a run that did not end as expected.
keep() {
  [ -n "$failures" ] || failures="$(mktemp -d /tmp/orvo-soak-failures.XXXXXX)"
  cp -r "$root" "$failures/$1" 2>/dev/null
  cp "$work/out" "$work/errors" "$failures/$1/" 2>/dev/null
}

# Runs one kind `runs` times: kind, expected status, then the command (run in the root's environment).
soak() {
  local kind="$1" expected="$2"
  shift 2
  local status root
  counts=()
  for i in $(seq "$runs"); do
    root="$work/root"
    rm -rf "$root" && mkdir -p "$root"
    run_env "$root" timeout -k 5 "$limit" "$@" >"$work/out" 2>"$work/errors"
    status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      status=hung
    elif [ "$status" -ge 129 ] && [ "$status" -le 192 ]; then
      status="signal $((status - 128))"
    else
      status="exit $status"
    fi
    counts[$status]=$((${counts[$status]:-0} + 1))
    if [ "$status" != "exit $expected" ]; then
      failed=1
      keep "${kind//[^a-z0-9]/-}-$i"
    fi
  done
  printf '%-26s (expects exit %3s): %s runs:' "$kind" "$expected" "$runs"
  for status in "${!counts[@]}"; do printf ' %s: %d;' "$status" "${counts[$status]}"; done
  echo
}

# orvo-host starts the temporary copy itself (from its usual place the installer hands over and ends at
# once), which runs the whole install; it ends with the copy's code.
host_run() {
  local copy
  copy="$ORVO_SYSTEM_ROOT/Users/$(id -un)/AppData/Local/Temp/OrvoUnInstaller/OrvoInstaller.exe"
  mkdir -p "$(dirname "$copy")" && cp "$installer" "$copy"
  exec "$host" --installer "$copy" --install "$(cat "$catalog/items.json")"
}
export -f host_run
export installer host catalog

if [ "$mode" = all ]; then
  account="https://127.0.0.1:1" soak "plain run, no service" 255 "$installer" /noselfupdate
  account="https://127.0.0.1:1" soak "silent, no service" 255 "$installer" /silent
  soak "silent install" 0 "$installer" /silent
  soak "host-mode install" 0 bash -c host_run
  soak "/accepteula install" 0 "$installer" /accepteula
  soak "/accepteula, one 404" 255 "$installer" /accepteula /installid soak404
else
  # A 20 MB setup program, served through a relay that sends 8 MiB/s and cuts every connection 1 to 4
  # times, 0.7 s apart, starting once 3 MB have gone through.
  big="$catalog/files/OrvoBigSetup.exe"
  { printf '#!/bin/sh\nmkdir -p "$ORVO_SYSTEM_ROOT/big" && echo installed > "$ORVO_SYSTEM_ROOT/big/record.txt"\n'
    printf 'exit 0\n'; head -c 15000000 /dev/urandom | base64; } >"$big"
  counts=()
  for i in $(seq "$runs"); do
    drops=$(((i - 1) % 4 + 1))
    start "$work/link" "$link" --target "${base##*:}" --rate-kib 8192 --after-bytes 3000000 --drops "$drops" \
      --drop-every-ms 700
    link_pid="${pids[-1]}"
    printf '%s\r\n' "[setup]" "productionname=Soak" "installfolder=Soak" "" "[action_big]" "id=big" \
      "filename=OrvoBigSetup.exe" "url=https://$address/files/OrvoBigSetup.exe" "uninstallid=Orvo Big" \
      "displayname=Orvo Big" "mainfile=OrvoBig.exe" "md5=$(md5sum "$big" | cut -d' ' -f1)" \
      "size=$(stat -c %s "$big")" >"$catalog/configs/soakdrop.ini"
    root="$work/root"
    rm -rf "$root" && mkdir -p "$root"
    run_env "$root" timeout -k 5 "$limit" "$installer" /silent /installid soakdrop >"$work/out" 2>"$work/errors"
    status=$?
    kill -TERM "$link_pid" 2>/dev/null && wait "$link_pid" 2>/dev/null
    cut=$(grep -c '^flaky-link: drop' "$work/link.errors")
    if [ "$status" = 0 ] && [ -f "$root/big/record.txt" ]; then
      outcome="installed"
    else
      outcome="failed (status $status)"
      failed=1
      keep "drops-$i"
    fi
    [ "$cut" = "$drops" ] || outcome="$outcome, but the link dropped $cut times"
    counts["$drops drops: $outcome"]=$((${counts["$drops drops: $outcome"]:-0} + 1))
  done
  echo "Drop soak, $runs silent installs of a 20 MB component:"
  for key in "${!counts[@]}"; do echo "  $key: ${counts[$key]}"; done | sort
fi
[ -n "$failures" ] && echo "The system roots of the runs that failed: $failures"
exit "$failed"
