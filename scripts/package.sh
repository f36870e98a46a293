#!/usr/bin/env bash
# Installs what is missing, builds the program in Release and makes the Debian package
# build-package/rgbcut_<version>_amd64.deb with CPack, then has lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRGBCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target rgbcut
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/rgbcut_*_amd64.deb)
lintian "$package"
echo "made $package: install it (as root) with  apt-get install ./$package"
