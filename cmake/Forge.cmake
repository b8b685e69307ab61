# The native Foundry programs. Their launchers in node_modules/.bin hide failures.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  set(CV_FOUNDRY_PLATFORM linux-arm64)
else()
  set(CV_FOUNDRY_PLATFORM linux-amd64)
endif()
set(CV_FORGE "${CV_NODE_MODULES}/@foundry-rs/forge-${CV_FOUNDRY_PLATFORM}/bin/forge")

# cv_forge_project(<target> <folder> [OVER <base>...])
#
# Builds the Forge project in <folder>, offline. Forge works on a copy in <build>/forge/<target>, so
# nothing is written into the source tree and `forge script` can run there as it stands. With OVER,
# the copy is of <base> with the files of <folder> laid over it: a variant of a project that changes
# a few of its files. Several bases are laid in order, each over the one before.
function(cv_forge_project target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OVER")
  cmake_path(ABSOLUTE_PATH folder)
  set(layers)
  foreach(base IN LISTS arg_OVER)
    cmake_path(ABSOLUTE_PATH base BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
    list(APPEND layers "${base}")
  endforeach()
  list(APPEND layers "${folder}")

  set(sources)
  set(copies)
  set(root "${PROJECT_BINARY_DIR}/forge/${target}")
  foreach(layer IN LISTS layers)
    file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS "${layer}/*.sol" "${layer}/foundry.toml")
    list(APPEND sources ${layer_sources})
    list(APPEND copies COMMAND "${CMAKE_COMMAND}" -E copy_directory "${layer}" "${root}")
  endforeach()

  add_custom_command(OUTPUT "${root}.stamp"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${root}"
    ${copies}
    COMMAND "${CV_FORGE}" build --quiet --offline --root "${root}"
            --use "${PROJECT_SOURCE_DIR}/scripts/solc"
    COMMAND "${CMAKE_COMMAND}" -E touch "${root}.stamp"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/scripts/solc"
    COMMENT "Building Forge project ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${root}.stamp")
endfunction()
