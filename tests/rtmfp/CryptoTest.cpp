/*
 * Checks the packet cryptography from the checksum up to key agreement, mostly against independent
 * references: a plain word-by-word sum, OpenSSL's library calls and the openssl command line. For
 * the command line, helpers write inputs into a temporary directory, run the tool there and take
 * its standard output back as bytes, so that tool must be on the shell's path. Results are mostly
 * compared as hex text, which keeps failures readable. Some tests change process-wide settings
 * (log verbosity, the simple scheme's switch, the random source) and put them back, because later
 * tests run in the same process.
 */
#include <gtest/gtest.h>

#include <glog/logging.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Decryption.h"
#include "Encryption.h"
#include "aesni_cbc.h"
#include "datagram_tasks.h"
#include "dh_exchange.h"
#include "packet_tasks.h"
#include "rtmfp_crypt.h"
#include "seal_batch.h"
#include "tests/rtmfp/RtmfpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using rtmfplib::byte_reader;

// Two lowercase digits per byte, high half first, so 0x0A gives "0a". The same text serves as key
// arguments for the openssl command line.
std::string hex(const std::uint8_t* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}
std::string hex(const bytes& b) { return hex(b.data(), b.size()); }

bytes as_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Keeps the last byte even when it is zero, so 00 00 05 becomes 05 and 00 00 stays 00. An empty
// input stays empty.
bytes strip_leading_zeros(bytes b) {
    while (b.size() > 1 && b.front() == 0) b.erase(b.begin());
    return b;
}

// Runs the openssl command line in dir and returns what it printed.
bytes openssl(const testsupport::TempDir& dir, const std::string& arguments) {
    std::string output;
    // A shell runs this, so arguments may hold redirections. Whatever the tool prints to standard
    // output becomes the result, which is why callers send unwanted listings to /dev/null.
    const int status = testsupport::runCommand("cd " + dir.path().string() + " && openssl " + arguments, &output);
    // A failed command marks the test as failed but doesn't stop it; the caller still gets
    // whatever was printed.
    EXPECT_EQ(status, 0) << arguments;
    return as_bytes(output);
}

void write(const testsupport::TempDir& dir, const std::string& name, const bytes& b) {
    testsupport::writeFile(dir / name, std::string(b.begin(), b.end()));
}

// Written out here rather than taken from dh_group2_prime(), so the command line's side of the
// agreement doesn't depend on the library's constant.
const std::string group2_prime_hex =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B"
    "302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1F"
    "E649286651ECE65381FFFFFFFFFFFFFFFF";

// The algorithm part shared by the public and private key files: the Diffie-Hellman identifier
// with prime p and generator 2. The parameters alone are cut from it at "[dhparam]" in the shared
// secret test.
const std::string group2_section = "[alg]\noid=OID:dhKeyAgreement\nparams=SEQUENCE:dhparam\n[dhparam]\np=INTEGER:0x" +
                                   group2_prime_hex + "\ng=INTEGER:2\n";

// A DER public key of group 2 that the openssl command line reads.
void write_public_key_der(const testsupport::TempDir& dir, const std::string& name, const bytes& public_value) {
    // Describes the usual public key structure: the algorithm, then the public value as an INTEGER
    // wrapped in a BIT STRING. asn1parse turns this text into DER.
    testsupport::writeFile(dir / (name + ".cnf"),
                           "asn1=SEQUENCE:spki\n[spki]\nalg=SEQUENCE:alg\nkey=BITWRAP,INTEGER:0x" +
                               hex(strip_leading_zeros(public_value)) + "\n" + group2_section);
    openssl(dir, "asn1parse -genconf " + name + ".cnf -out " + name + " >/dev/null");
}

// A DER private key of group 2 with the given private value.
void write_private_key_der(const testsupport::TempDir& dir, const std::string& name, const std::string& value_hex) {
    // The PKCS#8 structure: version 0, the algorithm, then the private value as an INTEGER wrapped
    // in an OCTET STRING.
    testsupport::writeFile(dir / (name + ".cnf"),
                           "asn1=SEQUENCE:pk8\n[pk8]\nversion=INTEGER:0\nalg=SEQUENCE:alg\nkey=OCTWRAP,INTEGER:0x" +
                               value_hex + "\n" + group2_section);
    openssl(dir, "asn1parse -genconf " + name + ".cnf -out " + name + " >/dev/null");
}

