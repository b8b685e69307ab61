# The three kinds of target. A library or a test program is made of every .cpp file in its folder,
# except that a sub-folder with a CMakeLists.txt of its own makes a target of its own.

# Makes `link` show what `source` holds, but for the folders in `left_out` and what they hold.
function(cv_link_folder source link left_out)
  set(inside FALSE)
  foreach(folder IN LISTS left_out)
    cmake_path(IS_PREFIX source "${folder}" NORMALIZE inside)
    if(inside)
      break()
    endif()
  endforeach()
  if(NOT inside)
    file(CREATE_LINK "${source}" "${link}" SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY "${link}")
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${source}" "${source}/*")
  foreach(entry IN LISTS entries)
    if(NOT "${source}/${entry}" IN_LIST left_out)
      cv_link_folder("${source}/${entry}" "${link}/${entry}" "${left_out}")
    endif()
  endforeach()
endfunction()

# Sets `out` to the .cpp files of the current folder and those below it, but for the folders that
# have a CMakeLists.txt of their own, and what those hold.
function(cv_own_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  file(GLOB_RECURSE own_targets CONFIGURE_DEPENDS */CMakeLists.txt)
  foreach(list_file IN LISTS own_targets)
    cmake_path(GET list_file PARENT_PATH folder)
    file(GLOB_RECURSE nested_sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    list(REMOVE_ITEM sources ${nested_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# cv_library(<name> [USES <library>...] [PUBLIC <dependency>...] [PRIVATE <dependency>...])
# defines cv_<name> from the folder src/<name>. USES names the libraries of ours whose headers it
# includes, without the prefix; `make lint` holds every include to them. The include path holds
# only the folders of the library and of what it uses, directly or through them, since the headers
# of those include theirs in turn.
function(cv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;PUBLIC;PRIVATE")
  cv_own_sources(sources)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE own_libraries CONFIGURE_DEPENDS */CMakeLists.txt)

  # Headers are named by their path below src/, so the folder is reached through a link of that
  # name in a directory of the library's own, which leaves out the folders of libraries of their
  # own. A library of the tests says where its headers are.
  add_library(cv_${name} STATIC ${sources})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT folder MATCHES "^\\.\\.")
    set(layer "${PROJECT_BINARY_DIR}/layers/${name}")
    # The links themselves go, not what they lead to.
    file(REMOVE_RECURSE "${layer}")
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY "${layer}/${parent}")
    list(TRANSFORM own_libraries REPLACE "/CMakeLists.txt$" "")
    cv_link_folder("${CMAKE_CURRENT_SOURCE_DIR}" "${layer}/${folder}" "${own_libraries}")
    target_include_directories(cv_${name} PUBLIC "${layer}")
  endif()
  target_include_directories(cv_${name} PUBLIC "${PROJECT_BINARY_DIR}/include")
  target_compile_options(cv_${name} PRIVATE ${CV_WARNINGS})
  list(TRANSFORM arg_USES PREPEND cv_)
  target_link_libraries(cv_${name} PUBLIC ${arg_USES} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

add_custom_target(threaded_tests)

# cv_test(<name> [THREADED] <dependency>...) defines <name>_test. THREADED ones run under TSan too.
function(cv_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg THREADED "" "")
  cv_own_sources(sources)

  add_executable(${name}_test ${sources})
  # Optimising test bodies doubles their build time and buys nothing.
  target_compile_options(${name}_test PRIVATE ${CV_WARNINGS} -O0)
  target_link_libraries(${name}_test
    PRIVATE ${arg_UNPARSED_ARGUMENTS} cv_test_support GTest::gmock_main)

  set(label serial)
  if(arg_THREADED)
    set(label threaded)
    add_dependencies(threaded_tests ${name}_test)
  endif()
  gtest_discover_tests(${name}_test
    TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
endfunction()

add_custom_target(benchmarks)

# cv_bench(<name> <dependency>...) defines <name>_bench from <name>_bench.cpp.
function(cv_bench name)
  add_executable(${name}_bench EXCLUDE_FROM_ALL ${name}_bench.cpp)
  target_compile_options(${name}_bench PRIVATE ${CV_WARNINGS})
  target_link_libraries(${name}_bench PRIVATE ${ARGN} cv_bench_support)
  add_dependencies(benchmarks ${name}_bench)
endfunction()
