/*
 * These tests drive KeyStore from storing, importing and exporting keys to unlocking, signing and
 * announcing wallets. A store and the tests share a temporary folder, and a manual clock governs
 * unlock timeouts, rescans and refresh cycles. Changes made through the store must be announced
 * before the call returns, whereas files written by Put are noticed only as NextEvent moves the
 * clock. The wallets handed out by the store sign under a stricter account check than the store
 * itself.
 */
#include "accounts/keystore/key_store.h"

#include "base/keccak.h"
#include "chain/signer.h"
#include "fixtures.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/temp_dir.h"

namespace cv::keystore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using enum accounts::WalletEventType;
using accounts::WalletEvent;
using testing::ElementsAre;
using testing::IsEmpty;

const Hash kHash = Keccak256(AsBytes("data"));

// An empty optional or a failed result counts as no match, so the matcher serves both TryReceive
// and NextEvent.
MATCHER_P2(IsEvent, kind, account, "") {
  return arg && arg->Kind == kind && arg->Wallet->Accounts() == std::vector{account};
}

// The store is declared last and so is destroyed first, before the clock, the folder and the event
// channel that the tests connect to it.
class KeyStoreTest : public testing::Test {
 protected:
  Account ImportKey() { return Must(store_.ImportECDSA(key_.PrivateKey, "pass")); }

  // Counts every entry in the folder, so a leftover temporary file would show up as well.
  size_t CountFiles() const { return std::distance(fs::directory_iterator(folder_.Name()), {}); }

  /// Writes a key file behind the store's back.
  Account Put(const std::string& name, const Key& key) {
    Must(WriteFile(folder_ / name, Must(EncryptKey(key, "pass", kCheap))));
    fs::last_write_time(folder_ / name, modified_ += 1s);
    return {key.Address, KeyFileURL(folder_ / name)};
  }

  /// Lets time pass until an event comes.
  Result<WalletEvent> NextEvent() {
    // Starting from an error makes the loop run at least once.
    Result<WalletEvent> event = ErrDeadlineExceeded;
    for (int step = 0; !event && step < 10'000; ++step) {
      // The manual time lets the store's pauses end, and the real 5 ms below give its threads a
      // chance to act. With 10,000 steps the wait ends after about 50 seconds at the earliest if
      // no event comes.
      clock_.Advance(kDebounceDuration);
      event = events_.Receive(Context().WithTimeout(5ms));
    }
    return event;
  }

  const Key key_ = KeyOf(1);
  const crypto::Signature signature_ = Must(crypto::Sign(kHash, key_.PrivateKey));
  // An hour ahead, so files from Put are newer than those the store writes itself, and replacing
  // one of them counts as a change.
  fs::file_time_type modified_ = fs::file_time_type::clock::now() + 1h;
  test::TempDir folder_;
  test::ManualClock clock_;
  Channel<WalletEvent> events_;
  KeyStore store_{{folder_.Name(), kCheap}, clock_};
};

TEST_F(KeyStoreTest, WritesPrivateFilesThatAnotherStoreReads) {
  const Path nested = folder_ / "a/keys";
  // The odd nanoseconds must reappear, padded to nine digits, in the file name below.
  clock_.Advance(42ns);
  const Account account = Must(KeyStore({nested, kCheap}, clock_).NewAccount("pass"));

  EXPECT_EQ(account.URL.String(),
            fmt::format("keystore://{}/UTC--2024-12-21T09-30-05.000000042Z--{}", nested.native(),
                        Bytes2Hex(account.Address)));
  EXPECT_EQ(fs::status(account.URL.Path).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(nested).permissions(), fs::perms(0700));
  // A fresh store has only the address to go by, and takes the scrypt cost from the file and not
  // from its own settings.
  EXPECT_OK(KeyStore({nested}).Unlock({account.Address}, "pass"));
}