// The value of the DER INTEGER that ends a public key (the key's BIT STRING
// holds it last), as 128 big-endian bytes. A value under 2^1016 (one key in
// 256 or so) is shorter than 128 bytes and its length takes the short form.
bytes integer_at_end(const bytes& der) {
    // Looks for an INTEGER tag whose length reaches exactly to the end of the key. The INTEGERs
    // for p and g stop short of it, so they don't match. The bound keeps der[at + 2] readable.
    for (std::size_t at = 0; at + 3 <= der.size(); ++at) {
        if (der[at] != 0x02) continue;
        // 0x81 says that one length byte follows. A 1024-bit value with its top bit set starts 02
        // 81 81 00: 129 bytes, counting the zero that keeps it positive.
        const bool long_form = der[at + 1] == 0x81 && at + 3 + der[at + 2] == der.size();
        // Below 0x80 the byte is the length itself, so a 127-byte value starts 02 7f.
        const bool short_form = der[at + 1] < 0x80 && at + 2 + der[at + 1] == der.size();
        if (!long_form && !short_form) continue;
        const std::size_t start = at + (long_form ? 3 : 2);
        bytes value = strip_leading_zeros(bytes(der.begin() + static_cast<std::ptrdiff_t>(start), der.end()));
        // Drops to the bare number above, then pads back: 129 encoded bytes become 128, and a
        // 127-byte value gets one zero in front. The value must not exceed 128 bytes, or the
        // unsigned subtraction would wrap.
        value.insert(value.begin(), 128 - value.size(), 0x00);
        return value;
    }
    ADD_FAILURE() << "no public value in the key";
    // Zeros of the expected length let a caller go on reading 128 bytes after the failure.
    return bytes(128);
}

TEST(Crypto, ChecksumsAreTheOnesComplementSumWithTheOddByteAsItIs) {
    // The words add up to 0x2DDF0; folding the carry gives 0xDDF0 + 2 = 0xDDF2, whose complement
    // is 0x220D.
    const bytes even = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The last byte is added as 0x0003, not as 0x0300: 0x0102 + 3 = 0x0105, complement 0xFEFA.
    const bytes odd = {0x01, 0x02, 0x03};
    EXPECT_EQ(rtmfplib::packet_checksum(byte_reader(even.data(), 8)), 0x220D);
    EXPECT_EQ(rtmfplib::packet_checksum(byte_reader(odd.data(), 3)), 0xFEFA);
}

// The sum taken many bytes at a time agrees with a word-by-word sum at every
// length and alignment, with the carries of all-ones data and of mixed data.
TEST(Crypto, ChecksumsOfAnyLengthAndAlignmentAgreeWithAWordByWordSum) {
    // The reference: big-endian words summed in 64 bits, so no carry is lost, then folded until 16
    // bits hold the sum. Length 0 gives 0xFFFF.
    const auto word_by_word = [](const std::uint8_t* p, std::size_t n) {
        std::uint64_t sum = 0;
        for (; n >= 2; p += 2, n -= 2) sum += p[0] << 8 | p[1];
        if (n == 1) sum += p[0];
        while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<std::uint16_t>(~sum);
    };
    bytes mixed(1400);
    std::uint32_t state = 7;
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The high byte
    // of the state is used because the low bits of such a generator repeat quickly.
    for (auto& b : mixed) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    for (const bytes& data : {bytes(1400, 0xFF), bytes(1400, 0x00), mixed}) {
        for (std::uint32_t at : {0u, 1u, 3u}) {
            // Lengths go one by one up to 40, to meet the different tails a wide sum can leave,
            // then in steps of 97: 40, 137 and so on up to 1204.
            for (std::uint32_t n = 0; n + at <= 1300; n += (n < 40 ? 1 : 97)) {
                const std::uint16_t expected = word_by_word(data.data() + at, n);
                EXPECT_EQ(rtmfplib::packet_checksum(byte_reader(data.data() + at, n)), expected)
                    << "length " << n << " at " << at;
                // The copying sum, to a place of another alignment.
                bytes copy(n + 5, 0xA5);
                // The destination starts 3 bytes in, leaving three guard bytes before the copy and
                // two after it.
                EXPECT_EQ(rtmfplib::packet_checksum_copy(data.data() + at, n, copy.data() + 3), expected)
                    << "copying, length " << n << " at " << at;
                EXPECT_TRUE(std::equal(copy.begin() + 3, copy.begin() + 3 + n, data.begin() + at)) << "length " << n;
                // Guards still at 0xA5 show that the copy wrote nothing outside its n bytes, which
                // a wide store at the tail could do.
                EXPECT_EQ(hex(copy.data(), 3) + hex(copy.data() + 3 + n, 2), "a5a5a5a5a5") << "length " << n;
            }
        }
    }
}

TEST(Crypto, SessionIdsScrambleWithTheNextTwoWords) {
    std::uint8_t datagram[12] = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03, 0x04};
    // The id is XORed with the two words after it, so those must hold their final content first: 0
    // ^ 0x11223344 ^ 0x01020304 = 0x10203040.
    rtmfplib::scramble_session_id(0, datagram);
    EXPECT_EQ(hex(datagram, 4), "10203040");
    rtmfplib::scramble_session_id(0x0BADF00D, datagram);
    EXPECT_EQ(rtmfplib::unscramble_session_id(datagram, 12), 0x0BADF00Du);
    // A short datagram reads as if zero-filled.
    const std::uint8_t six[6] = {0x00, 0x00, 0x00, 0x05, 0x00, 0x01};
    // The words read as 0x00000005, 0x00010000 and 0, which XOR to 0x00010005.
    EXPECT_EQ(rtmfplib::unscramble_session_id(six, 6), 0x00010005u);
}

