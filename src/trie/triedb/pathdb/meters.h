/*
 * Registers the instruments of the path-keyed databases by name in the default registry and shares
 * them through the one inline object `meters`. That object is const, yet callers can mark through
 * it, since `operator->` hands out a pointer to a mutable instrument.
 */
#pragma once

#include "base/metrics/registry.h"

namespace cv::pathdb {

/// The instruments that all path-keyed databases share.
struct Meters {
  template <class Instrument>
  class Registered {
   public:
    // The extra arguments go on to the instrument's constructor, as the sample does for
    // `DirtyDepth`.
    template <class... Args>
    explicit Registered(const std::string& name, Args&&... args)
        : instrument_(metrics::NewRegistered<Instrument>(
              "pathdb/" + name, metrics::DefaultRegistry(), std::forward<Args>(args)...)) {}

    Instrument* operator->() const { return instrument_.get(); }

   private:
    std::shared_ptr<Instrument> instrument_;
  };

  using Meter = Registered<metrics::Meter>;
  using Timer = Registered<metrics::Timer>;

  Meter CleanHit{"clean/hit"};
  Meter CleanMiss{"clean/miss"};
  Meter CleanRead{"clean/read"};
  Meter CleanWrite{"clean/write"};

  Meter DirtyHit{"dirty/hit"};
  Meter DirtyMiss{"dirty/miss"};
  Meter DirtyRead{"dirty/read"};
  Meter DirtyWrite{"dirty/write"};
  Registered<metrics::Histogram> DirtyDepth{"dirty/depth", metrics::NewExpDecaySample(1028, 0.015)};

  // The four mismatch meters are chosen by the `Source` of the node, through a table in
  // reader.cpp; a new source needs a meter here and a row there.
  Meter CleanFalse{"clean/false"};
  Meter DirtyFalse{"dirty/false"};
  Meter DiskFalse{"disk/false"};
  Meter DiffFalse{"diff/false"};

  Timer CommitTime{"commit/time"};
  Meter CommitNodes{"commit/nodes"};
  Meter CommitBytes{"commit/bytes"};

  Meter GCNodes{"gc/nodes"};
  Meter GCBytes{"gc/bytes"};

  Meter DiffBytes{"diff/bytes"};
  Meter DiffNodes{"diff/nodes"};

  Timer HistoryTime{"history/time"};
  Meter HistoryDataBytes{"history/bytes/data"};
  Meter HistoryIndexBytes{"history/bytes/index"};
};

// Being inline, this is one object however many sources include the header, so each name is
// registered once.
inline const Meters meters;

}  // namespace cv::pathdb
