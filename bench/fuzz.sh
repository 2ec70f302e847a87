#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*/) with clang and runs each one for SECONDS seconds.
#   bench/fuzz.sh [SECONDS]         default 60
# Environment: MYR_FUZZ_BUILD (build directory, default build-fuzz), MYR_REALWORLD_DATA (published
# real-world files, default ../shared/testdata/realworld), FUZZ_JOBS (parallel builds, default 2).
# Seeds: fuzz/<folder>/seeds/<target>/ in the source and the build tree, and the directories under
# MYR_REALWORLD_DATA listed one per line in fuzz/<folder>/seeds/<target>.testdata. New inputs go to
# <build>/corpus/<target>, crashes to <build>/artifacts/<target>/. Exit status 1 when any target
# found a fault.
set -uo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MYR_FUZZ_BUILD:-$root/build-fuzz}
realworld=${MYR_REALWORLD_DATA:-$root/../shared/testdata/realworld}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DMYR_FUZZ=ON -DMYR_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 ||
  { echo "configure failed, see $build.configure.log" >&2; exit 2; }
# Only what the fuzz targets need: the Ninja phony target of the fuzz folder.
cmake --build "$build" --target fuzz/all -j"${FUZZ_JOBS:-2}" >"$build.build.log" 2>&1 ||
  { echo "build failed, see $build.build.log" >&2; exit 2; }

mapfile -t targets < <(find "$build/fuzz" -type f -perm -u+x ! -name '*.so*' -print0 2>/dev/null |
  xargs -0 -r grep -l LLVMFuzzerTestOneInput | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built under $build/fuzz" >&2
  exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
failed=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  corpus=$build/corpus/$name
  artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  for dir in "$root"/fuzz/*/seeds/"$name" "$build"/fuzz/*/seeds/"$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  for list in "$root"/fuzz/*/seeds/"$name".testdata; do
    [ -f "$list" ] || continue
    while IFS= read -r rel; do
      [ -n "$rel" ] && [ -d "$realworld/$rel" ] && seeds+=("$realworld/$rel")
    done <"$list"
  done
  log=$build/artifacts/$name.log
  echo "== $name: ${seconds}s, seeds: ${seeds[*]:-none}"
  "$exe" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $status -eq 0 ]; then
    echo "   ok: ${runs:-?} runs, corpus $(ls "$corpus" | wc -l) inputs"
  else
    failed=1
    echo "   FAULT (exit $status), log $log, inputs in $artifacts/"
    grep -m5 -E 'ERROR|SUMMARY|runtime error' "$log" | sed 's/^/   /'
  fi
done
exit $failed