// The sealed packet is what the openssl command line decrypts with the
// default key: the plain packet with its checksum and 0xFF padding.
TEST(Crypto, SealedPacketsDecryptWithTheOpensslCommandLine) {
    rtmfplib::task::workdata_out packet;
    // The first two bytes are left zero as the place of the checksum, which sealing fills in.
    const bytes plain = {0x00, 0x00, 0x0B, 0x12, 0x34, 0x01, 0x00, 0x03, 0xAA,
                         0xBB, 0xCC, 0x4C, 0x00, 0x00, 0x99, 0x98, 0x97, 0x96};
    std::copy(plain.begin(), plain.end(), packet.data.begin());
    packet.length = static_cast<std::uint32_t>(plain.size());
    packet.session_id = 7;
    packet.peer.set_ipv4(0x7F000001);
    rtmfplib::task::datagram_out datagram;
    auto encryption = rtmfplib::Encryption::create_default();
    ASSERT_TRUE(encryption->seal_packet(packet, datagram));
    // Sealing changes the packet as well: 18 bytes are padded to the next multiple of 16, and the
    // checksum goes to the front. That is why packet.data can serve as the expected plain text
    // below.
    EXPECT_EQ(packet.length, 32u);
    // The 4-byte scrambled session id plus 32 encrypted bytes.
    EXPECT_EQ(datagram.size, 36u);
    EXPECT_EQ(datagram.peer, packet.peer);
    EXPECT_EQ(rtmfplib::unscramble_session_id(datagram.buffer.data(), datagram.size), 7u);

    testsupport::TempDir dir;
    // Skips the session id, which is not encrypted.
    write(dir, "sealed", bytes(datagram.buffer.begin() + 4, datagram.buffer.begin() + 36));
    // The padding is 0xFF bytes rather than the kind openssl removes, so -nopad makes it return
    // the blocks unchanged. The IV is zero, as the sealer uses for a packet.
    const bytes decrypted =
        openssl(dir, "enc -d -aes-128-cbc -nopad -K " + hex(rtmfplib::default_session_key.data(), 16) +
                         " -iv 00000000000000000000000000000000 -in sealed");
    bytes expected(packet.data.begin(), packet.data.begin() + 32);
    EXPECT_EQ(hex(decrypted), hex(expected));
    // 32 - 18 = 14 padding bytes, hence 28 hex digits.
    EXPECT_EQ(hex(bytes(expected.begin() + 18, expected.end())), std::string(28, 'f'));
    // The checksum covers the 30 bytes after itself, padding included, so it has to be computed
    // once the padding is in place.
    EXPECT_EQ(rtmfplib::packet_checksum(byte_reader(expected.data() + 2, 30)),
              std::uint16_t(expected[0] << 8 | expected[1]));

    rtmfplib::task::datagram_in received;
    received.buffer = datagram.buffer;
    received.size = datagram.size;
    rtmfplib::task::workdata_in opened;
    // Opening leaves the checksum at the front of the data, so the full 32 bytes can be compared.
    ASSERT_TRUE(rtmfplib::Decryption::create_default()->open_packet(received, opened));
    EXPECT_EQ(hex(opened.data.data(), 32), hex(expected));
}

