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
