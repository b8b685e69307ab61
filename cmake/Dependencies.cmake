# Everything that scripts/setup.sh installs, as imported targets.

set(CV_NODE_MODULES "${PROJECT_SOURCE_DIR}/node_modules")

find_package(Threads REQUIRED)
find_package(tl-expected REQUIRED)
find_package(fmt REQUIRED)
find_package(absl REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)

find_package(PkgConfig REQUIRED)
foreach(module gmp mpfr libsecp256k1 libsodium libdeflate snappy libutf8proc uuid)
  pkg_check_modules(${module} REQUIRED QUIET IMPORTED_TARGET ${module})
endforeach()

# The shared libarchive loads libxml2 and ICU at every start, and reading tar needs neither.
find_library(CV_LIBARCHIVE libarchive.a REQUIRED)
