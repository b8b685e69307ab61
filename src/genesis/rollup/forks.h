#pragma once

#include <span>
#include <string_view>

#include "chain/config.h"

namespace cv::rollup {

using ForkName = std::string_view;

// Oldest first. Every chain begins with Ostrel, so it has no time.
inline constexpr ForkName Ostrel = "ostrel";
inline constexpr ForkName Mirane = "mirane";
inline constexpr ForkName Tolvek = "tolvek";
inline constexpr ForkName Sarnic = "sarnic";
inline constexpr ForkName Pannor = "pannor";
inline constexpr ForkName Vostel = "vostel";
inline constexpr ForkName Lumbra = "lumbra";
inline constexpr ForkName Nessary = "nessary";
inline constexpr ForkName Joralin = "joralin";
inline constexpr ForkName None = "none";

struct ScheduledFork {
  ForkName Name;
  chain::ForkTime Time;
};

/// Refuses a fork that comes without the one listed before it, or earlier than that one.
Status CheckForkOrder(std::span<const ScheduledFork> forks);

}  // namespace cv::rollup
