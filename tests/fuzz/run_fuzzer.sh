#!/usr/bin/env bash
# Fuzz one target for OSTREL_FUZZ_SECONDS (default 20) from its seeds.
#
#   run_fuzzer.sh FUZZER SEED_DIR WORK_DIR [libFuzzer options...]
#
# New inputs go to WORK_DIR/corpus (the seeds in the repository are only
# read), a crash or a broken invariant to WORK_DIR/artifacts/; the exit
# status is libFuzzer's (non-zero on any finding).
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
seconds=${OSTREL_FUZZ_SECONDS:-20}
mkdir -p "$work/corpus" "$work/artifacts"
# -timeout: one input that takes longer than this counts as a hang (a loop).
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds"