// One cipher object serves packet after packet, each under its own IV: what
// it produces never depends on the packets before, in place or not.
TEST(Crypto, EachPacketIsCipheredAsIfByAFreshCipher) {
    rtmfplib::session_keys keys;
    for (std::size_t i = 0; i < keys.encrypt_key.size(); ++i)
        keys.encrypt_key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Equal keys let the opener undo what the sealer did; normally the two directions differ.
    keys.decrypt_key = keys.encrypt_key;
    struct packet_case {
        std::uint32_t length;
        std::uint8_t iv_byte;
        bool in_place;
    };
    // The order matters: long packets precede short ones, other IVs precede zero ones, and an
    // empty packet sits in between, so chaining state left over from one packet would show in the
    // next.
    const packet_case cases[] = {{16, 0, false},   {1264, 0, false}, {32, 0x5A, false}, {48, 0, true},
                                 {16, 0xFF, true}, {0, 0, false},    {1280, 0, false},  {64, 0x01, false}};
    rtmfplib::Encryption sealer;
    rtmfplib::Decryption opener;
    ASSERT_TRUE(sealer.assign(keys));
    ASSERT_TRUE(opener.assign(keys));
    std::uint8_t fill = 1;
    for (const packet_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, IV byte " << int(c.iv_byte)
                                        << (c.in_place ? ", in place" : ""));
        // One byte more than needed, so the empty case still passes a real buffer instead of a
        // possibly null pointer.
        bytes plain(c.length + 1);
        // fill wraps at 256 and runs on from packet to packet, starting with 38, so the plain
        // texts differ.
        for (auto& b : plain) b = fill += 37;
        std::uint8_t iv[16];
        std::fill(std::begin(iv), std::end(iv), c.iv_byte);

        // Keyed anew for this one packet, it has no history and gives the output the long-lived
        // sealer must match.
        rtmfplib::Encryption fresh;
        ASSERT_TRUE(fresh.assign(keys));
        bytes alone(c.length + 1), sealed(c.length + 1);
        ASSERT_TRUE(fresh.encrypt(plain.data(), c.length, iv, alone.data()));
        if (c.in_place) {
            // Input and output are the same memory here, so the plain text is copied in and kept
            // in plain for the comparison.
            sealed = plain;
            ASSERT_TRUE(sealer.encrypt(sealed.data(), c.length, iv, sealed.data()));
        } else {
            ASSERT_TRUE(sealer.encrypt(plain.data(), c.length, iv, sealed.data()));
        }
        EXPECT_EQ(hex(sealed.data(), c.length), hex(alone.data(), c.length));

        bytes opened(c.length + 1);
        if (c.in_place) {
            opened = sealed;
            ASSERT_TRUE(opener.decrypt(opened.data(), c.length, iv, opened.data()));
        } else {
            ASSERT_TRUE(opener.decrypt(sealed.data(), c.length, iv, opened.data()));
        }
        EXPECT_EQ(hex(opened.data(), c.length), hex(plain.data(), c.length));
    }
}

// OpenSSL's AES-128-CBC of one packet alone, as the reference.
bytes openssl_cbc_encrypt(const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* plain, std::size_t n) {
    // n must be a multiple of 16. With padding off, whole blocks come out of the update call in
    // full, so out needs no spare block and no final call is made.
    bytes out(n);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv), 1);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &written, plain, static_cast<int>(n)), 1);
    EVP_CIPHER_CTX_free(context);
    return out;
}

// Packets encrypted side by side come out as OpenSSL encrypts each alone:
// every batch size up to past two full rounds of lanes, packets of unequal
// lengths (one block to a whole datagram's worth) under different keys and
// IVs in one batch, in place or into another buffer.
TEST(Crypto, PacketsEncryptedTogetherMatchOpensslEncryptingEachAlone) {
    // The side-by-side encryption under test is built on the processor's AES instructions, so it
    // can't run on a machine without them.
    if (!rtmfplib::impl::aes_instructions_available()) GTEST_SKIP() << "no AES instructions";
    bytes pattern_key(16), pattern_iv(16, 0);
    for (int i = 0; i < 16; ++i) pattern_key[i] = static_cast<std::uint8_t>(0xF0 - i * 11);
    for (int i = 0; i < 16; ++i) pattern_iv[i] = static_cast<std::uint8_t>(i * 29 + 3);
    const bytes keys[] = {bytes(16, 0),
                          bytes(rtmfplib::default_session_key.begin(), rtmfplib::default_session_key.end()),
                          pattern_key, bytes(16, 0xFF)};
    const bytes ivs[] = {bytes(16, 0), pattern_iv};
    // From 1 to 80 blocks, which is 16 to 1280 bytes. Short and long packets are neighbours, so
    // packets of one batch finish at different times.
    const std::uint32_t block_counts[] = {1, 80, 2, 79, 3, 5, 1, 64, 17, 80, 4, 33};
    rtmfplib::impl::aes128_schedule schedules[std::size(keys)];
    // Jobs point at these schedules instead of holding a key, so the array has to outlive the
    // encryption call.
    for (std::size_t k = 0; k < std::size(keys); ++k) rtmfplib::impl::expand_aes128_key(keys[k].data(), schedules[k]);

    std::uint32_t state = 11;
    for (std::size_t batch = 1; batch <= 20; ++batch) {
        SCOPED_TRACE(testing::Message() << "batch of " << batch);
        std::vector<bytes> plains, outputs;
        std::vector<rtmfplib::impl::cbc_job> jobs;
        for (std::size_t j = 0; j < batch; ++j) {
            // Adding the batch size shifts the starting point: a batch of 1 gets 80 blocks, while
            // a batch of 2 starts with 2 blocks and then 79.
            const std::uint32_t blocks = block_counts[(j + batch) % std::size(block_counts)];
            bytes plain(blocks * 16);
            for (auto& b : plain) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
            plains.push_back(plain);
            outputs.push_back(bytes(blocks * 16, 0));
        }
        // A second loop, because jobs keep raw pointers into the buffers: both vectors are
        // complete before an address is taken.
        for (std::size_t j = 0; j < batch; ++j) {
            const bool in_place = (j + batch) % 3 == 0;
            // Filled before the job takes its address. The original stays in plains, since
            // encryption overwrites this copy and the reference needs the plain text later.
            if (in_place) outputs[j] = plains[j];
            // Stepping by 7 over four keys gives neighbouring jobs different ones: a batch of 4 or
            // more starting from index 1 would use 1, 0, 3, 2. The IV alternates from job to job.
            jobs.push_back({&schedules[(j * 7 + batch) % std::size(keys)], ivs[(j + batch) % 2].data(),
                            in_place ? outputs[j].data() : plains[j].data(), outputs[j].data(),
                            static_cast<std::uint32_t>(plains[j].size() / 16)});
        }
        rtmfplib::impl::cbc_encrypt_jobs(jobs.data(), jobs.size());
        for (std::size_t j = 0; j < batch; ++j) {
            // Must repeat the index expressions used when the jobs were built, or the reference
            // would use another key or IV.
            const bytes& key = keys[(j * 7 + batch) % std::size(keys)];
            EXPECT_EQ(hex(outputs[j]), hex(openssl_cbc_encrypt(key.data(), ivs[(j + batch) % 2].data(),
                                                               plains[j].data(), plains[j].size())))
                << "packet " << j << " of " << plains[j].size() << " bytes";
        }
    }
}

