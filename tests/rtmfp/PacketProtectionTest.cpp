#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Decryption.h"
#include "Encryption.h"
#include "byte_reader.h"
#include "datagram_tasks.h"
#include "packet_protection.h"
#include "packet_tasks.h"
#include "rtmfp_crypt.h"
#include "sequence_window.h"

using namespace rtmfplib;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes from_hex(const std::string& hex) {
    bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// RFC 4231 test case 2: the HMAC-SHA256 that packet HMACs are cut from.
TEST(PacketProtection, PacketHmacsAreHmacSha256CutToTheirLength) {
    const bytes key = {'J', 'e', 'f', 'e'};
    const std::string message = "what do ya want for nothing?";
    EXPECT_EQ(hmac_sha256(key, bytes(message.begin(), message.end())),
              from_hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(PacketProtection, OffersAreReadAndWrittenAsTheirOptionValues) {
    const protection_offers own = own_protection_offers();
    EXPECT_EQ(hmac_option_value(own.hmac), (bytes{0x02, 0x0a}));
    EXPECT_EQ(sequence_option_value(own.sequence), (bytes{0x02}));
    // The option always names a length, 0 for an end that sends no HMAC.
    protection_offer only_asking;
    only_asking.flags = protection_offer::request;
    only_asking.hmac_length = 10;
    EXPECT_EQ(hmac_option_value(only_asking), (bytes{0x01, 0x00}));
    const bytes always{0x04, 0x20};
    const auto read = read_hmac_option(always.data(), 2);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->sends_when(false));
    EXPECT_EQ(read->hmac_length, 32u);
    const bytes too_short{0x02, 0x03};
    const bytes no_length{0x04};
    const bytes asking{0x01};
    EXPECT_FALSE(read_hmac_option(too_short.data(), 2).has_value());
    EXPECT_FALSE(read_hmac_option(no_length.data(), 1).has_value());
    EXPECT_TRUE(read_hmac_option(asking.data(), 1).has_value()) << "an end that only asks names no length";
    EXPECT_FALSE(read_sequence_option(nullptr, 0).has_value());
}

TEST(PacketProtection, AnEndThatAsksForWhatTheOtherNeverSendsGetsNoSession) {
    protection_offers silent;
    protection_offers asking;
    asking.hmac.flags = protection_offer::request;
    EXPECT_FALSE(negotiate_protection(silent, asking).has_value());
    EXPECT_FALSE(negotiate_protection(asking, silent).has_value());
    const auto met = negotiate_protection(own_protection_offers(), asking);
    ASSERT_TRUE(met.has_value());
    EXPECT_EQ(met->send.hmac_length, 10u);
    EXPECT_FALSE(met->send.sequence_numbers);
}

TEST(PacketProtection, TheSequenceWindowRefusesReplaysAndNumbersTooFarBack) {
    sequence_window window;
    EXPECT_TRUE(window.accept(5));
    EXPECT_FALSE(window.accept(5));
    EXPECT_TRUE(window.accept(3)) << "held back, not seen";
    EXPECT_FALSE(window.accept(3));
    EXPECT_TRUE(window.accept(5 + sequence_window::span));
    EXPECT_FALSE(window.accept(5)) << "out of reach now";
    EXPECT_TRUE(window.accept(6)) << "one place inside the window";
    EXPECT_TRUE(window.accept(1000000));
    EXPECT_FALSE(window.accept(1000000));
    EXPECT_TRUE(window.accept(1000000 - 1));
}

// Seals a packet of the given bytes behind its two-byte checksum place.
bool seal_body(Encryption& sender, const bytes& body, task::datagram_out& sealed) {
    task::workdata_out packet;
    std::copy(body.begin(), body.end(), packet.data.begin() + 2);
    packet.length = static_cast<std::uint32_t>(body.size() + 2);
    packet.session_id = 9;
    return sender.seal_packet(packet, sealed);
}

struct SealedPair {
    Encryption sender;
    Decryption receiver;

    explicit SealedPair(const packet_protection& protection) {
        session_keys keys;
        for (std::size_t i = 0; i < 32; ++i) {
            keys.encrypt_key[i] = keys.decrypt_key[i] = static_cast<std::uint8_t>(i * 7);
            keys.hmac_send_key[i] = keys.hmac_receive_key[i] = static_cast<std::uint8_t>(i * 11 + 3);
        }
        keys.send = keys.receive = protection;
        EXPECT_TRUE(sender.assign(keys));
        EXPECT_TRUE(receiver.assign(keys));
    }

    task::datagram_in seal(const bytes& body) {
        task::datagram_out out;
        EXPECT_TRUE(seal_body(sender, body, out));
        task::datagram_in in;
        in.buffer = out.buffer;
        in.size = out.size;
        return in;
    }

    // The packet as the stack reads it: flags two bytes in; empty when refused.
    bytes open(const task::datagram_in& datagram) {
        task::workdata_in packet;
        if (!receiver.open_packet(datagram, packet)) return {};
        return bytes(packet.data.begin() + 2, packet.data.begin() + packet.length);
    }
};

// What a far end that sends HMACs and sequence numbers puts on the wire: the
// number in front, no checksum, the HMAC of the encrypted packet behind it.
TEST(PacketProtection, HmacAndSequenceNumbersSealAndOpenAndRefuseTamperingAndReplays) {
    const bytes body = {0x0B, 0x12, 0x34, 0x01, 0x00, 0x02, 0xAA, 0xBB};
    for (const packet_protection protection :
         {packet_protection{}, packet_protection{10, false}, packet_protection{0, true}, packet_protection{32, true}}) {
        SCOPED_TRACE(testing::Message() << protection.hmac_length << " " << protection.sequence_numbers);
        SealedPair pair(protection);
        const task::datagram_in first = pair.seal(body);
        EXPECT_EQ((first.size - 4 - protection.hmac_length) % 16, 0u);
        const bytes opened = pair.open(first);
        ASSERT_GE(opened.size(), body.size());
        EXPECT_EQ(bytes(opened.begin(), opened.begin() + static_cast<std::ptrdiff_t>(body.size())), body);
        // Padding follows the body.
        for (std::size_t i = body.size(); i < opened.size(); ++i) EXPECT_EQ(opened[i], 0xFF);

        task::datagram_in tampered = pair.seal(body);
        tampered.buffer[tampered.size - 1] ^= 0x01;
        EXPECT_TRUE(pair.open(tampered).empty());
        if (protection.sequence_numbers) {
            EXPECT_TRUE(pair.open(first).empty()) << "a replay";
        }
        if (protection.hmac_length != 0) {
            task::datagram_in cut = pair.seal(body);
            cut.size -= 1;
            EXPECT_TRUE(pair.open(cut).empty());
        }
    }
}

// The cipher blocks of a sealed datagram decrypted with OpenSSL alone.
bytes decrypt_blocks(const std::array<std::uint8_t, 32>& key, const std::uint8_t* blocks, std::size_t length) {
    bytes plain(length);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const std::uint8_t iv[16] = {};
    int written = 0;
    EXPECT_EQ(EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), iv), 1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_DecryptUpdate(context, plain.data(), &written, blocks, static_cast<int>(length)), 1);
    EVP_CIPHER_CTX_free(context);
    EXPECT_EQ(static_cast<std::size_t>(written), length);
    return plain;
}

