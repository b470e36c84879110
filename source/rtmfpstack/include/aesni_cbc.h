#pragma once
#include <cstddef>
#include <cstdint>

// AES-128-CBC encryption of several packets at once on the processor's AES
// instructions. CBC encryption is serial inside one packet, so one packet
// alone leaves the AES unit waiting on each block's rounds; packets are
// independent, so their chains run side by side, one block of each in turn.
namespace rtmfplib::impl {

// The eleven round keys of one AES-128 key, laid out for the AES
// instructions.
struct alignas(16) aes128_schedule {
    std::uint8_t round_keys[11][16];
};

// One packet's CBC encryption: blocks of 16 bytes from input to output (the
// same buffer is fine) under keys, chaining from iv.
struct cbc_job {
    const aes128_schedule* keys;
    const std::uint8_t* iv;
    const std::uint8_t* input;
    std::uint8_t* output;
    std::uint32_t blocks;
};

// Whether this processor has the AES instructions the functions below need.
bool aes_instructions_available();

// Expands a 16-byte key. Only when aes_instructions_available().
void expand_aes128_key(const std::uint8_t* key, aes128_schedule& schedule);

// Encrypts every job; jobs may use different keys and have unequal lengths.
// Only when aes_instructions_available().
void cbc_encrypt_jobs(const cbc_job* jobs, std::size_t count);

}  // namespace rtmfplib::impl
