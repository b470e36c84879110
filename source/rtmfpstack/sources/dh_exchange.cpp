#include "dh_exchange.h"

#include <glog/logging.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <iomanip>
#include <sstream>

namespace rtmfplib {

namespace {

constexpr std::uint32_t prime_bytes = 128;
constexpr std::uint32_t generator = 2;

struct bn_deleter {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using bignum = std::unique_ptr<BIGNUM, bn_deleter>;

struct pkey_ctx_deleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using pkey_ctx = std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_deleter>;

struct pkey_deleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using pkey = std::unique_ptr<EVP_PKEY, pkey_deleter>;

struct build_deleter {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct params_deleter {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

bignum to_bignum(const std::uint8_t* bytes, std::uint32_t n) {
    return bignum(BN_bin2bn(bytes, static_cast<int>(n), nullptr));
}

// A key (domain parameters alone, or with a public and a private value) in
// group 2.
pkey make_key(int selection, const BIGNUM* public_value, const BIGNUM* private_value) {
    const auto& prime = dh_group2_prime();
    bignum p = to_bignum(prime.data(), static_cast<std::uint32_t>(prime.size()));
    bignum g(BN_new());
    BN_set_word(g.get(), generator);
    std::unique_ptr<OSSL_PARAM_BLD, build_deleter> build(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_P, p.get());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_G, g.get());
    if (public_value) OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_value);
    if (private_value) OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, private_value);
    std::unique_ptr<OSSL_PARAM, params_deleter> params(OSSL_PARAM_BLD_to_param(build.get()));
    pkey_ctx context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || !params || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return pkey(key);
}

std::string hex_list(const std::vector<std::uint8_t>& bytes) {
    std::ostringstream out;
    out << std::hex;
    for (std::size_t i = 0; i < bytes.size(); ++i) out << (i ? ", 0x" : "0x") << int{bytes[i]};
    return out.str();
}

}  // namespace

const std::vector<std::uint8_t>& dh_group2_prime() {
    static const std::vector<std::uint8_t> prime = [] {
        bignum p(BN_get_rfc2409_prime_1024(nullptr));
        std::vector<std::uint8_t> bytes(prime_bytes);
        BN_bn2binpad(p.get(), bytes.data(), prime_bytes);
        return bytes;
    }();
    return prime;
}

struct dh_exchange::key_pair {
    pkey key;
};

dh_exchange::dh_exchange() = default;
dh_exchange::~dh_exchange() = default;

bool dh_exchange::init(const std::vector<std::uint8_t>& prime, std::int32_t group) {
    group_ = group;
    if (group != 2) {
        LOG(ERROR) << "DH implement still not support other version except 2, cur : " << group;
        return false;
    }
    return generate(prime);
}

bool dh_exchange::generate(const std::vector<std::uint8_t>& prime, const dh_exchange* source) {
    if (source) {
        group_ = source->group_;
        pair_ = source->pair_;
        public_key_ = source->public_key_;
        return pair_ != nullptr;
    }
    if (prime != dh_group2_prime()) return false;
    pkey domain = make_key(EVP_PKEY_KEY_PARAMETERS, nullptr, nullptr);
    pkey_ctx context(domain ? EVP_PKEY_CTX_new_from_pkey(nullptr, domain.get(), nullptr) : nullptr);
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1) {
        LOG(ERROR) << "Generation DH key failed!";
        return false;
    }
    return adopt(std::make_unique<key_pair>(key_pair{pkey(key)}));
}

bool dh_exchange::generate_from_private(const std::vector<std::uint8_t>& private_value) {
    bignum x = to_bignum(private_value.data(), static_cast<std::uint32_t>(private_value.size()));
    const auto& prime = dh_group2_prime();
    bignum p = to_bignum(prime.data(), prime_bytes);
    bignum g(BN_new());
    BN_set_word(g.get(), generator);
    bignum y(BN_new());
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bn_context(BN_CTX_new(), &BN_CTX_free);
    if (!x || BN_is_zero(x.get()) || BN_mod_exp(y.get(), g.get(), x.get(), p.get(), bn_context.get()) != 1)
        return false;
    pkey key = make_key(EVP_PKEY_KEYPAIR, y.get(), x.get());
    if (!key) return false;
    return adopt(std::make_unique<key_pair>(key_pair{std::move(key)}));
}

bool dh_exchange::adopt(std::unique_ptr<key_pair> pair) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(pair->key.get(), OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1) return false;
    bignum public_value(raw);
    const int length = BN_num_bytes(public_value.get());
    if (BN_num_bits(public_value.get()) < 1017)
        LOG(WARNING) << "Generation DH key with less than 1024 bits: " << length;
    public_key_.assign(std::max<std::uint32_t>(prime_bytes, static_cast<std::uint32_t>(length)), 0);
    BN_bn2binpad(public_value.get(), public_key_.data(), static_cast<int>(public_key_.size()));
    pair_ = std::move(pair);
    VLOG(1) << "Assign a DH, generate pubkey as [" << hex_list(public_key_) << "]";
    return true;
}

bool dh_exchange::compute_secret(const std::uint8_t* far_public, std::uint32_t length) {
    secret_.clear();
    if (!pair_) return false;
    bignum far_value = to_bignum(far_public, length);
    pkey far_key = far_value ? make_key(EVP_PKEY_PUBLIC_KEY, far_value.get(), nullptr) : nullptr;
    pkey_ctx context(EVP_PKEY_CTX_new_from_pkey(nullptr, pair_->key.get(), nullptr));
    std::size_t size = 0;
    bool derived = far_key && context && EVP_PKEY_derive_init(context.get()) == 1 &&
                   EVP_PKEY_CTX_set_dh_pad(context.get(), 0) == 1 &&
                   EVP_PKEY_derive_set_peer(context.get(), far_key.get()) == 1 &&
                   EVP_PKEY_derive(context.get(), nullptr, &size) == 1;
    if (derived) {
        secret_.resize(size);
        derived = EVP_PKEY_derive(context.get(), secret_.data(), &size) == 1 && size > 0;
    }
    if (!derived) {
        secret_.clear();
        LOG(ERROR) << "Diffie Hellman exchange failed : dh compute key error";
        return false;
    }
    secret_.resize(size);
    // Leading zero bytes are not part of the minimal form, whatever the
    // library's padding.
    std::size_t leading = 0;
    while (leading + 1 < secret_.size() && secret_[leading] == 0) ++leading;
    secret_.erase(secret_.begin(), secret_.begin() + static_cast<std::ptrdiff_t>(leading));
    if (secret_.size() < prime_bytes) LOG(WARNING) << " DH get smaller size than expect: " << secret_.size();
    // The secret itself is never logged.
    return true;
}

}  // namespace rtmfplib
