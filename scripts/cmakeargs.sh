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
  # Warnings fail CI; CI builds no benchmark, keeps line tables only as
  # debug information (a stack trace still names file and line) and compiles
  # each library's files in a few combined units (a third less time from
  # scratch on two cores), which keeps a build from scratch within CI's time.
  werror=(-DVELMORA_WERROR=ON -DVELMORA_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
          -DCMAKE_UNITY_BUILD=ON)
fi
