#pragma once
#include <cstddef>
#include <cstdint>

// One message to hash and, once hashed, its SHA-256.
struct DigestJob {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint8_t digest[32] = {};
};

// Hashes every job. With the processor's SHA instructions two messages go
// side by side, a block of each in turn: a round instruction waits for the
// one before it in the same message, so a second message fills those waits
// (about 1.3 times the bytes per second of one message at a time). A job
// that ends hands its lane to the next job, so pairs form across the whole
// batch. Without the instructions OpenSSL hashes one job at a time.
void sha256_jobs(DigestJob* jobs, std::size_t count);
