# Sourced by the scripts in this folder.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

# configure <build dir> [cmake options...]
configure() {
  local dir="$1"; shift
  cmake -S "$root" -B "$root/$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}
