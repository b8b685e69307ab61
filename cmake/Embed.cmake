# cv_embed(<target> <Name> <file>)
#
# Builds a file into a target. "generated/<Name>.h" declares `cv::embedded::<Name>()`, which gives
# the file's bytes as a string view. The bytes stay on disk until someone reads them.
function(cv_embed target name file)
  cmake_path(ABSOLUTE_PATH file)
  set(stem "${PROJECT_BINARY_DIR}/include/generated/${name}")

  file(CONFIGURE OUTPUT "${stem}.h" @ONLY CONTENT [[
#pragma once
#include <string_view>
namespace cv::embedded {
std::string_view @name@();
}
]])
  file(CONFIGURE OUTPUT "${stem}.cpp" @ONLY CONTENT [[
#include "generated/@name@.h"
asm(".pushsection .rodata.cv_@name@, \"a\"\n"
    "cv_@name@_begin: .incbin \"@file@\"\n"
    "cv_@name@_end: .byte 0\n"
    ".popsection");
extern "C" __attribute__((visibility("hidden"))) const char cv_@name@_begin[], cv_@name@_end[];
std::string_view cv::embedded::@name@() { return {cv_@name@_begin, cv_@name@_end}; }
]])

  target_sources(${target} PRIVATE "${stem}.cpp")
  set_source_files_properties("${stem}.cpp" PROPERTIES OBJECT_DEPENDS "${file}")
endfunction()

# cv_embed_tree(<target> <Name> <folder>)
#
# The same for every file below a folder. `cv::embedded::<Name>()` gives their bytes by their paths
# within it.
function(cv_embed_tree target name folder)
  file(GLOB_RECURSE paths CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*")

  set(includes "")
  set(rows "")
  foreach(path IN LISTS paths)
    string(MD5 id "${path}")
    cv_embed(${target} ${name}_${id} "${folder}/${path}")
    string(APPEND includes "#include \"generated/${name}_${id}.h\"\n")
    string(APPEND rows "    {\"${path}\", ${name}_${id}()},\n")
  endforeach()

  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/include/generated/${name}.h" @ONLY CONTENT [[
#pragma once
#include <map>
#include <string_view>
@includes@namespace cv::embedded {
inline std::map<std::string_view, std::string_view> @name@() {
  return {
@rows@  };
}
}
]])
endfunction()
