#include "packet_cipher.h"

#include <glog/logging.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "rtmfp_crypt.h"

namespace rtmfplib::impl {

// Setting a fresh IV for every packet costs more than encrypting a small
// one. The context instead keeps chaining from the packet before (its IV is
// then that packet's last cipher block), and run() folds the difference
// between that block and the packet's own IV into the first block: CBC
// encrypts E(P0 ^ iv) for the first block, and decrypts D(C0) ^ iv.
struct packet_cipher::aes_state {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The context's IV when chain_known.
    std::array<std::uint8_t, 16> chain{};
    bool chain_known = false;
    ~aes_state() { EVP_CIPHER_CTX_free(context); }

    bool restart(const std::uint8_t* iv) {
        chain_known = EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, iv, -1) == 1;
        if (chain_known) std::copy(iv, iv + 16, chain.begin());
        return chain_known;
    }
    bool update(std::uint8_t* output, const std::uint8_t* input, std::uint32_t length) {
        int written = 0;
        return EVP_CipherUpdate(context, output, &written, input, static_cast<int>(length)) == 1 &&
               static_cast<std::uint32_t>(written) == length;
    }
};

namespace {

const std::uint8_t zero_iv[16] = {};

}  // namespace

packet_cipher::packet_cipher(bool encrypting) : aes_(std::make_unique<aes_state>()), encrypting_(encrypting) {}

packet_cipher::~packet_cipher() = default;

void packet_cipher::set_key(const std::uint8_t* key) {
    if (mode_ == simple_mode) {
        std::copy(key, key + 16, xor_key_.begin());
        LOG(INFO) << "Switch to simple encrtyption scheme";
        batch_schedule_.reset();
        return;
    }
    // Only encryption runs several packets at once: OpenSSL's CBC
    // decryption already works on several blocks of one packet together.
    if (encrypting_ && aes_instructions_available()) {
        if (!batch_schedule_) batch_schedule_ = std::make_unique<aes128_schedule>();
        expand_aes128_key(key, *batch_schedule_);
    }
    EVP_CipherInit_ex(aes_->context, EVP_aes_128_cbc(), nullptr, key, nullptr, encrypting_ ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(aes_->context, 0);
    aes_->chain_known = false;
}

bool packet_cipher::assign_mode_and_key(const session_keys& keys, const std::array<std::uint8_t, 32>& key,
                                        const std::array<std::uint8_t, 32>& hmac_key,
                                        const packet_protection& protection) {
    const bool simple = keys.mode == static_cast<std::uint32_t>(simple_mode);
    if (simple && !crypto_config().allow_simple_encryption) {
        LOG(WARNING) << "Refuse the simple encryption scheme: it is not allowed by the settings";
        return false;
    }
    mode_ = simple ? simple_mode : 0;
    set_key(key.data());
    hmac_key_ = hmac_key;
    protection_ = protection;
    return true;
}

void packet_cipher::packet_hmac(const std::uint8_t* encrypted, std::uint32_t length, std::uint8_t* out) const {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), hmac_key_.data(), static_cast<int>(hmac_key_.size()), encrypted, length, digest, &size);
    std::copy(digest, digest + protection_.hmac_length, out);
}

bool packet_cipher::run(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* iv, std::uint8_t* output) {
    if (mode_ == simple_mode) {
        xor_crypt(input, length, xor_key_.data(), output);
        return true;
    }
    if (length % 16 != 0) return false;
    if (length == 0) return true;
    if (!iv) iv = zero_iv;
    aes_state& aes = *aes_;
    if (!aes.chain_known && !aes.restart(iv)) return false;
    std::uint8_t fold[16];
    for (int i = 0; i < 16; ++i) fold[i] = static_cast<std::uint8_t>(aes.chain[i] ^ iv[i]);
    bool done = false;
    if (encrypting_) {
        std::uint8_t first[16];
        for (int i = 0; i < 16; ++i) first[i] = static_cast<std::uint8_t>(input[i] ^ fold[i]);
        done = aes.update(output, first, 16) && aes.update(output + 16, input + 16, length - 16);
        if (done) std::copy(output + length - 16, output + length, aes.chain.begin());
    } else {
        // The output may be the input.
        std::array<std::uint8_t, 16> last;
        std::copy(input + length - 16, input + length, last.begin());
        done = aes.update(output, input, length);
        for (int i = 0; done && i < 16; ++i) output[i] ^= fold[i];
        if (done) aes.chain = last;
    }
    // After a failure nothing is known of the context's chaining.
    if (!done) aes.chain_known = false;
    return done;
}

}  // namespace rtmfplib::impl
