#pragma once

#include "storage/database.h"

namespace cv::storage {

/// A view of the keys of `database` that begin with `prefix`, which its user never sees. The
/// ancient part is shared as it is, and closing the view leaves the database open.
std::shared_ptr<Database> NewTable(std::shared_ptr<Database> database, std::string_view prefix);

}  // namespace cv::storage
