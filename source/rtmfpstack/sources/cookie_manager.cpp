#include "cookie_manager.h"

#include <glog/logging.h>

#include <cstring>

#include "Decryption.h"
#include "Encryption.h"
#include "rtmfp_crypt.h"
#include "session_timeouts.h"

namespace rtmfplib {
namespace {

// Cookie layout: bytes 0-15 travel in clear (the scrambled secret index and
// the random words that scramble it); bytes 16-63 are one AES-CBC run.
constexpr std::uint32_t clear_part = 16;
constexpr std::uint32_t random_at = 4;
constexpr std::uint32_t random_size = 18;
constexpr std::uint32_t endpoint_at = 22;
constexpr std::uint32_t address_at = 30;
constexpr std::uint32_t port_at = 46;
constexpr std::uint32_t family_at = 48;
constexpr std::uint32_t created_at = 54;
constexpr std::uint32_t sum_at = 62;
constexpr std::uint32_t sealed_size = cookie_size - clear_part;

std::int64_t cookie_lifetime_ms() { return stack_timeouts::values().handshake_ms; }

// The endpoint as the cookie carries it; the bytes around the address are
// never compared and stay zero.
void put_endpoint(const endpoint& ep, std::uint8_t* cookie) {
    std::memset(cookie + endpoint_at, 0, 32);
    std::memcpy(cookie + address_at, ep.address.data(), ep.address.size());
    std::memcpy(cookie + port_at, &ep.port, sizeof ep.port);
    cookie[family_at] = ep.is_ipv6;
}

// The 16-bit words of the sealed part before the sum, added modulo 65536.
std::uint16_t sealed_sum(const std::uint8_t* sealed) {
    std::uint16_t sum = 0;
    for (std::uint32_t at = 0; at + 2 <= sum_at - clear_part; at += 2) {
        std::uint16_t word;
        std::memcpy(&word, sealed + at, sizeof word);
        sum = static_cast<std::uint16_t>(sum + word);
    }
    return sum;
}

bool same_address(const std::uint8_t* sealed, const endpoint& source) {
    const std::uint8_t* held = sealed + (address_at - clear_part);
    std::uint16_t port;
    std::memcpy(&port, sealed + (port_at - clear_part), sizeof port);
    if (sealed[family_at - clear_part] != source.is_ipv6 || port != source.port) return false;
    return std::memcmp(held, source.address.data(), source.is_ipv6 ? 16 : 4) == 0;
}

}  // namespace

cookie_manager::cookie_manager(const impl::clock_source& clock) : clock_(clock), start_ns_(clock.now_ns()) {}

std::int64_t cookie_manager::now_ms() const { return (clock_.now_ns() - start_ns_) / 1000000; }

const cookie_secret& cookie_manager::current_secret() {
    const std::uint32_t next_index = secrets_.empty() ? 0 : secrets_.back().index + 1;
    const std::int64_t now = now_ms();
    while (!secrets_.empty() && secrets_.front().created_ms + cookie_lifetime_ms() < now) secrets_.pop_front();
    if (secrets_.empty()) {
        cookie_secret secret{next_index, now, {}};
        if (!random_bytes(secret.iv.data(), secret.iv.size())) LOG(WARNING) << "Cookie secret without fresh random iv";
        secrets_.push_back(secret);
    }
    return secrets_.back();
}

const cookie_secret* cookie_manager::find_secret(std::uint32_t index) const {
    if (secrets_.empty() || index < secrets_.front().index || index > secrets_.back().index) return nullptr;
    return &secrets_[index - secrets_.front().index];
}

std::vector<std::uint8_t> make_cookie(cookie_manager& manager, Encryption& cipher, const endpoint& far) {
    VLOG(4) << "Incoming Hello packet from " << endpoint_to_string(far);
    const cookie_secret& secret = manager.current_secret();
    std::vector<std::uint8_t> cookie(cookie_size, 0);
    if (!random_bytes(cookie.data() + random_at, random_size)) LOG(WARNING) << "Cookie without fresh random bytes";
    put_endpoint(far, cookie.data());
    std::memcpy(cookie.data() + created_at, &secret.created_ms, sizeof secret.created_ms);
    const std::uint16_t sum = sealed_sum(cookie.data() + clear_part);
    std::memcpy(cookie.data() + sum_at, &sum, sizeof sum);
    cipher.encrypt(cookie.data() + clear_part, sealed_size, secret.iv.data(), cookie.data() + clear_part);
    scramble_session_id(secret.index, cookie.data());
    return cookie;
}

bool check_cookie(const cookie_manager& manager, Decryption& cipher, const std::vector<std::uint8_t>& cookie,
                  const endpoint& source) {
    const auto index = unscramble_session_id(cookie.data(), static_cast<std::uint32_t>(cookie.size()));
    const cookie_secret* secret = manager.find_secret(index);
    if (!secret) return false;
    const std::int64_t now = manager.now_ms();
    if (cookie.size() != cookie_size) {
        LOG(WARNING) << "Wrong cookie size: " << cookie.size();
        return false;
    }
    std::array<std::uint8_t, sealed_size> sealed{};
    if (!cipher.decrypt(cookie.data() + clear_part, sealed_size, secret->iv.data(), sealed.data())) return false;
    std::uint16_t sum;
    std::memcpy(&sum, sealed.data() + (sum_at - clear_part), sizeof sum);
    if (sum != sealed_sum(sealed.data())) {
        LOG(WARNING) << "Cookie crc fail";
        return false;
    }
    if (!same_address(sealed.data(), source)) {
        LOG(WARNING) << "Cookie indicate another address";
        return false;
    }
    if (secret->created_ms + cookie_lifetime_ms() >= now) return true;
    LOG(INFO) << "Cookie is expired";
    return false;
}

cookie_cipher::cookie_cipher() = default;
cookie_cipher::~cookie_cipher() = default;
cookie_cipher::cookie_cipher(cookie_cipher&&) noexcept = default;

cookie_cipher make_cookie_cipher() {
    // One key for the life of the process: cookies are only good where they
    // were made.
    static const std::array<std::uint8_t, 32> process_key = [] {
        std::array<std::uint8_t, 32> key{};
        LOG_IF(FATAL, !random_bytes(key.data(), key.size())) << "Assert failed: ret >= 0 SSL not support random byte!";
        return key;
    }();
    cookie_cipher made;
    made.encryption = std::make_unique<Encryption>();
    made.decryption = std::make_unique<Decryption>();
    made.encryption->set_key(process_key.data());
    made.decryption->set_key(process_key.data());
    return made;
}

}  // namespace rtmfplib
