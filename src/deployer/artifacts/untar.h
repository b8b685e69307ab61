#pragma once

#include "base/context.h"
#include "base/file.h"
#include "base/gzip_reader.h"

namespace cv::deployer {

/// Unpacks a whole tar archive into `directory`, and never writes outside it: names with ".." are
/// refused, and links and special entries become empty files. A directory's entry must come before
/// those of its files.
Status Untar(const Context& context, const Path& directory, gzip::Reader& archive);

}  // namespace cv::deployer
