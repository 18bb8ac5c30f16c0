#pragma once
// SHA-256, used to keep only a salted, iterated hash of a database password.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace adr::dao {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    Digest finish();

  private:
    void block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buf_{};
    size_t used_ = 0;
    uint64_t total_ = 0;
};

Digest sha256(std::string_view bytes);
std::string toHex(const uint8_t* p, size_t n);

}  // namespace adr::dao
