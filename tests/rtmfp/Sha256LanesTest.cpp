#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "Sha256Lanes.h"

namespace {

// Sizes around the padding's edges (55, 56 and 64 bytes into a block) and
// long enough to keep both lanes busy for many blocks.
const std::size_t edge_sizes[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096, 65536, 200000};

std::vector<std::uint8_t> random_bytes(std::size_t size, std::mt19937& random) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

void expect_openssl_digests(const std::vector<std::vector<std::uint8_t>>& messages) {
    std::vector<DigestJob> jobs(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        jobs[i].data = messages[i].empty() ? nullptr : messages[i].data();
        jobs[i].size = messages[i].size();
    }
    sha256_jobs(jobs.data(), jobs.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        std::uint8_t want[SHA256_DIGEST_LENGTH];
        SHA256(messages[i].data(), messages[i].size(), want);
        EXPECT_EQ(std::memcmp(jobs[i].digest, want, sizeof want), 0)
            << "job " << i << " of " << messages.size() << ", " << messages[i].size() << " bytes";
    }
}

TEST(Sha256Lanes, EverySizeAloneAndInEveryPairGivesOpenSslsDigest) {
    std::mt19937 random(7);
    for (std::size_t a : edge_sizes) {
        expect_openssl_digests({random_bytes(a, random)});
        for (std::size_t b : edge_sizes) expect_openssl_digests({random_bytes(a, random), random_bytes(b, random)});
    }
}

// Lanes end at different blocks and take the next job mid-way through the
// other's: a batch of mixed sizes, empty and short jobs among them.
TEST(Sha256Lanes, ABatchOfMixedSizesGivesOpenSslsDigestForEach) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::uint8_t>> messages;
        const std::size_t count = 1 + random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t size =
                random() % 4 == 0 ? edge_sizes[random() % std::size(edge_sizes)] : random() % 200001;
            messages.push_back(random_bytes(size, random));
        }
        expect_openssl_digests(messages);
    }
    expect_openssl_digests({});
}

}  // namespace
