#include "platform/checksum.h"

#include <array>
#include <cstring>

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

}  // namespace

uint64_t Crc64(std::string_view bytes, uint64_t before)
{
    const Tables &t = TablesOnce();
    uint64_t crc = ~before;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);  // little-endian
        crc ^= word;
        crc = t.slice[7][crc & 0xFF] ^ t.slice[6][(crc >> 8) & 0xFF] ^
              t.slice[5][(crc >> 16) & 0xFF] ^ t.slice[4][(crc >> 24) & 0xFF] ^
              t.slice[3][(crc >> 32) & 0xFF] ^ t.slice[2][(crc >> 40) & 0xFF] ^
              t.slice[1][(crc >> 48) & 0xFF] ^ t.slice[0][crc >> 56];
    }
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
