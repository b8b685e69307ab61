# Language level, warnings, sanitizers and the tools that make builds quick.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

# Designated initializers leave fields at their defaults on purpose. The rest are flow
# analyses that g++ 12 gets wrong inside the standard containers. A warning fails the build.
set(CV_WARNINGS
  -Wall -Wextra -Werror -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds
  -Wno-stringop-overflow -Wno-stringop-overread>)

add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections LINKER:--as-needed)

set(CV_SANITIZERS "" CACHE STRING "Value of -fsanitize=")
if(CV_SANITIZERS)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=${CV_SANITIZERS};-fno-sanitize-recover=all>")
  add_link_options(-fsanitize=${CV_SANITIZERS})
endif()

find_program(CV_CCACHE ccache)
if(CV_CCACHE)
  # Relative paths let every checkout share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
    env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

find_program(CV_MOLD mold)
if(CV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
