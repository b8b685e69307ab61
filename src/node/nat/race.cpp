#include "node/nat/race.h"

namespace cv::nat {

Race::Race(const Context& context, const std::vector<Search>& searches)
    : lifetime_(context.Child()), running_(searches.size()) {
  for (const Search& search : searches) {
    threads_.emplace_back([this, search] { Report(search(lifetime_)); });
  }
}

Result<InterfacePtr> Race::Winner(const Context& context) {
  MutexLock lock(mutex_);
  CV_TRY(context.Wait(changed_, lock, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return winner_ || running_ == 0;
  }));
  return winner_;
}

void Race::Report(InterfacePtr router) {
  const MutexLock lock(mutex_);
  --running_;
  if (router && !winner_) {
    winner_ = std::move(router);
    lifetime_.Cancel();
  }
  changed_.notify_all();
}

}  // namespace cv::nat