// The layout RFC 7425 §4.7.2 and §4.7.3 give the encrypted packet, checked
// with OpenSSL alone: the session sequence number first, from zero; the
// checksum after it, over what follows it, only without an HMAC; padding of
// 0xff; and the HMAC behind the cipher blocks, over them alone (not the
// scrambled session id), keyed with the HMAC-SHA256 under the shared secret
// of the sender's encrypt key (RFC 7425 §4.6.4).
TEST(PacketProtection, SealedPacketsHaveTheLayoutOfRfc7425) {
    const bytes secret(96, 0x42), far_component(40, 0x17), own_component(44, 0x29);
    session_keys keys;
    derive_session_keys(secret, far_component, own_component, keys);
    const bytes body = {0x0B, 0x12, 0x34, 0x01, 0x00, 0x02, 0xAA, 0xBB};
    for (const std::uint32_t hmac_length : {0u, 10u}) {
        SCOPED_TRACE(hmac_length);
        keys.send = packet_protection{hmac_length, true};
        Encryption sender;
        ASSERT_TRUE(sender.assign(keys));
        for (std::uint8_t sequence = 0; sequence < 2; ++sequence) {
            task::datagram_out sealed;
            ASSERT_TRUE(seal_body(sender, body, sealed));
            const std::uint8_t* blocks = sealed.buffer.data() + 4;
            const std::size_t length = sealed.size - 4 - hmac_length;
            ASSERT_EQ(length % 16, 0u);
            if (hmac_length != 0) {
                std::uint8_t digest[32];
                unsigned int size = 0;
                HMAC(EVP_sha256(), keys.hmac_send_key.data(), 32, blocks, length, digest, &size);
                EXPECT_EQ(bytes(digest, digest + hmac_length), bytes(blocks + length, blocks + length + hmac_length));
            }
            const bytes plain = decrypt_blocks(keys.encrypt_key, blocks, length);
            EXPECT_EQ(plain[0], sequence);
            std::size_t at = 1;
            if (hmac_length == 0) {
                const std::uint16_t carried = static_cast<std::uint16_t>(plain[1] << 8 | plain[2]);
                byte_reader rest(plain.data() + 3, static_cast<std::uint32_t>(plain.size() - 3));
                EXPECT_EQ(packet_checksum(rest), carried);
                at = 3;
            }
            EXPECT_EQ(bytes(plain.begin() + static_cast<std::ptrdiff_t>(at),
                            plain.begin() + static_cast<std::ptrdiff_t>(at + body.size())),
                      body);
            for (std::size_t i = at + body.size(); i < plain.size(); ++i) EXPECT_EQ(plain[i], 0xFF);
        }
    }
}

}  // namespace
