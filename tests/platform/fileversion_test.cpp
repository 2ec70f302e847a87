/*
 * Builds minimal PE images in memory, with headers, one .rsrc section, a three-level resource tree
 * and a VS_VERSIONINFO, and checks that ReadFileVersion, ReadVersionString and ParsePeVersion read
 * the four-part version and the string table from them. Copies of the same image cut at chosen
 * offsets or with one field overwritten must be refused with the path and a reason. Every prefix
 * of a good image is parsed to show that no read goes past the given length. An installed Windows
 * program and two built libraries, one with an ELF version note and one without, take the same
 * calls on files not made here.
 */
#include "platform/fileversion.h"
#include "platform/textcodec.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <filesystem>

namespace myr {
namespace {

// ---- A small PE builder: headers, one .rsrc section, a resource tree and a VS_VERSIONINFO. ----

using Blob = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian at offset at; the blob must already hold at + 2 bytes.
void Put16(Blob &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low half first, so the 32-bit value is little-endian too.
void Put32(Blob &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Pads with zeros to a multiple of 4, the alignment every value and child block starts on.
void Pad4(Blob &b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// wLength, wValueLength, wType, key, padding, value, padding, children.
Blob VersionBlock(const std::string &key, const Blob &value, uint16_t valueLength, uint16_t type,
                  const std::vector<Blob> &children = {})
{
    // Room for the three 16-bit header words, filled in last once the total length is known.
    Blob b(6, 0);
    const Blob k = Utf8ToUtf16Le(key);
    b.insert(b.end(), k.begin(), k.end());
    // The key's UTF-16 terminator.
    b.push_back(0), b.push_back(0);
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Blob &c : children) {
        Pad4(b);
        b.insert(b.end(), c.begin(), c.end());
    }
    // wLength is the size up to the end of the last child, without padding after it; the cast
    // wraps for a block over 65535 bytes.
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

Blob StringBlock(const std::string &key, const std::string &text)
{
    Blob value = Utf8ToUtf16Le(text);
    value.push_back(0), value.push_back(0);
    // wValueLength of text counts UTF-16 units with the terminator, so "b" gives 2; type 1 marks
    // text.
    return VersionBlock(key, value, static_cast<uint16_t>(value.size() / 2), 1);
}

Blob VersionInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const std::string &table,
                 const std::vector<std::pair<std::string, std::string>> &strings,
                 uint32_t signature = 0xFEEF04BD)
{
    Blob fixed(52, 0);
    Put32(fixed, 0, signature);
    Put32(fixed, 4, 0x10000);
    Put32(fixed, 8, uint32_t(a) << 16 | b);
    Put32(fixed, 12, uint32_t(c) << 16 | d);
    std::vector<Blob> entries;
    for (const auto &[k, v] : strings)
        entries.push_back(StringBlock(k, v));
    // The reader upper-cases the table name in its keys: a table built as "040904e4" is found
    // under "040904E4\\".
    const Blob stringTable = VersionBlock(table, {}, 0, 1, entries);
    const Blob stringInfo = VersionBlock("StringFileInfo", {}, 0, 1, {stringTable});
    const Blob varInfo = VersionBlock(
        "VarFileInfo", {}, 0, 1, {VersionBlock("Translation", {0x09, 0x04, 0xE4, 0x04}, 4, 0)});
    return VersionBlock("VS_VERSION_INFO", fixed, 52, 0, {stringInfo, varInfo});
}

// resourceType 0: no resource directory at all.
Blob BuildPe(const Blob &versionInfo, uint32_t resourceType = 16)
{
    // The optional header starts 24 bytes after the PE signature and the section table 240 bytes
    // after that; the section lies at file offset 0x200 and RVA 0x1000, so an RVA r in it is at
    // file offset r - 0x1000 + 0x200.
    constexpr uint32_t kPe = 0x40, kOptional = kPe + 24, kSectionTable = kOptional + 240,
                       kRaw = 0x200, kRva = 0x1000;
    // Three directories of 0x18 bytes (a 16-byte header and one entry) at 0, 0x18 and 0x30, a
    // 16-byte data entry at 0x48, and the version info from 0x58.
    Blob rsrc(0x58, 0);
    // Offset 0x0E counts the entries with numeric ids; each level has one.
    Put16(rsrc, 0x0E, 1);
    Put32(rsrc, 0x10, resourceType);
    // The high bit marks a subdirectory, and the low bits give its offset from the section's
    // start.
    Put32(rsrc, 0x14, 0x80000000u | 0x18);
    Put16(rsrc, 0x18 + 0x0E, 1);
    Put32(rsrc, 0x18 + 0x10, 1);
    Put32(rsrc, 0x18 + 0x14, 0x80000000u | 0x30);
    Put16(rsrc, 0x30 + 0x0E, 1);
    Put32(rsrc, 0x30 + 0x10, 0x409);
    // No high bit here, so this entry points to the data entry at 0x48 rather than to another
    // directory.
    Put32(rsrc, 0x30 + 0x14, 0x48);
    // The data entry holds an RVA, not a file offset: kRva + 0x58 is where the version info was
    // placed.
    Put32(rsrc, 0x48, kRva + 0x58);
    Put32(rsrc, 0x4C, static_cast<uint32_t>(versionInfo.size()));
    rsrc.insert(rsrc.end(), versionInfo.begin(), versionInfo.end());
    Pad4(rsrc);

    Blob pe(kRaw, 0);
    pe[0] = 'M', pe[1] = 'Z';
    Put32(pe, 0x3C, kPe);
    pe[kPe] = 'P', pe[kPe + 1] = 'E';
    Put16(pe, kPe + 4, 0x8664);
    Put16(pe, kPe + 6, 1);
    Put16(pe, kPe + 20, 240);
    Put16(pe, kOptional, 0x20b);
    Put32(pe, kOptional + 108, 16);
    if (resourceType != 0) {
        // Data directory 2, 16 bytes into the table that starts 112 bytes into the optional
        // header, locates the resources; left zero when resourceType is 0.
        Put32(pe, kOptional + 112 + 16, kRva);
        Put32(pe, kOptional + 112 + 20, static_cast<uint32_t>(rsrc.size()));
    }
    std::memcpy(&pe[kSectionTable], ".rsrc", 5);
    // Virtual size, RVA, raw size and raw file offset, in header order.
    Put32(pe, kSectionTable + 8, static_cast<uint32_t>(rsrc.size()));
    Put32(pe, kSectionTable + 12, kRva);
    Put32(pe, kSectionTable + 16, static_cast<uint32_t>(rsrc.size()));
    Put32(pe, kSectionTable + 20, kRaw);
    // The section follows 0x200 header bytes, so the version info starts at 0x200 + 0x58, the
    // offset the block-too-long case overwrites.
    pe.insert(pe.end(), rsrc.begin(), rsrc.end());
    return pe;
}

std::string WriteBlob(const test::TempDir &dir, const std::string &name, const Blob &b)
{
    const std::string path = dir.File(name);
    test::WriteFileBytes(path, std::string(b.begin(), b.end()));
    return path;
}

const std::vector<std::pair<std::string, std::string>> kStrings = {
    {"CompanyName", "Tarvex"}, {"FileDescription", "MYR engine ÄÖ"}, {"Incr", "b"}};

TEST(PeVersion, FixedInfoAndStringsOfACraftedLibrary)
{
    test::TempDir dir;
    const std::string path =
        WriteBlob(dir, "VELKO32.DLL", BuildPe(VersionInfo(5, 1, 0, 2, "040904e4", kStrings)));
    std::string error;
    const auto v = ReadFileVersion(path, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(FormatVersion(*v), "5.1.0.2");
    EXPECT_EQ(v->strings.at("040904E4\\FileDescription"), "MYR engine ÄÖ");
    EXPECT_EQ(v->strings.size(), 3u);
    EXPECT_EQ(ReadVersionString(path, "\\StringFileInfo\\040904E4\\Incr"), "b");
    EXPECT_EQ(ReadVersionString(path, "\\StringFileInfo\\040904e4\\companyname"), "Tarvex");
    EXPECT_EQ(ReadVersionString(path, "\\StringFileInfo\\040904E4\\Missing"), std::nullopt);
    EXPECT_EQ(ReadVersionString(path, "\\VarFileInfo\\Translation"), std::nullopt);
}

TEST(PeVersion, DamagedAndForeignFilesGiveAReason)
{
    test::TempDir dir;
    const Blob good = BuildPe(VersionInfo(1, 2, 3, 4, "040904E4", kStrings));
    Blob badSignature = BuildPe(VersionInfo(1, 2, 3, 4, "040904E4", kStrings, 0x12345678));
    Blob badPeOffset = good;
    // Points the PE header far past the end of the file.
    Put32(badPeOffset, 0x3C, 0xFFFFFFF0u);
    Blob blockTooLong = good;
    Put16(blockTooLong, 0x200 + 0x58,
          0xFFFF);  // VS_VERSION_INFO claims more than the resource holds
    // The cuts fall in the headers (0x100), before the section at 0x200 (0x1F0), in the resource
    // directories, which span 0x200 to 0x258 (0x230), and inside the version info, which starts at
    // 0x258 (0x2A0).
    const struct {
        const char *name;
        Blob bytes;
        const char *why;
    } cases[] = {
        {"empty.dll", {}, "not a program or library"},
        {"text.dll", Blob{'h', 'e', 'l', 'l', 'o', '\n'}, "not a program or library"},
        {"cut-in-header.dll", Blob(good.begin(), good.begin() + 0x100), "truncated"},
        {"cut-before-resources.dll", Blob(good.begin(), good.begin() + 0x1F0), "truncated"},
        {"cut-in-resources.dll", Blob(good.begin(), good.begin() + 0x230), "truncated"},
        {"cut-in-version.dll", Blob(good.begin(), good.begin() + 0x2A0), "truncated"},
        {"bad-pe-offset.dll", badPeOffset, "no PE header"},
        {"no-resources.dll", BuildPe(VersionInfo(1, 2, 3, 4, "040904E4", kStrings), 0),
         "no resource section"},
        {"icons-only.dll", BuildPe(VersionInfo(1, 2, 3, 4, "040904E4", kStrings), 3),
         "no version resource"},
        {"bad-signature.dll", badSignature, "fixed file information"},
        {"block-too-long.dll", blockTooLong, "damaged"},
    };
    for (const auto &c : cases) {
        const std::string path = WriteBlob(dir, c.name, c.bytes);
        std::string error;
        EXPECT_FALSE(ReadFileVersion(path, &error)) << c.name;
        // Every reason begins with the path and ": ".
        EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(ReadFileVersion(dir.File("absent.dll"), &error));
    EXPECT_NE(error.find("absent.dll"), std::string::npos) << error;
}

TEST(PeVersion, EveryPrefixOfAGoodFileIsReadSafely)
{
    const Blob good = BuildPe(VersionInfo(7, 0, 0, 9, "040904E4", kStrings));
    // A prefix may parse or not, but one that parses must give the true version, never a number
    // read from a cut.
    for (size_t n = 0; n <= good.size(); ++n) {
        const auto v = ParsePeVersion(good.data(), n);
        if (v) {
            EXPECT_EQ(FormatVersion(*v), "7.0.0.9") << n;
        }
    }
    EXPECT_TRUE(ParsePeVersion(good.data(), good.size()));
}

TEST(PeVersion, RealWindowsProgramFromADebianPackage)
{
    const std::string path = "/usr/share/win32/win32-loader.exe";  // package win32-loader
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is missing: install the Debian package win32-loader";
    std::string error;
    const auto v = ReadFileVersion(path, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_NE(FormatVersion(*v), "0.0.0.0");
    // Gives "(missing)" instead of throwing as at() would, so a failure names the absent key.
    const auto text = [&v](const std::string &key) {
        const auto found = v->strings.find("040904E4\\" + key);
        return found == v->strings.end() ? std::string("(missing)") : found->second;
    };
    EXPECT_EQ(text("CompanyName"), "The Debian Project");
    EXPECT_EQ(text("ProductName"), "win32-loader");
    // The package's own version, whatever release of it is installed: "N.N..." as text.
    const std::string fileVersion =
        ReadVersionString(path, "\\StringFileInfo\\040904E4\\FileVersion").value_or("");
    EXPECT_TRUE(!fileVersion.empty() && std::isdigit(static_cast<unsigned char>(fileVersion[0])) &&
                fileVersion.find('.') != std::string::npos)
        << fileVersion;
}

TEST(ElfVersion, StampedLibraryCarriesItsNote)
{
    std::string error;
    // The library's note carries the strings under the same "040904E4\\" keys a PE string table
    // gives.
    const auto v = ReadFileVersion(MYR_TEST_EXPORTS_LIB, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(FormatVersion(*v), "5.1.0.2");
    EXPECT_EQ(v->strings.at("040904E4\\CompanyName"), "Tarvex \"Test\" \\ Co");
    EXPECT_EQ(v->strings.at("040904E4\\FileVersion"), "5.1.0.2");
    EXPECT_EQ(ReadVersionString(MYR_TEST_EXPORTS_LIB, "\\StringFileInfo\\040904E4\\Incr"), "b");

    // Without section headers the note is found through its segment.
    test::TempDir dir;
    std::string bytes = test::ReadFileBytes(MYR_TEST_EXPORTS_LIB);
    std::memset(&bytes[0x28], 0, 8);  // e_shoff of a 64-bit file
    const std::string stripped = dir.File("libstripped.so");
    test::WriteFileBytes(stripped, bytes);
    const auto again = ReadFileVersion(stripped, &error);
    ASSERT_TRUE(again) << error;
    // The whole string map must match, not only the version.
    EXPECT_EQ(again->strings, v->strings);
}

TEST(ElfVersion, UnstampedLibraryHasNone)
{
    std::string error;
    EXPECT_FALSE(ReadFileVersion(MYR_TEST_PLAIN_LIB, &error));
    EXPECT_NE(error.find("no version information"), std::string::npos) << error;
    const std::string bytes = test::ReadFileBytes(MYR_TEST_EXPORTS_LIB);
    // Steps of 7 from 0 keep the loop short; the result is ignored, since only staying within n
    // bytes is checked.
    for (size_t n = 0; n <= bytes.size(); n += 7)
        ParseElfVersion(reinterpret_cast<const uint8_t *>(bytes.data()),
                        n);  // must not read past n bytes
}

TEST(FormatVersion, FourPartsJoinedByDots)
{
    EXPECT_EQ(FormatVersion(FileVersion{{5, 1, 0, 2}, {}}), "5.1.0.2");
    // Each part is 16 bits, so 65535 is the largest, printed in decimal without padding.
    EXPECT_EQ(FormatVersion(FileVersion{{65535, 0, 0, 65535}, {}}), "65535.0.0.65535");
}

}  // namespace
}  // namespace myr
