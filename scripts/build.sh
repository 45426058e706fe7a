#!/usr/bin/env bash
# Configures and builds into build/out (release): the given targets, or all.
set -euo pipefail
cd "$(dirname "$0")/.."
# Unchanged sources come from the compiler cache where there is one.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
if [ $# -gt 0 ]; then
  args=()
  for t in "$@"; do args+=(--target "$t"); done
  cmake --build build -j"$(nproc)" "${args[@]}"
else
  cmake --build build -j"$(nproc)"
fi