// Datagrams sealed as one batch under two sessions' keys are the ones each
// would be alone, and the openssl command line decrypts each with its key.
TEST(Crypto, ABatchOfSealedDatagramsDecryptsWithTheOpensslCommandLine) {
    if (!rtmfplib::impl::aes_instructions_available()) GTEST_SKIP() << "no AES instructions";
    rtmfplib::session_keys first_keys, second_keys;
    // Only the first 16 bytes of the key serve AES-128, so the rest is left as it is.
    for (std::size_t i = 0; i < 16; ++i) {
        first_keys.encrypt_key[i] = static_cast<std::uint8_t>(i * 13 + 5);
        second_keys.encrypt_key[i] = static_cast<std::uint8_t>(0x80 ^ i);
    }
    rtmfplib::Encryption first, second;
    ASSERT_TRUE(first.assign(first_keys));
    ASSERT_TRUE(second.assign(second_keys));
    // A session offers its expanded key for batching when AES instructions are present; this
    // confirms it before the batch is filled.
    ASSERT_NE(first.batch_schedule(), nullptr);
    struct packet_case {
        rtmfplib::Encryption* keys;
        const rtmfplib::session_keys* key_bytes;
        std::uint32_t length;
        std::uint32_t session_id;
    };
    const packet_case cases[] = {
        {&first, &first_keys, 1183, 7}, {&second, &second_keys, 3, 9}, {&first, &first_keys, 40, 7}};
    testsupport::TempDir dir;
    rtmfplib::impl::seal_batch batch;
    // The batch finishes its datagrams in place, so this array must stay put from add() until
    // seal_all() returns.
    rtmfplib::task::datagram_out batched[std::size(cases)];
    rtmfplib::task::datagram_out alone[std::size(cases)];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        rtmfplib::task::workdata_out packet;
        for (std::uint32_t j = 0; j < cases[i].length; ++j) packet.data[j] = static_cast<std::uint8_t>(j * 3 + i);
        packet.length = cases[i].length;
        packet.session_id = cases[i].session_id;
        // Taken before the packet is placed, since sealing pads a packet and writes its checksum;
        // both ways then start from the same plain bytes.
        rtmfplib::task::workdata_out copy = packet;
        // Placing prepares the datagram and sets its size but leaves encryption to the batch. The
        // same Encryption object is then handed to add(), so key and packet belong together.
        ASSERT_TRUE(cases[i].keys->place_packet(packet, batched[i]));
        batch.add(batched[i], *cases[i].keys, cases[i].session_id);
        // The comparison datagram comes from a separately keyed object through the one-packet
        // path.
        rtmfplib::Encryption fresh;
        ASSERT_TRUE(fresh.assign(*cases[i].key_bytes));
        ASSERT_TRUE(fresh.seal_packet(copy, alone[i]));
    }
    // Has to run before the datagrams are read; until then they aren't finished.
    batch.seal_all();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        const std::uint32_t size = batched[i].size;
        // 1183 bytes pad to 1184 and give 1188 with the session id; 3 pad to 16 and give 20; 40
        // pad to 48 and give 52.
        ASSERT_EQ(size, alone[i].size);
        EXPECT_EQ(hex(batched[i].buffer.data(), size), hex(alone[i].buffer.data(), size));
        EXPECT_EQ(rtmfplib::unscramble_session_id(batched[i].buffer.data(), size), cases[i].session_id);
        write(dir, "sealed", bytes(batched[i].buffer.begin() + 4, batched[i].buffer.begin() + size));
        const bytes decrypted =
            openssl(dir, "enc -d -aes-128-cbc -nopad -K " + hex(cases[i].key_bytes->encrypt_key.data(), 16) +
                             " -iv 00000000000000000000000000000000 -in sealed");
        ASSERT_EQ(decrypted.size(), size - 4);
        // The 4-byte session id and the 2-byte checksum are left out: for a 20-byte datagram the
        // sum covers 14 bytes.
        EXPECT_EQ(rtmfplib::packet_checksum(byte_reader(decrypted.data() + 2, size - 6)),
                  std::uint16_t(decrypted[0] << 8 | decrypted[1]));
        // Starts at 2 because the checksum replaced the first two plain bytes. For the 3-byte
        // packet that leaves one byte to compare, followed by 13 of padding.
        std::uint32_t j = 2;
        while (j < cases[i].length && decrypted[j] == static_cast<std::uint8_t>(j * 3 + i)) ++j;
        EXPECT_EQ(j, cases[i].length) << "plain bytes differ from " << j;
        EXPECT_TRUE(std::all_of(decrypted.begin() + cases[i].length, decrypted.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }
}

