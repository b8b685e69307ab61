# The native Foundry programs. Their launchers in node_modules/.bin hide failures.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
  set(CV_FOUNDRY_PLATFORM linux-arm64)
else()
  set(CV_FOUNDRY_PLATFORM linux-amd64)
endif()
set(CV_FORGE "${CV_NODE_MODULES}/@foundry-rs/forge-${CV_FOUNDRY_PLATFORM}/bin/forge")

# cv_forge_project(<target> <folder>)
#
# Builds the Forge project in <folder>, offline. Forge works on a copy in <build>/forge/<target>, so
# nothing is written into the source tree and `forge script` can run there as it stands.
function(cv_forge_project target folder)
  cmake_path(ABSOLUTE_PATH folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.sol" "${folder}/foundry.toml")
  set(root "${PROJECT_BINARY_DIR}/forge/${target}")

  add_custom_command(OUTPUT "${root}.stamp"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${root}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${folder}" "${root}"
    COMMAND "${CV_FORGE}" build --quiet --offline --root "${root}"
            --use "${PROJECT_SOURCE_DIR}/scripts/solc"
    COMMAND "${CMAKE_COMMAND}" -E touch "${root}.stamp"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/scripts/solc"
    COMMENT "Building Forge project ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${root}.stamp")
endfunction()