TEST_F(KeyStoreTest, ExportsUpdatesAndDeletes) {
  const Account account = ImportKey();
  // The exported copy has its own password; the file in the folder keeps "pass".
  const std::string exported = Must(store_.Export(account, "pass", "travel"));
  EXPECT_EQ(Must(DecryptKey(exported, "travel")).PrivateKey, key_.PrivateKey);

  const Result<Account> again = store_.Import(exported, "travel", "home");
  ASSERT_THAT(again, FailsWith(ErrAccountAlreadyExists));
  // The error carries the account that is in the way, with its address but without a URL.
  EXPECT_EQ(*again.error().As<Account>(), Account{account.Address});

  EXPECT_THAT(store_.Update(account, "wrong", "new"), FailsWith(ErrDecrypt));
  ASSERT_OK(store_.Update(account, "pass", "new"));
  // The old password has stopped working, and the count of 1 shows that the update replaced the
  // file and the refused deletion left it.
  EXPECT_THAT(store_.Delete(account, "pass"), FailsWith(ErrDecrypt));
  EXPECT_EQ(CountFiles(), 1);

  ASSERT_OK(store_.Unlock(account, "new"));
  ASSERT_OK(store_.Delete({account.Address}, "new"));
  EXPECT_EQ(CountFiles(), 0);
  EXPECT_THAT(store_.Find(account), FailsWith(ErrNoMatch));
  // Deleting removes the file and the listing, but the key unlocked before stays in memory and
  // still signs.
  EXPECT_THAT(store_.SignHash(account, kHash), Gives(signature_));

  // After the deletion the address is free again, so the import refused above now succeeds.
  EXPECT_OK(store_.Unlock(Must(store_.Import(exported, "travel", "home")), "home"));
}

TEST_F(KeyStoreTest, ImportsAPreSaleWalletOnlyIfItsAddressFits) {
  // The given address does not belong to the seed, so nothing may be written.
  EXPECT_THAT(store_.ImportPreSaleKey(PreSaleWallet(kPreSaleSeed, "00"), "secret"), Fails());
  EXPECT_EQ(CountFiles(), 0);

  const Account account = Must(store_.ImportPreSaleKey(PreSaleWallet(), "secret"));
  const Key key = Must(DecryptKey(Must(ReadFile(account.URL.Path)), "secret"));
  EXPECT_EQ(key.Address, HexToAddress(kPreSaleAddress));
  // The zero id that a decrypted pre-sale key has is replaced by a fresh one on import.
  EXPECT_NE(key.Id, UUID());
}

TEST_F(KeyStoreTest, StoresAKeyOnceHoweverManyImportIt) {
  std::atomic<int> imported = 0;
  std::vector<std::jthread> threads(4);
  for (std::jthread& thread : threads) {
    thread = std::jthread([&] { imported += store_.ImportECDSA(key_.PrivateKey, "").has_value(); });
  }
  // Destroying the threads joins them, so the count is final when it is read.
  threads.clear();
  EXPECT_EQ(imported, 1);
}

TEST_F(KeyStoreTest, NeitherUsesNorWritesAFileThatHoldsAnotherKey) {
  // Carries the address of one key and the private key of another, so file and content disagree.
  const Key impostor = {key_.Id, key_.Address, KeyOf(2).PrivateKey};
  const KeyStorage storage = {folder_.Name(), kCheap};
  const Account account = ImportKey();

  // What was written is checked before it takes the place of the old file. The count and the
  // signature below show that the original survives and nothing else is left behind.
  EXPECT_THAT(storage.StoreKey(account.URL.Path, impostor, "pass"),
              FailsWith(HasSubstr("failed to verify")));
  EXPECT_EQ(CountFiles(), 1);
  EXPECT_THAT(store_.SignHashWithPassphrase(account, "pass", kHash), Gives(signature_));

  // Put writes straight over the account's file, so this time the mismatch must be found when the
  // key is read.
  Put(Path(account.URL.Path).filename(), impostor);
  EXPECT_THAT(store_.Unlock(account, "pass"), FailsWith(HasSubstr("holds the key of")));
}

TEST_F(KeyStoreTest, AFailedWriteAddsNoAccount) {
  // A plain file stands where a folder would be needed, so the key folder cannot be created.
  ASSERT_OK(WriteFile(folder_ / "file", ""));
  KeyStore store({folder_ / "file/keys", kCheap});
  EXPECT_THAT(store.NewAccount("pass"), FailsWith(HasSubstr("not a directory")));
  EXPECT_THAT(store.Wallets(), IsEmpty());
}

