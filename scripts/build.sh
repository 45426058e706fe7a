#!/usr/bin/env bash
# Configures and builds into build/out (release): the given targets, or all.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ $# -gt 0 ]; then
  args=()
  for t in "$@"; do args+=(--target "$t"); done
  cmake --build build -j"$(nproc)" "${args[@]}"
else
  cmake --build build -j"$(nproc)"
fi
