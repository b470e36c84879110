#include "packet_cipher.h"

#include <glog/logging.h>
#include <openssl/evp.h>

#include <algorithm>

#include "rtmfp_crypt.h"

namespace rtmfplib::impl {

struct packet_cipher::aes_state {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~aes_state() { EVP_CIPHER_CTX_free(context); }
};

packet_cipher::packet_cipher(bool encrypting) : aes_(std::make_unique<aes_state>()), encrypting_(encrypting) {}

packet_cipher::~packet_cipher() = default;

void packet_cipher::set_key(const std::uint8_t* key) {
    if (mode_ == simple_mode) {
        std::copy(key, key + 16, xor_key_.begin());
        LOG(INFO) << "Switch to simple encrtyption scheme";
        return;
    }
    EVP_CipherInit_ex(aes_->context, EVP_aes_128_cbc(), nullptr, key, nullptr, encrypting_ ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(aes_->context, 0);
}

bool packet_cipher::assign_mode_and_key(const session_keys& keys, const std::uint8_t* key) {
    const bool simple = keys.mode == static_cast<std::uint32_t>(simple_mode);
    if (simple && !crypto_config().allow_simple_encryption) {
        LOG(WARNING) << "Refuse the simple encryption scheme: it is not allowed by the settings";
        return false;
    }
    mode_ = simple ? simple_mode : 0;
    set_key(key);
    return true;
}

bool packet_cipher::run(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* iv,
                        std::uint8_t* output) {
    if (mode_ == simple_mode) {
        xor_crypt(input, length, xor_key_.data(), output);
        return true;
    }
    if (length % 16 != 0) return false;
    // A fresh IV for every packet: no chaining carries over between packets.
    if (EVP_CipherInit_ex(aes_->context, nullptr, nullptr, nullptr, iv, -1) != 1) return false;
    int written = 0;
    if (EVP_CipherUpdate(aes_->context, output, &written, input, static_cast<int>(length)) != 1) return false;
    return static_cast<std::uint32_t>(written) == length;
}

}  // namespace rtmfplib::impl
