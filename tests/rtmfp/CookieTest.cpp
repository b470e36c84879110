/*
 * Makes address-bound cookies and presents them again with one thing changed: the bytes, the
 * source, the time, the key or the secrets. A cookie is made first, since making it is what gives
 * the manager a secret to check against; the clock is moved by hand, so expiry needs no waiting.
 * Refusals are told apart by the log text they leave, or by its absence.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Decryption.h"
#include "Encryption.h"
#include "cookie_manager.h"
#include "rtmfp_crypt.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;

namespace {

using rtmfptest::loopback;

// An arena's cookie secrets on a clock the test moves, and the process key.
struct CookieRig {
    // Declared before manager, which is built from it: members are initialised in declaration
    // order.
    rtmfptest::ManualClock clock;
    cookie_manager manager{clock};
    cookie_cipher cipher = make_cookie_cipher();
    endpoint peer = loopback(40000);

    std::vector<std::uint8_t> make() { return make_cookie(manager, *cipher.encryption, peer); }
    bool check(const std::vector<std::uint8_t>& cookie, const endpoint& source) {
        return check_cookie(manager, *cipher.decryption, cookie, source);
    }
};

struct CookieFixture : ::testing::Test, CookieRig {};

TEST_F(CookieFixture, ACookieNamesItsSecretAndIsAcceptedFromItsAddressUntilTheSecretIsOld) {
    const auto first = make();
    const auto second = make();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_NE(first, second) << "each cookie has its own random bytes";
    // The first words of a cookie unscramble to the index of its secret; two cookies made close
    // together share index 0.
    EXPECT_EQ(unscramble_session_id(first.data(), 64), 0u);
    EXPECT_EQ(unscramble_session_id(second.data(), 64), 0u);
    EXPECT_TRUE(check(first, peer));
    clock.advance_ms(95000);
    EXPECT_TRUE(check(second, peer)) << "a cookie is good for the whole handshake time";

    // 95000 + 1000 ms puts the first secret at 96 s, where making a cookie starts secret 1.
    clock.advance_ms(1000);
    const auto later = make();
    EXPECT_EQ(unscramble_session_id(later.data(), 64), 1u) << "an old secret gives way to the next index";
    EXPECT_TRUE(check(later, peer));
}

TEST_F(CookieFixture, TamperedOrLateCookiesAreRefusedWithTheirReason) {
    struct tamper {
        const char* name;
        std::function<void(CookieRig&, std::vector<std::uint8_t>&, endpoint&)> change;
        const char* log;  // null: refused without a log
    };
    // Index scrambled: the index is the XOR of the first three words, so flipping 0x10 in byte 4
    // turns 0 into 0x10000000, which names no secret.
    const std::vector<tamper> cases = {
        {"echoed from another port", [](auto&, auto&, endpoint& src) { src.port = 40001; },
         "Cookie indicate another address"},
        {"echoed from another address", [](auto&, auto&, endpoint& src) { src.set_ipv4(0x7F000002); },
         "Cookie indicate another address"},
        {"echoed over IPv6", [](auto&, auto&, endpoint& src) { src.is_ipv6 = 1; }, "Cookie indicate another address"},
        {"63 bytes", [](auto&, auto& c, auto&) { c.pop_back(); }, "Wrong cookie size: 63"},
        {"sealed byte changed", [](auto&, auto& c, auto&) { c[40] ^= 0x01; }, "Cookie crc fail"},
        {"echoed after 96 s", [](CookieRig& f, auto&, auto&) { f.clock.advance_ms(96000); }, "Cookie is expired"},
        {"secret replaced meanwhile",
         [](CookieRig& f, auto&, auto&) {
             // Making a cookie after 96 s replaces the secret, so the old one can't even be looked
             // up; in the row above it is still there and is reported as expired.
             f.clock.advance_ms(96000);
             f.make();
         },
         nullptr},
        {"index scrambled", [](auto&, auto& c, auto&) { c[4] ^= 0x10; }, nullptr},
        {"empty", [](auto&, auto& c, auto&) { c.clear(); }, "Wrong cookie size: 0"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // A new rig per case keeps moved clocks and replaced secrets out of the next one.
        CookieRig f;
        rtmfptest::LogRecorder log;
        auto cookie = f.make();
        endpoint source = f.peer;
        t.change(f, cookie, source);
        EXPECT_FALSE(f.check(cookie, source));
        if (t.log) {
            EXPECT_EQ(log.containing(t.log).size(), 1u);
        } else {
            EXPECT_TRUE(log.containing("Cookie").empty());
            EXPECT_TRUE(log.containing("cookie").empty());
        }
    }
}

TEST_F(CookieFixture, CookiesOfAnotherProcessKeyOrAnotherArenaAreRefused) {
    const auto cookie = make();
    cookie_manager other_arena{clock};
    EXPECT_FALSE(check_cookie(other_arena, *cipher.decryption, cookie, peer)) << "no secret yet";
    Decryption stranger;
    const std::array<std::uint8_t, 16> key{1, 2, 3};
    stranger.set_key(key.data());
    // Created after the first refusal, so it counts messages of the second alone.
    rtmfptest::LogRecorder log;
    EXPECT_FALSE(check_cookie(manager, stranger, cookie, peer));
    EXPECT_EQ(log.containing("Cookie crc fail").size(), 1u);
}

TEST_F(CookieFixture, IPv6CookiesCompareAllSixteenBytes) {
    endpoint v6;
    v6.is_ipv6 = 1;
    v6.address[15] = 1;
    v6.port = 1935;
    const auto cookie = make_cookie(manager, *cipher.encryption, v6);
    EXPECT_TRUE(check(cookie, v6));
    endpoint other = v6;
    // Differs past the first four bytes, so comparing an IPv4 address's length would wrongly
    // accept it.
    other.address[8] = 0xAA;
    EXPECT_FALSE(check(cookie, other));
}

}  // namespace