// Partial blocks never reach the cipher: the datagram is refused as it is.
TEST(Crypto, DatagramsOfPartialOrNoBlocksAreRefusedBeforeDecryption) {
    auto decryption = rtmfplib::Decryption::create_default();
    // After the 4-byte session id these leave nothing, or a count that isn't a multiple of 16: 19
    // leaves 15 and 21 leaves 17. A size of 20 or 36 would hold whole blocks.
    for (const std::uint32_t size : {0u, 4u, 6u, 19u, 21u, 35u, 37u}) {
        rtmfplib::task::datagram_in datagram;
        datagram.buffer.fill(0x5A);
        datagram.size = size;
        rtmfplib::task::workdata_in packet;
        // A marker: if it survives, the refusal came before anything was written to the packet.
        packet.data.fill(0xEE);
        EXPECT_FALSE(decryption->open_packet(datagram, packet)) << size;
        EXPECT_EQ(packet.data[0], 0xEE) << size;
        EXPECT_EQ(packet.length, 0u) << size;
    }
}

TEST(Crypto, KeyDerivationIsTheHmacOfTheOpensslCommandLine) {
    const bytes secret = as_bytes("shared secret of some length");
    const bytes far_nonce = as_bytes("far component");
    const bytes own_nonce = as_bytes("own component!");
    rtmfplib::session_keys keys;
    rtmfplib::derive_session_keys(secret, far_nonce, own_nonce, keys);

    testsupport::TempDir dir;
    // The key travels as hex because nonces and digests are arbitrary bytes. The message goes
    // through a file, which the next call overwrites.
    const auto hmac = [&](const bytes& key, const bytes& message) {
        write(dir, "message", message);
        return openssl(dir, "dgst -sha256 -mac HMAC -macopt hexkey:" + hex(key) + " -binary message");
    };
    // The nonces swap roles between the directions: a is keyed with the far nonce over our own, b
    // the other way round. The secret then keys a second HMAC over each.
    const bytes a = hmac(far_nonce, own_nonce);
    const bytes b = hmac(own_nonce, far_nonce);
    // The full 32-byte digest is compared, although AES-128 takes just its first 16 bytes.
    EXPECT_EQ(hex(keys.encrypt_key.data(), 32), hex(hmac(secret, a)));
    EXPECT_EQ(hex(keys.decrypt_key.data(), 32), hex(hmac(secret, b)));
    // The packet HMAC keys: each direction's whole key under the secret.
    EXPECT_EQ(hex(keys.hmac_send_key.data(), 32), hex(hmac(secret, hmac(secret, a))));
    EXPECT_EQ(hex(keys.hmac_receive_key.data(), 32), hex(hmac(secret, hmac(secret, b))));

    // The far end derives the same pair the other way round.
    rtmfplib::session_keys far_keys;
    // Swapping the nonces is the whole difference between the ends, so what one end encrypts with
    // is what the other decrypts with.
    rtmfplib::derive_session_keys(secret, own_nonce, far_nonce, far_keys);
    EXPECT_EQ(far_keys.encrypt_key, keys.decrypt_key);
    EXPECT_EQ(far_keys.decrypt_key, keys.encrypt_key);
    EXPECT_EQ(far_keys.hmac_send_key, keys.hmac_receive_key);
    EXPECT_EQ(far_keys.hmac_receive_key, keys.hmac_send_key);
}

