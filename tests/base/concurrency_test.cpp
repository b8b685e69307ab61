/*
 * Exercises contexts, channels, task and thread groups and LRU caches, in part across real
 * threads. Threads are started as std::jthread after the objects that they use, so they are joined
 * before those objects go. Time limits run on a manual clock where the test has to reach them, and
 * cancellation or a released value ends the other waits.
 */
#include <atomic>
#include <thread>

#include "base/channel.h"
#include "base/lru.h"
#include "base/tasks.h"
#include "base/thread_group.h"
#include "support/manual_clock.h"
#include "support/matchers.h"

namespace cv {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancellationFlowsDownWithItsCause) {
  const Context root;
  const Context child = root.Child();
  const Context grandchild = child.WithTimeout(1h);
  const std::jthread sleeper([&] { EXPECT_THAT(grandchild.Sleep(1h), FailsWith(ErrCanceled)); });

  child.Cancel(Errorf("interrupted"));
  // The first cause wins, so this later one must not show up in Cause below.
  child.Cancel(Errorf("too late"));
  EXPECT_OK(root.Err());
  EXPECT_THAT(grandchild.Cause(), FailsWith("interrupted"));
  EXPECT_THAT(child.Child().Err(), FailsWith(ErrCanceled));
}

TEST(Context, DeadlinesFollowTheInjectedClock) {
  test::ManualClock clock;
  // The longer inner timeout may neither overflow nor push back the 10s deadline of its parent.
  const Context context = Context(clock).WithTimeout(10s).WithTimeout(Duration::max());
  std::jthread sleeper([&] {
    EXPECT_OK(context.Sleep(4s));
    EXPECT_THAT(context.Sleep(1h), FailsWith(ErrDeadlineExceeded));
  });

  // The first 4s end the first sleep. The next 6s bring the clock to the 10s deadline, which cuts
  // the 1h sleep short. Waiting for the sleeper before each step keeps the clock from moving while
  // the thread is not yet asleep.
  for (const Duration step : {4s, 6s}) {
    clock.AwaitSleepers(1, step);
    clock.Advance(step);
  }
  sleeper.join();
  // A cancellation after the deadline must not replace the error already set.
  context.Cancel();
  EXPECT_THAT(context.Err(), FailsWith(ErrDeadlineExceeded));
}

TEST(Channel, DeliversInOrderUntilClosed) {
  const Context context;
  Channel<int> channel(2);
  const std::jthread sender([&] {
    for (int i = 0; i < 100; ++i) {
      EXPECT_OK(channel.Send(context, i));
    }
    channel.Close();
  });

  for (int i = 0; i < 100; ++i) {
    EXPECT_THAT(channel.Receive(context), Gives(i));
  }
  // Closing does not drop queued values: all 100 arrive before the closed error.
  EXPECT_THAT(channel.Receive(context), FailsWith(ErrChannelClosed));
  EXPECT_FALSE(channel.TrySend(0));
}

TEST(Tasks, NestedGroupsFinishAndReportTheFirstFailure) {
  std::atomic<size_t> sum = 0;
  TaskGroup group;
  for (int task = 0; task < 64; ++task) {
    group.Run([&, task] {
      ParallelFor(100, [&](size_t i) { sum += i; }, 7);
      return task % 10 == 9 ? Errorf("task {}", task) : Status();
    });
  }
  // Tasks 9, 19, 29, 39, 49 and 59 fail in whatever order they run, yet the report names the
  // earliest started. The full sum shows that a failure does not stop the others, as each task
  // adds 0 + ... + 99 = 4950.
  EXPECT_THAT(group.Wait(), FailsWith("task 9"));
  EXPECT_EQ(sum, 64 * 4950);
}

TEST(ThreadGroup, CountsItsTasksAndWaitsForThemToEnd) {
  const Context context;
  Channel<int> release;
  std::atomic<int> ended = 0;
  const auto task = [&] {
    EXPECT_OK(release.Receive(context));
    ++ended;
  };
  {
    ThreadGroup group;
    for (int i = 0; i < 3; ++i) {
      group.Run(task);
    }
    const Context canceled;
    canceled.Cancel();
    // Three tasks are blocked on release, so fewer than 3 would need a wait, which the canceled
    // context ends. Fewer than 4 already holds, and then the cancellation does not matter.
    EXPECT_THAT(group.AwaitFewerThan(canceled, 3), FailsWith(ErrCanceled));
    EXPECT_OK(group.AwaitFewerThan(canceled, 4));

    ASSERT_TRUE(release.TrySend(0));
    EXPECT_OK(group.AwaitFewerThan(context, 3));
    EXPECT_EQ(ended, 1);

    ASSERT_TRUE(release.TrySend(0) && release.TrySend(0));
    group.Join();
    EXPECT_EQ(ended, 3);

    // Destruction waits too, for one started after the join.
    group.Run(task);
    ASSERT_TRUE(release.TrySend(0));
  }
  EXPECT_EQ(ended, 4);
}

TEST(LRU, EvictsTheLeastRecentlyUsed) {
  lru::Cache<char, int> cache(2);
  EXPECT_FALSE(cache.Add('a', 1) || cache.Add('b', 2) || cache.Add('b', 3));
  EXPECT_EQ(cache.Get('a'), 1);
  EXPECT_EQ(cache.Peek('b'), 3);
  // Get made 'a' the most recent while Peek left 'b' where it was, so 'b' is the one to go.
  EXPECT_TRUE(cache.Add('c', 4));
  EXPECT_THAT(cache.Keys(), testing::ElementsAre('a', 'c'));

  // A size of 0 still holds one entry: only the second Add evicts.
  lru::BasicLRU<char, int> tiny(0);
  EXPECT_EQ(tiny.RemoveOldest(), std::nullopt);
  EXPECT_FALSE(tiny.Add('a', 1));
  EXPECT_TRUE(tiny.Add('b', 2));
}

TEST(LRU, BoundsTheTotalSize) {
  lru::SizeConstrainedCache<int> cache(10);
  // Replacing key 1 counts its 6 bytes once, so 6 + 4 just fills the limit of 10. The 20 bytes
  // added next push out the rest and stay, though they exceed the limit alone.
  EXPECT_FALSE(cache.Add(1, Bytes(6)) || cache.Add(1, Bytes(6)) || cache.Add(2, Bytes(4)));
  EXPECT_TRUE(cache.Add(3, Bytes(20)));
  EXPECT_FALSE(cache.Get(2));
  EXPECT_TRUE(cache.Get(3));
}

}  // namespace
}  // namespace cv