TEST_F(KeyStoreTest, SignsOnlyWhileUnlocked) {
  const Account account = ImportKey();
  EXPECT_THAT(store_.Unlock(account, "wrong"), FailsWith(ErrDecrypt));
  EXPECT_THAT(store_.SignHashWithPassphrase(account, "pass", kHash), Gives(signature_));

  // Signing with the password did not unlock the account, so a plain signature is still refused.
  const auto locked = store_.SignHash(account, kHash);
  ASSERT_THAT(locked, FailsWith(ErrLocked));
  EXPECT_EQ(locked.error().As<accounts::AuthNeededError>()->Needed, "password or unlock");

  ASSERT_OK(store_.Unlock(account, "pass"));
  // The store looks up unlocked keys by address alone, so a URL that fits no file makes no
  // difference.
  EXPECT_THAT(store_.SignHash({account.Address, KeyFileURL("other")}, kHash), Gives(signature_));
  store_.Lock(account.Address);
  EXPECT_THAT(store_.SignHash(account, kHash), FailsWith(ErrLocked));
}

TEST_F(KeyStoreTest, ATimedUnlockLastsFromItsLatestCall) {
  const Account account = ImportKey();
  ASSERT_OK(store_.TimedUnlock(account, "pass", 1h));
  // The first timeout must be running before the next call, so that the test shows a one-hour wait
  // being replaced by a shorter one.
  clock_.AwaitSleepers(1);
  ASSERT_OK(store_.TimedUnlock(account, "pass", 10s));
  clock_.Advance(9s);
  ASSERT_OK(store_.TimedUnlock(account, "pass", 10s));
  // The third call came at 9s and lasts until 19s. At 19s less 1ns the second call's end at 10s
  // has passed, yet the key is still unlocked.
  clock_.Advance(10s - 1ns);
  EXPECT_OK(store_.SignHash(account, kHash));

  clock_.AwaitSleepers(1, 1ns);
  clock_.Advance(1ns);
  EXPECT_THAT(store_.SignHash(account, kHash), FailsWith(ErrLocked));
}

TEST_F(KeyStoreTest, AnUnlockWithoutTimeoutOutlastsTimedOnes) {
  const Account account = ImportKey();
  // The negative timeout means no limit. The timed call before it must not cut it short, nor may
  // the one after it.
  for (const Duration timeout : {1s, -1s, 1s}) {
    ASSERT_OK(store_.TimedUnlock(account, "pass", timeout));
  }
  clock_.Advance(1h);
  EXPECT_OK(store_.SignHash(account, kHash));
}

TEST_F(KeyStoreTest, AnnouncesItsOwnChangesBeforeReturning) {
  const auto subscription = store_.Subscribe(events_);
  const Account account = ImportKey();
  // TryReceive does not wait, so the event must already be in the channel when the import returns.
  EXPECT_THAT(events_.TryReceive(), IsEvent(WalletArrived, account));
  // Two calls in a row give equal lists, so callers can compare wallets between calls.
  EXPECT_EQ(store_.Wallets(), store_.Wallets());

  ASSERT_OK(store_.Delete(account, "pass"));
  EXPECT_THAT(events_.TryReceive(), IsEvent(WalletDropped, account));
  EXPECT_FALSE(events_.TryReceive());
}

TEST_F(KeyStoreTest, AnnouncesChangesInTheFolder) {
  // This leaves an updater that ends at its next cycle, or serves the next subscriber.
  store_.Subscribe(events_)->Unsubscribe();
  clock_.AwaitSleepers(1);
  clock_.Advance(kWalletRefreshCycle);

  const auto subscription = store_.Subscribe(events_);
  const Account b = Put("b", KeyOf(2));
  EXPECT_THAT(NextEvent(), IsEvent(WalletArrived, b));
  const Account a = Put("a", KeyOf(3));
  EXPECT_THAT(NextEvent(), IsEvent(WalletArrived, a));

  // The file keeps its name but holds another key, which is announced as the old wallet leaving
  // and then the new one arriving.
  const Account changed = Put("a", KeyOf(4));
  EXPECT_THAT(NextEvent(), IsEvent(WalletDropped, a));
  EXPECT_THAT(NextEvent(), IsEvent(WalletArrived, changed));

  fs::remove(folder_ / "b");
  EXPECT_THAT(NextEvent(), IsEvent(WalletDropped, b));
  EXPECT_THAT(store_.Accounts(), ElementsAre(changed));
}

