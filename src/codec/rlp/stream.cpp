/*
 * Pulls items from memory or an input stream with a lookahead of one: a header is read once, kept,
 * and dropped by the read that consumes the item. Two budgets bound the reads, the unread bytes of
 * the innermost list and those of the whole input. Entering a list charges its content to the
 * parent at once, so leaving it needs no further accounting. Callers enter a list, read its items
 * until none are left, then leave it.
 */
#include "codec/rlp/stream.h"

#include <istream>

namespace cv::rlp {

Stream::Stream(std::istream& input, uint64_t input_limit) : source_(&input) {
  if (input_limit > 0) {
    remaining_ = input_limit;
  }
}

Result<Stream::Header> Stream::Kind() {
  if (!pending_) {
    // This result is not kept as pending, so it is given again until the list is left.
    if (!lists_.empty() && lists_.back() == 0) {
      return EOL;
    }
    pending_ = ReadHeader();
  }
  return *pending_;
}

Result<uint64_t> Stream::List() {
  const Header header = CV_TRY(Kind());
  if (header.Kind != rlp::Kind::List) {
    return ErrExpectedList;
  }
  if (lists_.size() == kMaxDepth) {
    return ErrTooDeep;
  }

  if (!lists_.empty()) {
    // This cannot wrap, because reading the header refused a size above what the parent has left.
    lists_.back() -= header.Size;
  }
  lists_.push_back(header.Size);
  pending_.reset();
  return header.Size;
}

Status Stream::ListEnd() {
  if (lists_.empty()) {
    return ErrNotInList;
  }
  if (lists_.back() > 0) {
    return ErrNotAtEOL;
  }
  lists_.pop_back();
  pending_.reset();
  return {};
}

Result<Bytes> Stream::Bytes() {
  const Header header = CV_TRY(StringHeader());
  cv::Bytes bytes;
  // Sizes of zero and one go through the exact read, which refuses a lone byte below 0x80 behind a
  // header. Longer strings need no such check and grow by chunks.
  if (header.Size > 1) {
    CV_TRY(AppendContent(bytes, header.Size));
  } else {
    bytes.resize(header.Kind == rlp::Kind::Byte ? 1 : header.Size);
    CV_TRY(ReadBytes(bytes));
  }
  return bytes;
}

Status Stream::ReadBytes(ByteSpan out) {
  const Header header = CV_TRY(StringHeader());
  const uint64_t size = header.Kind == rlp::Kind::Byte ? 1 : header.Size;
  // A mismatch leaves the header pending, so the caller may still read the item another way.
  if (size != out.size()) {
    return Errorf("input value has wrong size {}, want {}", size, out.size());
  }

  pending_.reset();
  if (header.Kind == rlp::Kind::Byte) {
    // Reading the header already consumed this byte, so the input has nothing more to give for it.
    out[0] = first_byte_;
    return {};
  }
  CV_TRY(Read(out));
  return IsSingleByte(out) ? ErrCanonSize : Status();
}

Result<Bytes> Stream::Raw() {
  const Header header = CV_TRY(Kind());
  if (header.Kind == rlp::Kind::Byte) {
    return this->Bytes();
  }
  // The header's bytes are gone, but only its shortest form is accepted, so building it anew gives
  // the same bytes.
  cv::Bytes item(HeadSize(header.Size));
  PutHead(item.data(), header.Kind == rlp::Kind::List ? kListTag : kStringTag, header.Size);
  CV_TRY(AppendContent(item, header.Size));
  return item;
}

Result<BigInt> Stream::BigInt() {
  const cv::Bytes bytes = CV_TRY(Bytes());
  if (!bytes.empty() && bytes[0] == 0) {
    return ErrCanonInt;
  }
  return cv::BigInt::FromBytes(bytes);
}

Result<bool> Stream::Bool() {
  const uint8_t value = CV_TRY(Uint<uint8_t>());
  if (value > 1) {
    return Errorf("rlp: invalid boolean value: {}", value);
  }
  return value == 1;
}

Result<Stream::Header> Stream::ReadHeader() {
  if (const Status status = Read({&first_byte_, 1}); !status) {
    const bool exhausted = status.Is(ErrUnexpectedEOF) || status.Is(ErrValueTooLarge);
    // Running dry before an item is a plain end only outside lists; inside one, the list promised
    // more.
    return lists_.empty() && exhausted ? ErrEOF : status.error();
  }

  const Tag tag = ParseTag(first_byte_);
  Header header{tag.Kind, tag.ShortSize};
  if (tag.SizeBytes > 0) {
    uint8_t buffer[sizeof(uint64_t)];
    const ByteSpan size_bytes(buffer, tag.SizeBytes);
    CV_TRY(Read(size_bytes));
    header.Size = CV_TRY(ParseLongSize(size_bytes));
  }

  if (!lists_.empty() && header.Size > lists_.back()) {
    return ErrElemTooLarge;
  }
  if (remaining_ && header.Size > *remaining_) {
    return ErrValueTooLarge;
  }
  return header;
}

Result<Stream::Header> Stream::StringHeader() {
  const Header header = CV_TRY(Kind());
  if (header.Kind == rlp::Kind::List) {
    return ErrExpectedString;
  }
  return header;
}

Result<U256> Stream::ReadInteger(size_t max_size, const FixedError& too_large) {
  const Header header = CV_TRY(StringHeader());
  if (header.Size > max_size) {
    return too_large;
  }
  if (header.Kind == rlp::Kind::Byte && first_byte_ == 0) {
    return ErrCanonInt;
  }

  uint8_t word[32] = {};
  // Digits sit at the end of a zeroed word: 82 01 00 fills the last two bytes and gives 256, while
  // 80 fills none and gives zero.
  const ByteSpan digits = ByteSpan(word).last(header.Kind == rlp::Kind::Byte ? 1 : header.Size);
  CV_TRY(ReadBytes(digits));
  if (!digits.empty() && digits[0] == 0) {
    return ErrCanonInt;
  }
  return U256::Load(word);
}

Status Stream::AppendContent(cv::Bytes& out, uint64_t size) {
  // Growing by chunks means that a false size costs no more memory than the input really has.
  constexpr uint64_t kChunkSize = 256 * 1024;

  pending_.reset();
  while (size > 0) {
    const size_t chunk = std::min(size, kChunkSize);
    out.resize(out.size() + chunk);
    CV_TRY(Read(ByteSpan(out).last(chunk)));
    size -= chunk;
  }
  return {};
}

Status Stream::Read(ByteSpan out) {
  if (!lists_.empty()) {
    if (out.size() > lists_.back()) {
      return ErrElemTooLarge;
    }
    lists_.back() -= out.size();
  }
  if (remaining_) {
    if (out.size() > *remaining_) {
      return ErrValueTooLarge;
    }
    *remaining_ -= out.size();
  }

  if (source_ == nullptr) {
    std::ranges::copy(memory_.first(out.size()), out.begin());
    memory_ = memory_.subspan(out.size());
  } else if (!source_->read(reinterpret_cast<char*>(out.data()), std::ssize(out))) {
    return source_->eof() ? ErrUnexpectedEOF : Errorf("rlp: failed to read the input stream");
  }
  return {};
}

}  // namespace cv::rlp