TEST(Crypto, SharedSecretAndPeerIdAgreeWithTheOpensslCommandLine) {
    testsupport::TempDir dir;
    rtmfplib::dh_exchange near;
    // Creates a fresh key pair, so this test meets different values on each run; compute_secret()
    // below needs it.
    ASSERT_TRUE(near.init(rtmfplib::dh_group2_prime(), 2));
    ASSERT_EQ(near.public_key().size(), 128u);

    // The far end's key pair comes from the openssl command line.
    testsupport::writeFile(dir / "params.cnf",
                           "asn1=SEQUENCE:dhparam\n" + group2_section.substr(group2_section.find("[dhparam]")));
    // Three steps to a far key in the same group: parameters as DER, the same as PEM for genpkey,
    // then a random key pair. The listings are dropped.
    openssl(dir, "asn1parse -genconf params.cnf -out params.der >/dev/null");
    openssl(dir, "dhparam -inform DER -in params.der -out params.pem 2>/dev/null");
    openssl(dir, "genpkey -paramfile params.pem -out far.pem");
    const bytes far_public_der = openssl(dir, "pkey -in far.pem -pubout -outform DER");
    const bytes far_public = integer_at_end(far_public_der);

    ASSERT_TRUE(near.compute_secret(far_public.data(), 128));
    // The command line needs our public value wrapped as a key file, not as bare bytes.
    write_public_key_der(dir, "near_public.der", near.public_key());
    const bytes cli_secret = openssl(dir, "pkeyutl -derive -inkey far.pem -peerkey near_public.der -peerform DER");
    // Our secret is kept without leading zeros, while the tool may print the full width. About one
    // secret in 256 starts with a zero byte, so without stripping, the test would fail now and
    // then.
    EXPECT_EQ(hex(near.secret()), hex(strip_leading_zeros(cli_secret)));

    // The peer id is the digest of the 132-byte certificate.
    bytes certificate = {0x81, 0x02, 0x1D, 0x02};
    // Four fixed bytes and the 128-byte public key make the 132. A public key without its leading
    // zeros would change the length and with it the peer id.
    certificate.insert(certificate.end(), near.public_key().begin(), near.public_key().end());
    write(dir, "certificate", certificate);
    const auto peer_id = rtmfplib::sha256(certificate);
    EXPECT_EQ(hex(peer_id.data(), 32), hex(openssl(dir, "dgst -sha256 -binary certificate")));
}

// A secret with leading zero bits is used in its minimal big-endian form by
// both ends, as other implementations of the protocol use it.
TEST(Crypto, AShortSharedSecretGivesBothEndsTheSameKeys) {
    rtmfplib::dh_exchange near;
    rtmfplib::dh_exchange far;
    // Small private values make the numbers known: the public keys are 2^100 and 2^5, and both
    // secrets are 2^500, well below the 1024-bit prime, so nothing is reduced.
    ASSERT_TRUE(near.generate_from_private({100}));
    ASSERT_TRUE(far.generate_from_private({5}));
    // A public key shorter than the prime still goes out as 128 bytes.
    ASSERT_EQ(near.public_key().size(), 128u);
    // 2^100 needs 13 bytes, so 115 zeros stand in front of it.
    EXPECT_EQ(near.public_key()[0], 0x00);
    ASSERT_TRUE(near.compute_secret(far.public_key().data(), 128));
    ASSERT_TRUE(far.compute_secret(near.public_key().data(), 128));
    // 2^500: 63 bytes, the first 0x10.
    ASSERT_EQ(near.secret().size(), 63u);
    EXPECT_EQ(near.secret()[0], 0x10);
    EXPECT_EQ(near.secret(), far.secret());

    testsupport::TempDir dir;
    // The same private value 5 as given to far above, so the command line plays the far end.
    write_private_key_der(dir, "far.der", "05");
    write_public_key_der(dir, "near_public.der", near.public_key());
    const bytes cli_secret =
        openssl(dir, "pkeyutl -derive -inkey far.der -keyform DER -peerkey near_public.der -peerform DER");
    EXPECT_EQ(hex(near.secret()), hex(strip_leading_zeros(cli_secret)));

    const bytes near_nonce = as_bytes("near nonce");
    const bytes far_nonce = as_bytes("far nonce");
    rtmfplib::session_keys near_keys;
    rtmfplib::session_keys far_keys;
    // The far nonce comes first and the own nonce second, as seen from the end that derives; the
    // next call therefore swaps them.
    rtmfplib::derive_session_keys(near.secret(), far_nonce, near_nonce, near_keys);
    rtmfplib::derive_session_keys(far.secret(), near_nonce, far_nonce, far_keys);
    EXPECT_EQ(near_keys.encrypt_key, far_keys.decrypt_key);
    // The inner HMAC comes from the library, so this check is about the outer one: it matches only
    // if the secret was used as 63 bytes, without padding.
    write(dir, "a", rtmfplib::hmac_sha256(far_nonce, near_nonce));
    EXPECT_EQ(hex(near_keys.encrypt_key.data(), 32),
              hex(openssl(dir, "dgst -sha256 -mac HMAC -macopt hexkey:" + hex(strip_leading_zeros(cli_secret)) +
                                   " -binary a")));
}

