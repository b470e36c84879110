#include "Classes/Helpers/Extensions/Util.h"

#include <openssl/evp.h>

#include "platform/foundation/Hex.h"

namespace {

std::string hexDigest(const std::string& bytes, const EVP_MD* method) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, method, nullptr) != 1) return {};
    return foundation::Hex::encode(digest, length);
}

}  // namespace

std::string Util::md5Hash(const std::string& bytes) { return hexDigest(bytes, EVP_md5()); }

std::string Util::sha1(const std::string& bytes) { return hexDigest(bytes, EVP_sha1()); }
