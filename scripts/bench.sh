#!/usr/bin/env bash
# Build the benchmarks of the native preset and run them; then print each
# benchmark's time relative to its baseline.
#
#   scripts/bench.sh [BUILD_DIR] [-- benchmark options...]
#
# BUILD_DIR defaults to build/native (the preset's own). Options after "--"
# go to the benchmark program, e.g. --benchmark_filter=Show or
# --benchmark_repetitions=5 (the median is then used).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${root}/build/native"
if [[ $# -gt 0 && "$1" != "--" ]]; then
  build="$1"
  shift
fi
[[ "${1:-}" == "--" ]] && shift
case "${build}" in
  /*) ;;
  *) build="${root}/${build}" ;;
esac

if [[ ! -f "${build}/CMakeCache.txt" ]]; then
  cmake --preset native -S "${root}" -B "${build}" >/dev/null
fi
cmake --build "${build}" --target ostrel_bench

json="$(mktemp "${TMPDIR:-/tmp}/ostrel-bench.XXXXXX.json")"
trap 'rm -f "${json}"' EXIT

"${build}/tests/bench/ostrel_bench" --benchmark_out="${json}" --benchmark_out_format=json "$@"

python3 - "${json}" <<'PY'
import json
import sys

# Each benchmark against the one it is compared with; a baseline of its own
# is shown as 1.00.
BASELINES = {
    "BM_DirectVirtualCall": "BM_DirectVirtualCall",
    "BM_LateBoundCall": "BM_DirectVirtualCall",
    "BM_GetPropsValueLanguage": "BM_LateBoundCall",
    "BM_LoadLocalStringCached/manual_time": "BM_LateBoundCall",
    "BM_LoadLocalStringFirstCall/manual_time": "BM_LoadLocalStringCached/manual_time",
    "BM_BuildFilter/Plain": "BM_BuildFilter/Plain",
    "BM_BuildFilter/Bom": "BM_BuildFilter/Plain",
    "BM_ShowReplay": "BM_ShowReplay",
    "BM_Show/Plain": "BM_ShowReplay",
    "BM_Show/Bom": "BM_Show/Plain",
    "BM_ShowWithPage/Plain": "BM_Show/Plain",
    "BM_ShowFirstOfThread/manual_time": "BM_Show/Plain",
    "BM_ShowFirstOfProcess/Cold/iterations:20/manual_time": "BM_Show/Plain",
    "BM_ShowFirstOfProcess/HostReady/iterations:20/manual_time": "BM_Show/Plain",
    "BM_ReplayFirstOfProcess/iterations:20/manual_time": "BM_ShowReplay",
}
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

with open(sys.argv[1], encoding="utf-8") as f:
    data = json.load(f)

# Wall-clock time per iteration in ns: the median when the run was repeated,
# the mean of the runs otherwise.
runs, medians = {}, {}
for b in data["benchmarks"]:
    if b.get("error_occurred"):
        continue
    name = b.get("run_name", b["name"])
    ns = b["real_time"] * SCALE[b["time_unit"]]
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") == "median":
            medians[name] = ns
    else:
        runs.setdefault(name, []).append(ns)
times = {n: sum(v) / len(v) for n, v in runs.items()}
times.update(medians)


def show(ns):
    for unit, factor in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= factor:
            return f"{ns / factor:10.2f} {unit}"
    return f"{ns:10.2f} ns"


order = list(BASELINES)
print()
print(f"{'benchmark':42} {'time':>13}  {'ratio':>10}  baseline")
for name in sorted(times, key=lambda n: order.index(n) if n in order else len(order)):
    base = BASELINES.get(name)
    if base is None or base not in times:
        print(f"{name:42} {show(times[name])}  {'-':>10}  (no baseline in this run)")
        continue
    ratio = times[name] / times[base]
    print(f"{name:42} {show(times[name])}  {ratio:10.2f}  {base}")
PY

# The sizes of the shipped DLLs, from the last release build.
echo
if compgen -G "${root}/build/release/*/*.dll" >/dev/null; then
  for dll in "${root}"/build/release/*/*.dll; do
    printf '%-42s %10d bytes\n' "size ${dll#"${root}"/build/release/}" "$(stat -c %s "${dll}")"
  done
else
  echo "DLL sizes: no release build yet (scripts/release.sh prints them too)"
fi
