/*
 * Reads and changes the balance, nonce, code and lifetime flags of accounts. Getters go through
 * Find and give zero or nothing for an absent account, whereas the setters of balance, nonce and
 * code create it. A change is put in the journal before the object is altered, because the entry
 * must hold the old value for a revert. Code is fetched from the database only when asked for, and
 * a failed fetch is remembered through Fail.
 */
#include "base/keccak.h"
#include "state/database.h"
#include "state/state_db.h"

// What `StateDB` reads and writes of an account, apart from its storage.
namespace cv::state {

bool StateDB::Empty(const Address& address) {
  const StateObject* object = Find(address);
  return object == nullptr || object->Empty();
}

bool StateDB::HasSelfDestructed(const Address& address) {
  const StateObject* object = Find(address);
  return object != nullptr && object->SelfDestructed;
}

U256 StateDB::GetBalance(const Address& address) {
  const StateObject* object = Find(address);
  return object != nullptr ? object->Data.Balance : U256();
}

uint64_t StateDB::GetNonce(const Address& address) {
  const StateObject* object = Find(address);
  return object != nullptr ? object->Data.Nonce : 0;
}

Hash StateDB::GetCodeHash(const Address& address) {
  const StateObject* object = Find(address);
  return object != nullptr ? object->Data.CodeHash : Hash();
}

Hash StateDB::GetStorageRoot(const Address& address) {
  const StateObject* object = Find(address);
  return object != nullptr ? object->Data.Root : Hash();
}

evm::Code StateDB::GetCode(const Address& address) {
  StateObject* object = Find(address);
  if (object == nullptr) {
    return {};
  }

  // An account loaded from the backend has only the hash of its code at first. After a failed read
  // the field stays empty, so the next call tries again.
  if (object->Code.empty() && object->HasCode()) {
    const Hash& hash = object->Data.CodeHash;
    if (Result<evm::Code> code = database_->ContractCode(hash)) {
      object->Code = *std::move(code);
    } else {
      Fail(Errorf("can't load code hash {:x}: {}", hash, code.error()));
    }
  }
  return object->Code;
}

size_t StateDB::GetCodeSize(const Address& address) {
  const StateObject* object = Find(address);
  if (object == nullptr || !object->HasCode()) {
    return 0;
  }
  if (!object->Code.empty()) {
    return object->Code.size();
  }

  // Asks for the size alone, which leaves the object's code unloaded.
  const Result<size_t> size = database_->ContractCodeSize(object->Data.CodeHash);
  if (!size) {
    Fail(Errorf("can't load code size {:x}: {}", object->Data.CodeHash, size.error()));
  }
  return size.value_or(0);
}

void StateDB::AddBalance(const Address& address, const U256& amount,
                         evm::BalanceChangeReason reason) {
  StateObject& object = FindOrCreate(address);
  if (!amount.IsZero()) {
    ChangeBalance(address, object, object.Data.Balance + amount, reason);
  } else if (object.Empty()) {
    // There is no balance change to record here, yet Finalise must learn of the touch to be able
    // to remove the empty account. For an absent address and a zero amount, the journal gets the
    // creation and then the touch.
    journal_.Touch(address);
  }
}

void StateDB::SubBalance(const Address& address, const U256& amount,
                         evm::BalanceChangeReason reason) {
  StateObject& object = FindOrCreate(address);
  if (!amount.IsZero()) {
    // Nothing here checks the funds, so callers must: taking 7 from 5 wraps around to 2^256 - 2. A
    // zero amount touches nothing, though an absent account has been created by now.
    ChangeBalance(address, object, object.Data.Balance - amount, reason);
  }
}

void StateDB::SetBalance(const Address& address, const U256& amount,
                         evm::BalanceChangeReason reason) {
  ChangeBalance(address, FindOrCreate(address), amount, reason);
}

void StateDB::ChangeBalance(const Address& address, StateObject& object, const U256& balance,
                            evm::BalanceChangeReason reason) {
  // The entry and the hook both read the old balance from the object, so they must come before the
  // assignment. An unchanged balance is recorded as well.
  journal_.Append(change::Balance{{address}, object.Data.Balance});
  Raise(&evm::Hooks::OnBalanceChange, address, object.Data.Balance, balance, reason);
  object.Data.Balance = balance;
}

void StateDB::SetNonce(const Address& address, uint64_t nonce) {
  StateObject& object = FindOrCreate(address);
  journal_.Append(change::Nonce{{address}, object.Data.Nonce});
  Raise(&evm::Hooks::OnNonceChange, address, object.Data.Nonce, nonce);
  object.Data.Nonce = nonce;
}

void StateDB::SetCode(const Address& address, ByteView code) {
  // A genesis gives one proxy's code to thousands of accounts in a row: hash and keep it once.
  if (!Equal(code, last_code_)) {
    last_code_ = evm::Code(CopyBytes(code));
    last_code_hash_ = Keccak256(code);
  }
  ChangeCode(address, last_code_hash_, last_code_);
}

void StateDB::ChangeCode(const Address& address, const Hash& hash, evm::Code code) {
  StateObject& object = FindOrCreate(address);
  // The old code may be empty just because it was not loaded yet. Its hash is saved along with it,
  // so GetCode can still fetch it after a revert.
  journal_.Append(change::SetCode{{address}, object.Data.CodeHash, object.Code, object.DirtyCode});
  Raise(&evm::Hooks::OnCodeChange, address, object.Data.CodeHash, ByteView(), hash, code);
  object.Data.CodeHash = hash;
  object.Code = std::move(code);
  object.DirtyCode = true;
}

void StateDB::CreateContract(const Address& address) {
  // The test of the flag keeps a repeated call from adding a second journal entry. An absent
  // account is not created.
  if (StateObject* object = Find(address); object != nullptr && !object->NewContract) {
    journal_.Append(change::CreateContract{address});
    object->NewContract = true;
  }
}

void StateDB::SelfDestruct(const Address& address) {
  StateObject* object = Find(address);
  if (object == nullptr) {
    return;
  }

  // The balance is cleared on every call, the flag set only once. If an account with 5 destructs,
  // receives 3 and destructs again, the journal holds two balance changes of this kind but one
  // destruction. The object itself stays readable until Finalise.
  if (!object->Data.Balance.IsZero()) {
    ChangeBalance(address, *object, 0, evm::BalanceDecreaseSelfdestruct);
  }
  if (!object->SelfDestructed) {
    journal_.Append(change::SelfDestruct{{address}});
    object->SelfDestructed = true;
  }
}

void StateDB::Selfdestruct6780(const Address& address) {
  // For an older contract nothing happens at all, so even its balance stays and a caller that
  // wants it moved must do so itself.
  if (const StateObject* object = Find(address); object != nullptr && object->NewContract) {
    SelfDestruct(address);
  }
}

}  // namespace cv::state
