# Shared by ./test and ./run: install missing packages, configure, build.
# Sourced, not run: callers set -euo pipefail first.

ORVIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ORVIX_BUILD_DIR=${ORVIX_BUILD_DIR:-$ORVIX_ROOT/build}

orvix_install_packages() {
    local wanted missing=()
    wanted=$(grep -v '^\s*#' "$ORVIX_ROOT/deps/debian-packages.txt" | awk 'NF {print $1}')
    for pkg in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing missing packages: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

orvix_build() {
    local start end
    start=$(date +%s)
    cmake -S "$ORVIX_ROOT" -B "$ORVIX_BUILD_DIR" -G Ninja "$@" > "$ORVIX_BUILD_DIR.configure.log" 2>&1 \
        || { cat "$ORVIX_BUILD_DIR.configure.log"; return 1; }
    cmake --build "$ORVIX_BUILD_DIR" -j "$(nproc)"
    end=$(date +%s)
    echo "Build time: $((end - start)) s"
}
