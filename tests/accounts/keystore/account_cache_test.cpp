/*
 * These tests run AccountCache over a temporary folder and check which files count as accounts,
 * how partial accounts are looked up, and how changes in the folder reach the list. Time comes
 * from a manual clock, so the cache notices a change only after a test moves the clock on.
 * AwaitRescan does this in step with the watcher, which exists only once the cache has been asked
 * something while the folder was there.
 */
#include "accounts/keystore/account_cache.h"

#include <sys/stat.h>

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/temp_dir.h"

namespace cv::keystore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

// The cache is the last member and so is destroyed first, while the clock and the folder it was
// given still exist.
class AccountCacheTest : public testing::Test {
 protected:
  /// Each file is newer than the last, however coarse the file system's clock is.
  Account Put(const std::string& name, const std::string& address) {
    // Some tests start without the folder or remove it midway, so it is created here whenever
    // needed.
    fs::create_directories(folder_);
    // The capital in the name and the text after the object show that the address is found without
    // the file being strict JSON.
    Must(WriteFile(folder_ / name, R"({"Address":")" + address + R"("} and more)"));
    fs::last_write_time(folder_ / name, modified_ += 1s);
    return {HexToAddress(address), KeyFileURL(folder_ / name)};
  }

  /// Lets the watcher act on what has happened in the folder.
  void AwaitRescan() {
    // Takes out a notice left from an earlier change, which would otherwise satisfy the receive
    // below before the new scan.
    cache_.Changes().TryReceive();
    // The watcher must already be asleep when the clock moves, or it would start its pause
    // afterwards and not wake.
    clock_.AwaitSleepers(1, kDebounceDuration);
    clock_.Advance(kDebounceDuration);
    Must(cache_.Changes().Receive(Context()));
  }

  test::TempDir root_;
  const Path folder_ = root_ / "keys";
  fs::file_time_type modified_ = fs::file_time_type::clock::now();
  test::ManualClock clock_;
  AccountCache cache_{folder_, clock_};
};

TEST_F(AccountCacheTest, SkipsAllButKeyFilesAndLogsNoContent) {
  const test::RootLogCapture logs;

  const Account account = Put("key", "01");
  Put(".hidden", "02");
  Put("backup~", "03");
  Put("zero", "00");
  fs::create_symlink(folder_ / "key", folder_ / "link");
  fs::create_directory(folder_ / "folder");
  // Opening a pipe for reading blocks until a writer comes, so a scan that tried it would hang.
  mkfifo((folder_ / "pipe").c_str(), 0600);
  ASSERT_OK(WriteFile(folder_ / "bare", "8675309867530986753"));
  ASSERT_OK(WriteFile(folder_ / "empty", ""));

  EXPECT_THAT(cache_.Accounts(), ElementsAre(account));
  EXPECT_THAT(logs.Text(), HasSubstr("missing or zero address"));
  EXPECT_THAT(logs.Text(), Not(HasSubstr("8675309")));
}

TEST_F(AccountCacheTest, FindsPartialAccounts) {
  const Account b = Put("b", "01");
  const Account a = Put("a", "01");
  const Account c = Put("c", "02");

  // An address held by one file decides alone, even if the URL names another file: c's address
  // with a's URL gives c. A bare file name is looked up in the cache's folder.
  const std::pair<Account, Account> found[] = {
      {b, b},
      {{c.Address}, c},
      {{{}, a.URL}, a},
      {{{}, KeyFileURL("b")}, b},
      {{c.Address, a.URL}, c},
  };
  for (const auto& [wanted, expected] : found) {
    EXPECT_THAT(cache_.Find(wanted), Gives(expected));
  }
  // The name "b" without the scheme does not match, nor does an unknown address, although its URL
  // is that of a real file.
  for (const Account& wanted : {Account{{}, {"", "b"}}, Account{HexToAddress("03"), a.URL}}) {
    EXPECT_THAT(cache_.Find(wanted), FailsWith(ErrNoMatch));
  }
  // Matches are listed by URL, so a comes before b although b was written first.
  EXPECT_THAT(cache_.Find({a.Address}),
              FailsWith("multiple keys match address (" + a.URL.Path + ", " + b.URL.Path + ")"));
  EXPECT_THAT(cache_.Find({}).error().As<AmbiguousAddrError>()->Matches, ElementsAre(a, b, c));
}

TEST_F(AccountCacheTest, FollowsAWatchedFolder) {
  const Account rewritten = Put("a", "01");
  const Account renamed = Put("b", "02");
  const Account removed = Put("c", "03");
  ASSERT_THAT(cache_.Accounts(), ElementsAre(rewritten, renamed, removed));

  const Account replacement = Put("a", "04");
  const Account added = Put("d", "05");
  fs::rename(folder_ / "b", folder_ / "e");
  fs::remove(folder_ / "c");
  // The clock has not moved since the changes, so the old list still stands.
  EXPECT_THAT(cache_.Accounts(), ElementsAre(rewritten, renamed, removed));

  AwaitRescan();
  EXPECT_THAT(cache_.Accounts(),
              ElementsAre(replacement, added, Account{renamed.Address, KeyFileURL(folder_ / "e")}));
  EXPECT_FALSE(cache_.HasAddress(rewritten.Address));
}

TEST_F(AccountCacheTest, DropsAnAddedAccountWhoseFileGoesBeforeAnyScan) {
  const Account kept = Put("a", "01");
  ASSERT_TRUE(cache_.HasAddress(kept.Address));

  // Adding an account that is already listed must not list it twice.
  cache_.Add(kept);
  cache_.Add(Put("b", "02"));
  fs::remove(folder_ / "b");
  AwaitRescan();
  EXPECT_THAT(cache_.Accounts(), ElementsAre(kept));
}

TEST_F(AccountCacheTest, PollsUntilTheFolderExistsAndThenWatchesIt) {
  EXPECT_THAT(cache_.Accounts(), IsEmpty());
  const Account first = Put("a", "01");
  // Without a folder there is nothing to watch, and the cache looks again only after the full
  // interval. One nanosecond less still gives the empty list.
  clock_.Advance(kMinReloadInterval - 1ns);
  EXPECT_THAT(cache_.Accounts(), IsEmpty());
  clock_.Advance(1ns);
  EXPECT_THAT(cache_.Accounts(), ElementsAre(first));

  const Account second = Put("b", "02");
  AwaitRescan();
  EXPECT_THAT(cache_.Accounts(), ElementsAre(first, second));
}

TEST_F(AccountCacheTest, KeepsUpWithAFolderThatWasReplaced) {
  ASSERT_TRUE(cache_.HasAddress(Put("a", "01").Address));
  fs::remove_all(folder_);
  Put("b", "02");
  AwaitRescan();

  // The old watcher ends a moment after its last scan.
  const Account later = Put("c", "03");
  clock_.Advance(kMinReloadInterval);
  // The moment the old watcher ends cannot be observed, so the loop keeps asking, and this limit
  // turns an endless wait into a failure.
  const Context patience = Context().WithTimeout(60s);
  while (!cache_.HasAddress(later.Address)) {
    ASSERT_OK(patience.Err());
    std::this_thread::yield();
  }
}

}  // namespace
}  // namespace cv::keystore
