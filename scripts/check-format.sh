#!/usr/bin/env bash
# Checks that C and C++ files look as .clang-format says.
#   scripts/check-format.sh          the files changed since .clang-format came into the tree
#                                    (committed or not): a quick look before a commit
#   scripts/check-format.sh --all    every file of the tree: what ./test.sh runs
#   scripts/check-format.sh --fix    formats the changed files in place (with --all: every file)
# Exit status 1 when a file differs, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
all=0 fix=0
for arg in "$@"; do
  case $arg in
    --all) all=1 ;;
    --fix) fix=1 ;;
    *) echo "usage: $0 [--all] [--fix]" >&2; exit 2 ;;
  esac
done
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format: not a git checkout; checking every file" >&2
  all=1
fi
if [ $all = 1 ]; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null ||
    find . -path ./build -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
else
  base=$(git log --diff-filter=A --format=%H -- .clang-format | tail -1)
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base" -- '*.c' '*.cpp' '*.h'
                          git ls-files --others --exclude-standard -- '*.c' '*.cpp' '*.h'; } | sort -u)
fi
[ ${#files[@]} -eq 0 ] && exit 0
if [ $fix = 1 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
