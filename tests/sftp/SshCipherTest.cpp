// chacha20-poly1305@openssh.com is computed by OpenSSL in place of libssh2's
// portable rounds; every connection to a real sshd relies on it, and these
// pin it to the portable code byte for byte where a connection would not
// show which packet went wrong (odd lengths, a counter at its word's end).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

extern "C" {
// Both builds of the cipher read and write this block directly, so its layout must stay sixteen
// 32-bit words. In ChaCha's usual order they hold four constants, eight key words, the 64-bit
// block counter in words 12 and 13, and the nonce in the last two.
struct chacha_ctx {
    unsigned int input[16];
};
void chacha_keysetup(chacha_ctx* x, const unsigned char* k, unsigned int kbits);
void chacha_ivsetup(chacha_ctx* x, const unsigned char* iv, const unsigned char* ctr);
void chacha_encrypt_bytes(chacha_ctx* x, const unsigned char* m, unsigned char* c, unsigned int bytes);
// Takes the same arguments as the function above, so one prepared context can be copied and run
// through both.
void chacha_encrypt_bytes_portable(chacha_ctx* x, const unsigned char* m, unsigned char* c, unsigned int bytes);
void poly1305_auth(unsigned char out[16], const unsigned char* m, size_t inlen, const unsigned char key[32]);
void poly1305_auth_portable(unsigned char out[16], const unsigned char* m, size_t inlen, const unsigned char key[32]);
}

namespace {

// Keeps the low byte of each draw. The generator is passed by reference, so successive calls
// continue one sequence; with a fixed seed a failing case repeats exactly, but adding or
// reordering calls changes the data of the cases after it.
std::vector<unsigned char> randomBytes(std::mt19937& random, size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// Shifts the bytes out instead of copying memory, so the result doesn't depend on the host's byte
// order: 0xFFFFFFFE becomes FE FF FF FF 00 00 00 00.
std::array<unsigned char, 8> littleEndian(uint64_t value)
{
    std::array<unsigned char, 8> bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

} // namespace

TEST(SshCipher, ChaChaGivesThePortableBytes)
{
    struct Case {
        unsigned int bytes;
        uint64_t counter;
        unsigned int keyBits;
    };
    // A block is 64 bytes, so 63, 64 and 65 end just before, on and just after a boundary. The 200
    // bytes from 0xFFFFFFFE take four blocks, and the third is the first that needs the high word.
    const Case cases[] = {
        {4, 0, 256}, // a packet's length, under its own key
        {1, 1, 256},
        {63, 1, 256},
        {64, 1, 256},
        {65, 1, 256},
        {35000, 1, 256}, // a full packet
        {200, 0xFFFFFFFEu, 256}, // blocks carry into the counter's high word
        {64, 0xFFFFFFFFu, 256},
        {64, 0x1FFFFFFFFull, 256}, // the high word already set
        {100, 1, 128},
    };
    std::mt19937 random(61);
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.bytes << " bytes from block " << c.counter << ", " << c.keyBits << "-bit key");
        // 32 bytes are drawn for the 128-bit case too; the key setup reads just the first 16 of
        // them there.
        const std::vector<unsigned char> key = randomBytes(random, 32);
        const std::vector<unsigned char> nonce = randomBytes(random, 8);
        const std::vector<unsigned char> plain = randomBytes(random, c.bytes);
        const std::array<unsigned char, 8> counter = littleEndian(c.counter);
        chacha_ctx ours{};
        chacha_keysetup(&ours, key.data(), c.keyBits);
        chacha_ivsetup(&ours, nonce.data(), counter.data());
        // Copied after the setup and before any encryption, because encrypting moves the counter
        // on.
        chacha_ctx portable = ours;
        std::vector<unsigned char> got(c.bytes);
        std::vector<unsigned char> want(c.bytes);
        chacha_encrypt_bytes(&ours, plain.data(), got.data(), c.bytes);
        chacha_encrypt_bytes_portable(&portable, plain.data(), want.data(), c.bytes);
        EXPECT_EQ(got, want);
        // Equal output isn't enough: a caller may continue from the context. One block from
        // 0xFFFFFFFF gives the right bytes even if the carry is lost afterwards, and only the
        // counter left behind shows it.
        EXPECT_EQ(std::vector<unsigned>(ours.input, ours.input + 16),
            std::vector<unsigned>(portable.input, portable.input + 16));
        // In place, as libssh2 decrypts a packet's length.
        std::vector<unsigned char> inPlace = plain;
        // The first run advanced the counter, so it is set back; otherwise the keystream would
        // start at a later block and not match.
        chacha_ivsetup(&ours, nonce.data(), counter.data());
        chacha_encrypt_bytes(&ours, inPlace.data(), inPlace.data(), c.bytes);
        EXPECT_EQ(inPlace, want);
    }
}

TEST(SshCipher, PolyGivesTheKnownTagAndThePortableOne)
{
    // The tag of RFC 8439, section 2.5.2.
    const unsigned char key[32] = {0x85, 0xd6, 0xbe, 0x78, 0x57, 0x55, 0x6d, 0x33, 0x7f, 0x44, 0x52, 0xfe, 0x42, 0xd5,
        0x06, 0xa8, 0x01, 0x03, 0x80, 0x8a, 0xfb, 0x0d, 0xb2, 0xfd, 0x4a, 0xbf, 0xf6, 0xaf, 0x41, 0x49, 0xf5, 0x1b};
    const char message[] = "Cryptographic Forum Research Group";
    const std::array<unsigned char, 16> tag{
        0xa8, 0x06, 0x1d, 0xc1, 0x30, 0x51, 0x36, 0xc6, 0xc2, 0x2b, 0x8b, 0xaf, 0x0c, 0x01, 0x27, 0xa9};
    std::array<unsigned char, 16> got{};
    // The array ends in a zero byte that isn't part of the message: 35 - 1 = 34 bytes.
    poly1305_auth(got.data(), reinterpret_cast<const unsigned char*>(message), sizeof message - 1, key);
    EXPECT_EQ(got, tag);

    std::mt19937 random(62);
    // Poly1305 works in 16-byte blocks, so the sizes lie around one block; 35004 is 2187 blocks
    // and 12 bytes over. At size 0 the message pointer may be null.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{35004}}) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> k = randomBytes(random, 32);
        const std::vector<unsigned char> m = randomBytes(random, size);
        std::array<unsigned char, 16> ours{};
        std::array<unsigned char, 16> portable{};
        poly1305_auth(ours.data(), m.data(), m.size(), k.data());
        poly1305_auth_portable(portable.data(), m.data(), m.size(), k.data());
        EXPECT_EQ(ours, portable);
    }
}
