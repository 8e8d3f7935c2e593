# Sourced by build.sh and sanitize.sh: the CMake arguments every build of the
# tree shares. ccache, when installed, shares compiled objects between
# checkouts of the same tree; CI builds with warnings as errors (see
# VELMORA_WERROR in CMakeLists.txt).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
werror=()
if [ -n "${CI:-}" ]; then
  werror=(-DVELMORA_WERROR=ON)
fi
