#pragma once

namespace cv::cli {

/// Puts the next allocations on huge pages, where the system offers them. A deployment touches tens
/// of megabytes just once, and with small pages a third of its time goes on page faults.
void UseHugePages();

}  // namespace cv::cli
