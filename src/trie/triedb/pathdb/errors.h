/*
 * Gives the path-keyed database fixed error values for refused changes, stale layers, unusable
 * histories and journals.
 */
#pragma once

#include "base/error.h"

namespace cv::pathdb {

// Also the answer after a successful Journal() or after Close(), whatever the configuration said.
inline constexpr FixedError ErrDatabaseReadOnly{"read only"};
inline constexpr FixedError ErrDatabaseWaitSync{"waiting for sync"};
// A disk layer gives this once its buffer has passed on.
inline constexpr FixedError ErrSnapshotStale{"layer stale"};
inline constexpr FixedError ErrUnexpectedHistory{"unexpected state history"};
inline constexpr FixedError ErrStateUnrecoverable{"state is unrecoverable"};

inline constexpr FixedError ErrMissStates{"state change set is not available"};
inline constexpr FixedError ErrMissJournal{"journal not found"};
inline constexpr FixedError ErrMissVersion{"version not found"};
inline constexpr FixedError ErrUnexpectedVersion{"unexpected journal version"};
inline constexpr FixedError ErrMissDiskRoot{"disk layer root not found"};
inline constexpr FixedError ErrUnmatchedJournal{"unmatched journal"};

}  // namespace cv::pathdb
