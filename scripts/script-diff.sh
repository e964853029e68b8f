#!/usr/bin/env bash
# Runs the script generator's texts through two builds of zscript and
# compares what each prints (the value, or the console's report) and its
# exit status, byte for byte: one build against another (the base commit's,
# or the same build with ZB2_SCRIPT_WALK=1 set for one of the two).
#   scripts/script-diff.sh <zscript A> <zscript B> [count] [zml_tests]
# count defaults to 10000; zml_tests (which holds the generator) to the
# test build's. ZB_DIFF_FRAMES=1 takes the scripts of script values calling
# one another (FrameGenerator) instead; ZB_DIFF_KEEP=<folder> keeps the
# scripts and both outputs there. A long run, not part of CI.
set -euo pipefail
a=${1:?usage: scripts/script-diff.sh <zscript A> <zscript B> [count] [zml_tests]}
b=${2:?usage: scripts/script-diff.sh <zscript A> <zscript B> [count] [zml_tests]}
count=${3:-10000}
tests=${4:-build/asan/tests/zml_tests}
if [ -n "${ZB_DIFF_KEEP:-}" ]; then
  dir=$ZB_DIFF_KEEP
  mkdir -p "$dir"
else
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
if [ "${ZB_DIFF_FRAMES:-0}" = 1 ]; then
  ZB2_SCRIPT_DUMP="$dir" ZB2_SCRIPT_FRAMES="$count" "$tests" --gtest_filter='*FrameScriptsAgreeWithTheWalk' >/dev/null
else
  ZB2_SCRIPT_DUMP="$dir" ZB2_SCRIPT_ROUNDS="$count" "$tests" --gtest_filter='*GeneratedScriptsAgreeWithTheWalk' >/dev/null
fi
run() {  # zscript, script file, output file
  set +e
  # A home of its own per run: zscript reads (and may write) the preferences.
  local home="$3.home"
  mkdir -p "$home"
  HOME="$home" timeout 60 "$1" "$2" >"$3" 2>&1
  echo "exit $?" >>"$3"
  rm -rf "$home"
}
export -f run
seq 0 $((count - 1)) | xargs -P "${ZB_DIFF_JOBS:-4}" -I{} bash -c \
  "run '$a' '$dir/{}.zs' '$dir/{}.a'; run '$b' '$dir/{}.zs' '$dir/{}.b'"
same=0 differ=0 differing=
for n in $(seq 0 $((count - 1))); do
  if cmp -s "$dir/$n.a" "$dir/$n.b"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    differing="$differing $n"
    [ "$differ" -le 5 ] && { echo "== script $n differs:"; cat "$dir/$n.zs"; echo; diff "$dir/$n.a" "$dir/$n.b" | head -20 || true; }
  fi
done
failed=$(cat "$dir"/*.a | grep -c '^exit 1$' || true)
echo "scripts: $count, ending in an error report: $failed"
[ "$differ" -eq 0 ] || echo "differing scripts:$differing"
echo "script-diff: $same passed, $differ failed"
[ "$differ" -eq 0 ]
