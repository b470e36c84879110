#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "endpoint.h"
#include "rtmfp_timer.h"

namespace rtmfplib {

class Decryption;
class Encryption;

// A secret that cookies name by its index: the iv of their encrypted part and
// the time it was made, which bounds how long its cookies are accepted.
struct cookie_secret {
    std::uint32_t index = 0;
    // Milliseconds since the manager was created.
    std::int64_t created_ms = 0;
    std::array<std::uint8_t, 16> iv{};
};

// The cookie secrets of one arena. The responder keeps no state per IHello:
// the cookie it hands out carries the far address and the secret's time, so
// that only an IIKeying from the same address, soon enough, gets a session.
class cookie_manager {
public:
    explicit cookie_manager(const impl::clock_source& clock = impl::clock_source::steady());

    // The secret to make cookies with; replaces the secret once it has
    // outlived a handshake.
    const cookie_secret& current_secret();
    // Null when no live secret has that index.
    const cookie_secret* find_secret(std::uint32_t index) const;
    std::int64_t now_ms() const;

private:
    const impl::clock_source& clock_;
    std::int64_t start_ns_;
    std::deque<cookie_secret> secrets_;
};

constexpr std::uint32_t cookie_size = 64;

std::vector<std::uint8_t> make_cookie(cookie_manager& manager, Encryption& cipher, const endpoint& far);
// Whether an IIKeying from source that echoes cookie may go on.
bool check_cookie(const cookie_manager& manager, Decryption& cipher, const std::vector<std::uint8_t>& cookie,
                  const endpoint& source);

// The process-wide cookie key, one context for each direction.
struct cookie_cipher {
    std::unique_ptr<Encryption> encryption;
    std::unique_ptr<Decryption> decryption;
    cookie_cipher();
    ~cookie_cipher();
    cookie_cipher(cookie_cipher&&) noexcept;
};
cookie_cipher make_cookie_cipher();

}  // namespace rtmfplib
