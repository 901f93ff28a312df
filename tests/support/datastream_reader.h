// Reads a logger message back field by field, as a listener does: the
// header (magic, schema, type, id) and then values of the kinds asked for,
// in order. Any read past the end, or bytes left over, is an error the test
// sees. Written apart from the program's writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quorvel::testing_udp {

class Reader {
 public:
  explicit Reader(std::string bytes) : b_(std::move(bytes)) {}

  std::uint64_t uint(int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      if (pos_ >= b_.size()) {
        overrun_ = true;
        return 0;
      }
      v = (v << 8) | static_cast<unsigned char>(b_[pos_++]);
    }
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
  std::uint64_t u64() { return uint(8); }
  std::uint8_t u8() { return static_cast<std::uint8_t>(uint(1)); }
  bool boolean() { return uint(1) != 0; }
  std::string text() {
    const std::uint32_t n = u32();
    if (n == 0xFFFFFFFFu) return {};
    if (pos_ + n > b_.size()) {
      overrun_ = true;
      return {};
    }
    std::string s(b_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  struct DateTime {
    std::int64_t julianDay;
    std::uint32_t ms;
    std::uint8_t timeKind;
  };
  DateTime date_time() {
    DateTime d{static_cast<std::int64_t>(u64()), 0, 0};
    d.ms = u32();
    d.timeKind = u8();
    return d;
  }
  // True when every byte was read and none was missing.
  bool at_clean_end() const { return !overrun_ && pos_ == b_.size(); }

 private:
  std::string b_;  // a copy: the messages are often temporaries
  std::size_t pos_ = 0;
  bool overrun_ = false;
};

struct Header {
  std::uint32_t magic, schema, type;
  std::string id;
};

inline Header header(Reader& r) {
  Header h{r.u32(), r.u32(), r.u32(), {}};
  h.id = r.text();
  return h;
}

}  // namespace quorvel::testing_udp
