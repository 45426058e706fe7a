#!/usr/bin/env bash
# Builds the Debian package build/package/deb/velmo_<version>_<arch>.deb with
# Debian's own tools (debian/, dpkg-buildpackage) in the build tree
# build/package (release, hardened, no tests) and checks it with lintian.
# Install it with
#   sudo apt install ./build/package/deb/velmo_*.deb
# The version is this tree's (cmake/Version.cmake: 2.0.<commits>); this
# script writes it into debian/changelog for the build and puts the file back
# afterwards. For tests only: VELMO_VERSION_OVERRIDE builds another version,
# VELMO_DEB_OUT collects the package elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
scripts/install-deps.sh

version=$(cmake -P cmake/Version.cmake)
out=${VELMO_DEB_OUT:-$src/build/package/deb}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
parent=$(dirname "$src")

# The changelog entry of this build, on top of the history of the file.
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
# Dated by the commit, so that the same tree gives the same package.
if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    when=$(date -R -u -d "@$(git -C "$src" log -1 --format=%ct)")
    what="Build of commit $(git -C "$src" log -1 --format=%h)."
else
    when=$(date -R -u)
    what="Build of version $version."
fi
saved=$(mktemp)
log=$(mktemp)
# An entry a killed build left on top is this script's own: it goes first.
awk 'BEGIN { drop = -1 }
     drop == -1 { entry = entry $0 "\n"; if ($0 ~ /^ -- /) { drop = (entry ~ /\n  \* Build of (commit|version) /); skip = drop; if (!drop) printf "%s", entry; next } next }
     skip && $0 == "" { skip = 0; next }
     { skip = 0; print }' debian/changelog >"$saved"
restore() {
    cat "$saved" >debian/changelog
    rm -f "$saved" "$log"
}
trap restore EXIT
trap 'exit 143' INT TERM HUP
{
    printf 'velmo (%s) unstable; urgency=medium\n\n  * %s\n\n -- %s  %s\n\n' "$version" "$what" "$maintainer" "$when"
    cat "$saved"
} >debian/changelog

# Unchanged sources compile from the cache on the next build. debhelper
# gives the build a HOME of its own that its clean removes: the cache is
# named where it is now.
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)}
    export CCACHE_DIR
fi
base="velmo_${version}_$arch"
# The build starts by cleaning, which empties build/package: the package is
# collected afterwards.
dpkg-buildpackage -us -uc -b -j"$(nproc)" >"$log" 2>&1 || {
    mkdir -p "$out"
    cp "$log" "$out/$base.build.log"
    tail -n 60 "$log"
    echo "dpkg-buildpackage failed; the whole log is in $out/$base.build.log" >&2
    exit 1
}
mkdir -p "$out"
cp "$log" "$out/$base.build.log"
for f in "$parent/$base.deb" "$parent/$base.buildinfo" "$parent/$base.changes" "$parent/velmo-dbgsym_${version}_$arch.deb"; do
    if [ -e "$f" ]; then mv -f "$f" "$out/"; fi
done
deb="$out/$base.deb"
[ -f "$deb" ] || {
    echo "dpkg-buildpackage made no $base.deb" >&2
    exit 1
}
if command -v lintian >/dev/null; then lintian --info "$deb" || true; fi
echo "Built $deb"
