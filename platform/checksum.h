#pragma once

// CRC-64 (polynomial 0x42F0E1EBA9EA3693, reflected, all ones before and after) of bytes given in
// any number of runs, and of any run of a text from sums kept along it: the sum of a file's new
// content is found from the sums of its unchanged runs without reading them again.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace myr {

// The CRC-64 of bytes; given the CRC-64 of what comes before them, that of the whole.
uint64_t Crc64(std::string_view bytes, uint64_t before = 0);
// The CRC-64 of a followed by b, from the CRC-64 of each and the size of b.
uint64_t Crc64Combine(uint64_t a, uint64_t b, uint64_t sizeB);

// Sums of one text every 64 KiB, made in one pass; the CRC-64 of any run of that text then reads
// at most 128 KiB of it.
class Crc64Index {
public:
    Crc64Index() = default;
    explicit Crc64Index(std::string_view text);
    size_t Size() const { return m_size; }
    uint64_t Whole() const { return m_whole; }
    // The CRC-64 of text.substr(offset, size); text is the one the index was made of.
    uint64_t Of(std::string_view text, size_t offset, size_t size) const;

private:
    uint64_t Prefix(std::string_view text, size_t end) const;
    std::vector<uint64_t> m_steps;  // [i]: the CRC-64 of the first i * kStep bytes
    size_t m_size = 0;
    uint64_t m_whole = 0;
};

}  // namespace myr