TEST_F(KeyStoreTest, ClosesWhileASubscriberHoldsItUp) {
  auto store = std::make_unique<KeyStore>(KeyStorage{folder_.Name()}, clock_);
  Channel<WalletEvent> unread(0);
  const auto stuck = store->Subscribe(unread);
  const auto witness = store->Subscribe(events_);
  Put("a", key_);
  // The witness has its event, so the announcement is under way and held up by the channel nobody
  // reads.
  ASSERT_OK(NextEvent());

  // Destruction has to end the stuck subscription itself, or it would wait forever for that
  // channel.
  store.reset();
  EXPECT_TRUE(stuck->Err().IsClosed());
}

TEST_F(KeyStoreTest, AWalletSignsForItsOwnAccount) {
  const Account account = ImportKey();
  const auto wallet = store_.Wallets().at(0);
  const ByteView data = AsBytes("data");
  // A text is hashed by TextHash before signing, so its signature differs from signature_, which
  // is over the plain Keccak hash of the same bytes.
  const auto text_signature = Must(crypto::Sign(accounts::TextHash(data), key_.PrivateKey));
  const chain::Transaction tx = chain::NewTx(chain::LegacyTx{});
  // The signer is recovered from the signature, which proves both the key used and the chain id 5.
  const auto expect_signed = [&](const Result<chain::Transaction>& signed_tx) {
    ASSERT_OK(signed_tx);
    EXPECT_EQ(signed_tx->ChainId(), BigInt(5));
    EXPECT_THAT(Sender(chain::NewEIP155Signer(5), *signed_tx), Gives(account.Address));
  };

  EXPECT_THAT(wallet->Status(), Gives("Locked"));
  EXPECT_THAT(wallet->SignText(account, data), FailsWith(ErrLocked));
  EXPECT_THAT(wallet->SignDataWithPassphrase(account, "pass", "", data), Gives(signature_));
  EXPECT_THAT(wallet->SignTextWithPassphrase(account, "pass", data), Gives(text_signature));
  expect_signed(wallet->SignTxWithPassphrase(account, "pass", tx, 5));

  ASSERT_OK(store_.Unlock(account, "pass"));
  EXPECT_THAT(wallet->Status(), Gives("Unlocked"));
  // An address without a URL is enough for the wallet to recognise its account.
  EXPECT_THAT(wallet->SignData({account.Address}, "", data), Gives(signature_));
  EXPECT_THAT(wallet->SignText(account, data), Gives(text_signature));
  expect_signed(wallet->SignTx(account, tx, 5));

  // The address is right, the key unlocked and the password correct, but the URL names another
  // file. The wallet refuses in all six ways of signing, where the store's SignHash would accept.
  const Account other = {account.Address, KeyFileURL("other")};
  const auto unknown = FailsWith(accounts::ErrUnknownAccount);
  EXPECT_THAT(wallet->SignData(other, "", data), unknown);
  EXPECT_THAT(wallet->SignText(other, data), unknown);
  EXPECT_THAT(wallet->SignTx(other, tx, 5), unknown);
  EXPECT_THAT(wallet->SignDataWithPassphrase(other, "pass", "", data), unknown);
  EXPECT_THAT(wallet->SignTextWithPassphrase(other, "pass", data), unknown);
  EXPECT_THAT(wallet->SignTxWithPassphrase(other, "pass", tx, 5), unknown);
  EXPECT_THAT(wallet->Derive({}, true), FailsWith(accounts::ErrNotSupported));
}

}  // namespace
}  // namespace cv::keystore
