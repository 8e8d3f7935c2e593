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
  # Warnings fail CI; CI builds no benchmark and keeps line tables only as
  # debug information (a stack trace still names file and line), which
  # keeps a build from scratch within CI's time.
  werror=(-DVELMORA_WERROR=ON -DVELMORA_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
