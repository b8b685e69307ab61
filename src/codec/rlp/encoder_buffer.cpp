/*
 * Items go straight into the content, while a list leaves only a head with its offset, and writing
 * out weaves the two together in opening order. Inner lists must close first, since closing adds
 * the header's size to the total.
 */
#include "codec/rlp/encoder_buffer.h"

#include <ostream>

namespace cv::rlp {

void EncoderBuffer::WriteUint256(const U256& value) {
  WriteBytes(ByteView(value.Bytes32()).last(value.ByteLen()));
}

size_t EncoderBuffer::List() {
  heads_.push_back({.Offset = content_.size(), .Size = Size()});
  return heads_.size() - 1;
}

void EncoderBuffer::ListEnd(size_t list) {
  ListHead& head = heads_[list];
  // The difference includes inner headers closed so far: for a 5 within two lists, the inner size
  // is 1 and the outer 2, giving C2 C1 05.
  head.Size = Size() - head.Size;
  heads_size_ += HeadSize(head.Size);
}

Bytes EncoderBuffer::ToBytes() const {
  Bytes encoded;
  AppendToBytes(encoded);
  return encoded;
}

void EncoderBuffer::AppendToBytes(Bytes& out) const {
  out.resize(out.size() + Size());
  uint8_t* next = out.data() + out.size() - Size();

  const uint8_t* copied = content_.data();
  for (const ListHead& head : heads_) {
    const uint8_t* list_begin = content_.data() + head.Offset;
    next = PutHead(std::copy(copied, list_begin, next), kListTag, head.Size);
    copied = list_begin;
  }
  std::copy(copied, content_.data() + content_.size(), next);
}

Status EncoderBuffer::Flush(std::ostream& out) {
  out << AsText(ToBytes());
  Reset();
  return out ? Status() : Errorf("rlp: failed to write to the output stream");
}

void EncoderBuffer::Reset() {
  content_.clear();
  heads_.clear();
  heads_size_ = 0;
}

}  // namespace cv::rlp
