#!/usr/bin/env bash
# Builds the Debian package build/package/deb/velmo_<version>_<arch>.deb from
# a build tree of its own (build/package: release, no tests) and checks it
# with lintian when lintian is installed. Install it with
#   sudo apt install ./build/package/deb/velmo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Debian's hardening flags, as a package built by Debian's own tools gets them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build build/package -j"$(nproc)" --target VelmoClien Tessaro velmo_package_files
rm -rf build/package/deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/deb/velmo_*.deb)
if command -v lintian >/dev/null; then lintian "$deb" || true; fi
echo "Built $deb"
