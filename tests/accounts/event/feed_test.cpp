/*
 * These tests check how Feed hands values to subscribed channels and how SubscriptionScope ends
 * subscriptions as a group. Send returns the number of deliveries, so most tests compare that
 * count with what the channels then hold. Blocking is provoked with channels of size 0 and a send
 * on another thread, which a receive, an unsubscribe or a close must release.
 */
#include "accounts/event/feed.h"

#include <future>
#include <thread>

#include "accounts/event/scope.h"
#include "support/matchers.h"

namespace cv::event {
namespace {

bool HasEnded(const SubscriptionPtr& subscription) { return subscription->Err().IsClosed(); }

std::future<size_t> SendInBackground(Feed<int>& feed, int value) {
  return std::async(std::launch::async, [&feed, value] { return feed.Send(value); });
}

TEST(Feed, DeliversOnceForEachSubscription) {
  Feed<int> feed;
  EXPECT_EQ(feed.Send(0), 0);

  Channel<int> channel;
  const auto first = feed.Subscribe(channel);
  auto second = feed.Subscribe(channel);
  // The channel is subscribed twice, so it gets the value twice and the count is 2. Dropping the
  // second handle ends that subscription, and the next count is 1.
  EXPECT_EQ(feed.Send(1), 2);
  second.reset();
  EXPECT_EQ(feed.Send(2), 1);

  EXPECT_FALSE(HasEnded(first));
  first->Unsubscribe();
  first->Unsubscribe();
  EXPECT_THAT(first->Err().Receive(Context()), FailsWith(ErrChannelClosed));
  EXPECT_EQ(feed.Send(3), 0);

  // Draining gives 1, 1, 2 and then nothing: the values 0 and 3 were sent while nobody was
  // subscribed.
  for (const std::optional<int> expected : {std::optional(1), {1}, {2}, {}}) {
    EXPECT_EQ(channel.TryReceive(), expected);
  }
}

TEST(Feed, WaitsForAllSlowSubscribersAtOnceButNotForLateOnes) {
  Feed<int> feed;
  Channel<int> first(0);
  Channel<int> second(0);
  Channel<int> late;
  const SubscriptionPtr subscriptions[] = {feed.Subscribe(first), feed.Subscribe(second)};

  auto sent = SendInBackground(feed, 1);
  // Reading the second channel first would hang if the send served its subscribers strictly in
  // order.
  EXPECT_THAT(second.Receive(Context()), Gives(1));
  // The send is still held up by the first channel here, so this subscriber comes too late for its
  // value and its count.
  const auto latecomer = feed.Subscribe(late);
  EXPECT_THAT(first.Receive(Context()), Gives(1));
  EXPECT_EQ(sent.get(), 2);
  EXPECT_EQ(late.TryReceive(), std::nullopt);
}

TEST(Feed, ABlockedSendEndsWhenTheSubscriberLeavesOrCloses) {
  for (const bool closes : {false, true}) {
    Feed<int> feed;
    Channel<int> stuck(0);
    Channel<int> witness;
    const SubscriptionPtr subscriptions[] = {feed.Subscribe(stuck), feed.Subscribe(witness)};

    auto sent = SendInBackground(feed, 1);
    // Once the witness has the value, the send is known to be under way with only the stuck
    // channel left.
    ASSERT_OK(witness.Receive(Context()));
    closes ? stuck.Close() : subscriptions[0]->Unsubscribe();
    EXPECT_EQ(sent.get(), 1);
  }
}

TEST(Feed, LosesNothingAmongManySendersAndPassingSubscribers) {
  constexpr int kSenders = 3;
  constexpr int kValues = 200;
  Feed<int> feed;
  Channel<int> channel(1);
  const auto subscription = feed.Subscribe(channel);

  std::vector<std::jthread> threads;
  for (int sender = 0; sender < kSenders; ++sender) {
    threads.emplace_back([&, sender] {
      for (int value = 0; value < kValues; ++value) {
        // The number carries both value and sender: 7 is value 2 of sender 1, as 7 / 3 = 2 and 7 %
        // 3 = 1.
        feed.Send(value * kSenders + sender);
      }
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < kValues; ++round) {
      Channel<int> unread(0);
      // Nobody reads this channel, so a send caught on it can go on only because the subscription
      // ends with the round.
      const auto passing = feed.Subscribe(unread);
    }
  });

  int expected[kSenders] = {};
  for (int count = 0; count < kSenders * kValues; ++count) {
    const int value = Must(channel.Receive(Context()));
    EXPECT_EQ(value / kSenders, expected[value % kSenders]++);
  }
}

TEST(SubscriptionScope, CountsAndEndsItsSubscriptions) {
  Feed<int> feed;
  Channel<int> channel;
  SubscriptionScope scope;
  const auto leaving = scope.Track(feed.Subscribe(channel));
  const auto staying = scope.Track(feed.Subscribe(channel));
  EXPECT_EQ(scope.Count(), 2);

  leaving->Unsubscribe();
  EXPECT_TRUE(HasEnded(leaving));
  EXPECT_EQ(scope.Count(), 1);

  scope.Close();
  EXPECT_TRUE(HasEnded(staying));
  EXPECT_EQ(scope.Count(), 0);

  const auto untracked = feed.Subscribe(channel);
  // A closed scope returns null but leaves the subscription alive, as the delivery below shows.
  EXPECT_EQ(scope.Track(untracked), nullptr);
  EXPECT_EQ(feed.Send(1), 1);
}

}  // namespace
}  // namespace cv::event