TEST(Crypto, OtherGroupsAndBadFarKeysAreRefusedAndTheSecretIsNeverLogged) {
    rtmfptest::LogRecorder log;
    rtmfplib::dh_exchange exchange;
    // The group number decides: 14 is refused even though the prime passed with it is that of
    // group 2.
    EXPECT_FALSE(exchange.init(rtmfplib::dh_group2_prime(), 14));
    EXPECT_EQ(log.containing("DH implement still not support other version except 2, cur : 14").size(), 1u);

    ASSERT_TRUE(exchange.init(rtmfplib::dh_group2_prime(), 2));
    const std::uint8_t one[] = {0x01};
    // 1 to any power is 1, so such a far key would give a secret that everyone knows.
    EXPECT_FALSE(exchange.compute_secret(one, 1));
    // The prime itself counts as 0 modulo the prime, so the secret would be 0. A far key has to
    // lie inside the range, not just fit in 128 bytes.
    EXPECT_FALSE(exchange.compute_secret(rtmfplib::dh_group2_prime().data(), 128));

    const int verbosity = FLAGS_v;
    // Raised so that detailed messages are written too, where a secret would most likely slip out;
    // the old value is put back after the exchange.
    FLAGS_v = 4;
    rtmfplib::dh_exchange far;
    ASSERT_TRUE(far.init(rtmfplib::dh_group2_prime(), 2));
    ASSERT_TRUE(exchange.compute_secret(far.public_key().data(), 128));
    FLAGS_v = verbosity;
    std::string secret_start;
    for (int i = 0; i < 3; ++i) {
        static const char digits[] = "0123456789abcdef";
        const std::uint8_t b = exchange.secret()[static_cast<std::size_t>(i)];
        // Spells the first three bytes the way a list of hex numbers without leading zeros would
        // show them: 05 ab 10 becomes "0x5, 0xab, 0x10".
        secret_start += (i ? ", 0x" : "0x") + std::string(b >= 16 ? 1 : 0, digits[b >> 4]) + digits[b & 15];
    }
    // Shows that the recorder did receive messages of the exchange; with an empty log, the two
    // checks for the secret would pass without proving anything.
    EXPECT_FALSE(log.containing("Assign a DH, generate pubkey as [").empty());
    EXPECT_TRUE(log.containing(secret_start).empty());
    // The same secret as one unbroken hex run, the other form in which it could be logged.
    EXPECT_TRUE(log.containing(hex(exchange.secret().data(), 8)).empty());
}

TEST(Crypto, TheSimpleSchemeIsRefusedUnlessTheSettingAllowsIt) {
    rtmfplib::session_keys keys;
    keys.mode = 1;
    keys.encrypt_key.fill(0x0F);
    keys.decrypt_key.fill(0x0F);
    rtmfplib::Encryption encryption;
    rtmfplib::Decryption decryption;
    EXPECT_FALSE(encryption.assign(keys));
    EXPECT_FALSE(decryption.assign(keys));
    // A refused assignment must not leave the object in the simple mode.
    EXPECT_NE(encryption.mode(), 1);

    rtmfplib::crypto_config().allow_simple_encryption = true;
    const bool assigned = encryption.assign(keys) && decryption.assign(keys);
    // The setting is shared by the whole process, so it goes back before the assertion, which
    // would leave the test early on failure.
    rtmfplib::crypto_config().allow_simple_encryption = false;
    ASSERT_TRUE(assigned);
    const std::uint8_t input[6] = {1, 2, 3, 4, 5, 6};
    std::uint8_t once[6];
    std::uint8_t twice[6];
    // The simple scheme XORs with the key: 01 ^ 0f = 0e, 02 ^ 0f = 0d. It takes no IV and no whole
    // blocks, so a null IV and 6 bytes are accepted.
    ASSERT_TRUE(encryption.encrypt(input, 6, nullptr, once));
    EXPECT_EQ(hex(once, 6), "0e0d0c0b0a09");
    // XOR with the same key undoes itself, so the second pass returns the input.
    ASSERT_TRUE(decryption.decrypt(once, 6, nullptr, twice));
    EXPECT_EQ(hex(twice, 6), hex(input, 6));
}

// Stand in for OpenSSL's RAND_bytes, which returns 1 on success, 0 on failure and -1 when
// unsupported.
int failing_source(unsigned char*, int) { return 0; }
int unsupported_source(unsigned char*, int) { return -1; }

TEST(Crypto, AFailedRandomSourceIsAnError) {
    std::uint8_t buffer[16];
    EXPECT_TRUE(rtmfplib::random_bytes(buffer, sizeof buffer));
    for (const auto source : {&failing_source, &unsupported_source}) {
        const auto previous = rtmfplib::set_random_source(source);
        // Both results must count as failure. A plain test for nonzero would take -1 for success
        // and leave the buffer without random bytes.
        EXPECT_FALSE(rtmfplib::random_bytes(buffer, sizeof buffer));
        // The source is process-wide, so the previous one returns before the next round; the last
        // check confirms that it works again.
        rtmfplib::set_random_source(previous);
    }
    EXPECT_TRUE(rtmfplib::random_bytes(buffer, sizeof buffer));
}

}  // namespace
