#include "platform/checksum.h"

#include <array>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace myr {

namespace {

constexpr uint64_t kPoly = 0xC96C5795D7870F42ull;  // reflected
constexpr size_t kStep = 65536;

struct Tables {
    std::array<std::array<uint64_t, 256>, 8> slice{};
    std::array<uint64_t, 64> powers{};  // [k]: x^(2^k) modulo the polynomial
};

// a times b modulo the polynomial, both reflected.
uint64_t MultiplyModulo(uint64_t a, uint64_t b)
{
    uint64_t m = 1ull << 63;
    uint64_t p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return p;
}

const Tables &TablesOnce()
{
    static const Tables tables = [] {
        Tables t;
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
            t.slice[0][i] = c;
        }
        for (size_t k = 1; k < 8; ++k)
            for (size_t i = 0; i < 256; ++i)
                t.slice[k][i] = (t.slice[k - 1][i] >> 8) ^ t.slice[0][t.slice[k - 1][i] & 0xFF];
        uint64_t p = 1ull << 62;  // x^1
        t.powers[0] = p;
        for (size_t k = 1; k < 64; ++k)
            t.powers[k] = p = MultiplyModulo(p, p);
        return t;
    }();
    return tables;
}

// x^(n * 2^k) modulo the polynomial.
uint64_t PowerOfX(uint64_t n, unsigned k)
{
    const Tables &t = TablesOnce();
    uint64_t p = 1ull << 63;  // x^0
    for (; n; n >>= 1, ++k)
        if (n & 1)
            p = MultiplyModulo(t.powers[k & 63], p);
    return p;
}

// One step of eight bytes.
inline uint64_t Step(const Tables &t, uint64_t crc, const unsigned char *p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);  // little-endian
    crc ^= word;
    return t.slice[7][crc & 0xFF] ^ t.slice[6][(crc >> 8) & 0xFF] ^ t.slice[5][(crc >> 16) & 0xFF] ^
           t.slice[4][(crc >> 24) & 0xFF] ^ t.slice[3][(crc >> 32) & 0xFF] ^
           t.slice[2][(crc >> 40) & 0xFF] ^ t.slice[1][(crc >> 48) & 0xFF] ^ t.slice[0][crc >> 56];
}

#if defined(__x86_64__)
// The polynomial of 128 bits in a register (its first byte's lowest bit the highest power), times
// x^s, modulo the polynomial, as a register of 128 bits again (not fully reduced). A carry-less
// product of two reflected values comes out one power low, hence the powers one less.
struct FoldKeys {
    __m128i keys;
    explicit FoldKeys(uint64_t s)
        : keys(_mm_set_epi64x(static_cast<long long>(PowerOfX(s - 1, 0)),
                              static_cast<long long>(PowerOfX(s + 63, 0))))
    {
    }
};

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i keys)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, keys, 0x00), _mm_clmulepi64_si128(x, keys, 0x11));
}

// The register of the CRC after n bytes (n a multiple of 64, at least 128), folded 64 bytes at a
// time in four lanes with carry-less products, then reduced with the tables.
__attribute__((target("pclmul,sse2"))) uint64_t FoldCarryless(uint64_t crc, const unsigned char *p,
                                                              size_t n)
{
    static const FoldKeys by512(512), by384(384), by256(256), by128(128);
    auto load = [](const unsigned char *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
    __m128i lane[4] = {_mm_xor_si128(load(p), _mm_cvtsi64_si128(static_cast<long long>(crc))),
                       load(p + 16), load(p + 32), load(p + 48)};
    for (size_t at = 64; at < n; at += 64)
        for (int k = 0; k < 4; ++k)
            lane[k] = _mm_xor_si128(Fold(lane[k], by512.keys), load(p + at + 16 * k));
    const __m128i x =
        _mm_xor_si128(_mm_xor_si128(Fold(lane[0], by384.keys), Fold(lane[1], by256.keys)),
                      _mm_xor_si128(Fold(lane[2], by128.keys), lane[3]));
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes), x);
    const Tables &t = TablesOnce();
    uint64_t out = Step(t, 0, bytes);
    return Step(t, out, bytes + 8);
}

#endif

}  // namespace

uint64_t Crc64(std::string_view bytes, uint64_t before)
{
    const Tables &t = TablesOnce();
    uint64_t crc = ~before;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t n = bytes.size();
#if defined(__x86_64__)
    if (n >= 128 && __builtin_cpu_supports("pclmul")) {
        const size_t whole = n & ~size_t(63);
        crc = FoldCarryless(crc, p, whole);
        p += whole;
        n -= whole;
    }
#endif
    for (; n >= 8; p += 8, n -= 8)
        crc = Step(t, crc, p);
    for (; n; ++p, --n)
        crc = t.slice[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint64_t Crc64Combine(uint64_t a, uint64_t b, uint64_t sizeB)
{
    return MultiplyModulo(PowerOfX(sizeB, 3), a) ^ b;
}

Crc64Index::Crc64Index(std::string_view text) : m_size(text.size())
{
    m_steps.reserve(text.size() / kStep + 1);
    uint64_t crc = 0;
    m_steps.push_back(crc);
    size_t at = 0;
    for (; text.size() - at >= kStep; at += kStep)
        m_steps.push_back(crc = Crc64(text.substr(at, kStep), crc));
    m_whole = Crc64(text.substr(at), crc);
}

uint64_t Crc64Index::Prefix(std::string_view text, size_t end) const
{
    if (end == m_size)
        return m_whole;
    const size_t step = end / kStep;
    return Crc64(text.substr(step * kStep, end - step * kStep), m_steps[step]);
}

uint64_t Crc64Index::Of(std::string_view text, size_t offset, size_t size) const
{
    // crc(a b) = crc(a) x^(8|b|) + crc(b) in the CRC's arithmetic (+ is exclusive or), so
    // crc(b) = crc(a b) + crc(a) x^(8|b|), the latter being the combination with a sum of 0.
    return Prefix(text, offset + size) ^ Crc64Combine(Prefix(text, offset), 0, size);
}

}  // namespace myr
