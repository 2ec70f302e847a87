/*
 * Reads the four-part version number and the named version strings of a program or library file,
 * from either a Windows PE image or an ELF file. ReadFileVersion maps the file and picks a parser
 * from its first two bytes. Each parser walks headers through Bytes, whose reads return 0 instead
 * of leaving the image, and the walks check ranges before indexing raw bytes. The PE path descends
 * the resource tree to the version resource and walks its nested blocks; the ELF path looks for a
 * note by section name, then through PT_NOTE segments. Both store string keys as language,
 * backslash, name, with the language upper-cased, so ReadVersionString looks them up alike.
 */
#include "platform/fileversion.h"

#include "platform/regfile.h"
#include "platform/textcodec.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace myr {

namespace {

// Bounds-checked little- or big-endian reads from a file image; every offset comes from the
// file itself, so nothing is trusted.
class Bytes {
public:
    // Borrows data without copying, so the image must outlive the object; bigEndian sets the order
    // of every multi-byte read.
    Bytes(const uint8_t *data, size_t size, bool bigEndian = false)
        : m_data(data), m_size(size), m_big(bigEndian)
    {
    }

    size_t Size() const { return m_size; }
    const uint8_t *Data() const { return m_data; }
    // Tests offset <= m_size first, then compares length with m_size - offset, so offset + length
    // can never wrap; an empty range at the very end counts as inside.
    bool Has(uint64_t offset, uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    // An out-of-range read gives 0, which the callers treat as absent or invalid, so a bad offset
    // becomes a failed check instead of a read past the image.
    uint16_t U16(uint64_t at) const
    {
        if (!Has(at, 2))
            return 0;
        return m_big ? static_cast<uint16_t>(m_data[at] << 8 | m_data[at + 1])
                     : static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8);
    }
    uint32_t U32(uint64_t at) const
    {
        if (!Has(at, 4))
            return 0;
        // Built from two 16-bit halves in file order. Example: bytes 04 03 02 01 give 0x01020304
        // little-endian and 0x04030201 big-endian.
        const uint32_t a = U16(at), b = U16(at + 2);
        return m_big ? (a << 16 | b) : (b << 16 | a);
    }
    uint64_t U64(uint64_t at) const
    {
        if (!Has(at, 8))
            return 0;
        const uint64_t a = U32(at), b = U32(at + 4);
        return m_big ? (a << 32 | b) : (b << 32 | a);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    bool m_big;
};

// Stores the message when there is a sink and returns false, so bool callers can return Fail(...)
// directly.
bool Fail(std::string *error, const std::string &what)
{
    if (error)
        *error = what;
    return false;
}

// ---- PE version resources -------------------------------------------------------------------

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// One node of the VS_VERSIONINFO tree: wLength, wValueLength, wType, key, padding, value, children.
struct VersionBlock {
    // start and end bound the whole block as wLength gives it; valueStart is the first byte after
    // the key and its padding, clamped to end.
    size_t start = 0;
    size_t end = 0;
    std::string key;
    size_t valueStart = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    size_t childrenStart = 0;
};

// Rounds up to a multiple of 4 counted from base, the start of the resource, not from the file;
// offset must not be below base. Example: base 100, offset 107 gives 108, and 108 stays 108.
size_t Align4(size_t offset, size_t base)
{
    return base + ((offset - base + 3) & ~size_t(3));
}

// Reads the block at offset within [.., limit); base is the start of the resource for alignment.
bool ReadBlock(const Bytes &b, size_t offset, size_t limit, size_t base, VersionBlock &block)
{
    // [offset, limit) must already lie inside the image, because the key bytes are then read
    // straight from Data().
    if (offset + 6 > limit)
        return false;
    const uint16_t length = b.U16(offset);
    // A length under 6 cannot hold its own header, and a length past limit would let a child
    // overrun its parent.
    if (length < 6 || offset + length > limit)
        return false;
    block.start = offset;
    block.end = offset + length;
    block.valueLength = b.U16(offset + 2);
    block.type = b.U16(offset + 4);
    size_t p = offset + 6;
    size_t keyEnd = p;
    // The key is UTF-16LE, scanned one code unit at a time up to a zero unit.
    while (keyEnd + 1 < block.end && (b.Data()[keyEnd] || b.Data()[keyEnd + 1]))
        keyEnd += 2;
    if (keyEnd + 1 >= block.end)
        return false;  // the key has no terminator inside the block
    block.key = Utf16LeToUtf8(b.Data() + p, keyEnd - p);
    // Clamping keeps a key that fills its whole block from giving a value start past the block.
    block.valueStart = std::min(Align4(keyEnd + 2, base), block.end);
    return true;
}

// The text of a String block; wValueLength counts characters, though some tools count bytes,
// so the text ends at its terminator or the block's end, whichever comes first.
std::string StringValue(const Bytes &b, const VersionBlock &block)
{
    if (block.valueLength == 0)
        return {};
    // Counting characters, valueLength 4 spans 8 bytes; a tool counting bytes writes 8, a 16-byte
    // bound, and the terminator scan still stops at the real end of the text.
    size_t end = std::min(block.end, block.valueStart + size_t(block.valueLength) * 2);
    size_t p = block.valueStart;
    while (p + 1 < end && (b.Data()[p] || b.Data()[p + 1]))
        p += 2;
    return Utf16LeToUtf8(b.Data() + block.valueStart, p - block.valueStart);
}

// Calls fn for each child block of parent; false when a child is damaged.
template<typename Fn>
bool ForEachChild(const Bytes &b, size_t childrenStart, size_t end, size_t base, Fn fn)
{
    // Children follow one another on 4-byte boundaries; fewer than 6 bytes left before end is
    // padding, not a child.
    size_t p = Align4(childrenStart, base);
    while (p + 6 <= end) {
        VersionBlock child;
        // A damaged child stops the walk, because its length is the only way to find the next one.
        if (!ReadBlock(b, p, end, base, child))
            return false;
        fn(child);
        p = Align4(child.end, base);
    }
    return true;
}

bool ParseVersionInfo(const Bytes &b, size_t offset, size_t size, FileVersion &out,
                      std::string *error)
{
    VersionBlock root;
    // The root spans the whole resource, and its start is the alignment base for every block below
    // it.
    if (!ReadBlock(b, offset, offset + size, offset, root) || root.key != "VS_VERSION_INFO")
        return Fail(error, "version resource damaged (no VS_VERSION_INFO block)");
    size_t childrenStart = root.valueStart;
    // 52 bytes is the size of the fixed file information. A shorter value counts as none: the
    // parts stay as the caller set them, and the children start right after the key.
    if (root.valueLength >= 52) {
        if (root.valueStart + 52 > root.end || b.U32(root.valueStart) != kFixedFileInfoSignature)
            return Fail(error, "version resource damaged (bad fixed file information)");
        // The file version is at +8 (high dword) and +12 (low dword), each holding two parts, high
        // first. Example: 0x00010002 and 0x00030004 give 1, 2, 3, 4.
        const uint32_t ms = b.U32(root.valueStart + 8);
        const uint32_t ls = b.U32(root.valueStart + 12);
        out.part[0] = static_cast<uint16_t>(ms >> 16);
        out.part[1] = static_cast<uint16_t>(ms);
        out.part[2] = static_cast<uint16_t>(ls >> 16);
        out.part[3] = static_cast<uint16_t>(ls);
        childrenStart = root.valueStart + root.valueLength;
    }
    bool ok = true;
    // Three nested walks: StringFileInfo, then one table per language, then String blocks stored
    // as LANGUAGE\name. Each result is ANDed after its call, so the remaining tables are still
    // walked after one fails, yet any failure fails the parse. A later String with the same stored
    // name replaces the earlier one.
    const bool walked =
        ForEachChild(b, childrenStart, root.end, offset, [&](const VersionBlock &info) {
            if (info.key != "StringFileInfo")
                return;  // VarFileInfo holds only the translation list
            ok = ForEachChild(b, info.valueStart, info.end, offset,
                              [&](const VersionBlock &table) {
                                  const std::string language = UpperAscii(table.key);
                                  ok = ForEachChild(b, table.valueStart, table.end, offset,
                                                    [&](const VersionBlock &str) {
                                                        out.strings[language + "\\" + str.key] =
                                                            StringValue(b, str);
                                                    }) &&
                                       ok;
                              }) &&
                 ok;
        });
    ok = ok && walked;
    if (!ok)
        return Fail(error, "version resource damaged (bad string table)");
    return true;
}

// These are the section header fields that RvaToOffset needs; ParsePeVersion reads them from
// header offsets 12, 8, 16 and 20.
struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Takes the first section whose larger of virtual and raw size covers rva. The length bytes must
// lie in its raw data, since the rest exists only in memory. Example: section at 0x3000, raw
// offset 0x1400, raw size 0x800: rva 0x3010 with length 16 gives 0x1410. The result is not checked
// against the file size.
std::optional<size_t> RvaToOffset(const std::vector<Section> &sections, uint32_t rva,
                                  uint32_t length)
{
    for (const Section &s : sections) {
        const uint64_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - uint64_t(s.virtualAddress) < span) {
            const uint64_t within = rva - s.virtualAddress;
            if (within + length > s.rawSize)
                return std::nullopt;
            return static_cast<size_t>(s.rawOffset + within);
        }
    }
    return std::nullopt;
}

// The entry of a resource directory whose id is wanted (or the first entry when wanted is 0).
std::optional<uint32_t> ResourceEntry(const Bytes &b, size_t rsrc, size_t rsrcSize,
                                      uint32_t dirOffset, uint32_t wanted)
{
    // A directory is a 16-byte header whose last two 16-bit fields count named and numbered
    // entries, followed by 8-byte id and offset pairs. The returned offset is relative to the
    // resource tree: with the top bit set it points to a subdirectory, otherwise to a data entry.
    const size_t dir = rsrc + dirOffset;
    if (uint64_t(dirOffset) + 16 > rsrcSize)
        return std::nullopt;
    const uint32_t count = uint32_t(b.U16(dir + 12)) + b.U16(dir + 14);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = dir + 16 + size_t(i) * 8;
        if (entry + 8 > rsrc + rsrcSize)
            return std::nullopt;
        const uint32_t id = b.U32(entry);
        // An id with the top bit set is a name and never matches a wanted number. With wanted 0
        // the first entry is taken, so only the first name and the first language are ever used.
        if (wanted == 0 || (!(id & 0x80000000u) && id == wanted))
            return b.U32(entry + 4);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileVersion> ParsePeVersion(const uint8_t *data, size_t size, std::string *error)
{
    const Bytes b(data, size);
    // 64 bytes reaches the field at 0x3C that holds the offset of the PE header.
    if (size < 64 || data[0] != 'M' || data[1] != 'Z') {
        Fail(error, "not a Windows program or library (no MZ header)");
        return std::nullopt;
    }
    const uint32_t pe = b.U32(0x3C);
    // These 24 bytes are the 4-byte signature and the 20-byte file header, with the section count
    // at +6 and the optional header size at +20.
    if (!b.Has(pe, 24) || std::memcmp(data + pe, "PE\0\0", 4) != 0) {
        Fail(error, "not a Windows program or library (no PE header)");
        return std::nullopt;
    }
    const uint16_t sectionCount = b.U16(pe + 6);
    const uint16_t optionalSize = b.U16(pe + 20);
    const size_t optional = pe + 24;
    const uint16_t magic = b.U16(optional);
    size_t directories;
    // The data directories follow the optional header's fixed part: 96 bytes for 0x10b images and
    // 112 for 0x20b. The directory count is the dword just before them.
    if (magic == 0x10b)
        directories = optional + 96;
    else if (magic == 0x20b)
        directories = optional + 112;
    else {
        Fail(error, "unknown PE optional header");
        return std::nullopt;
    }
    const uint32_t directoryCount = b.U32(directories - 4);
    // The resource directory is the third 8-byte entry, so it needs 24 bytes of directories inside
    // the declared optional header and a count of at least 3.
    if (!b.Has(optional, optionalSize) || directories + 24 > optional + optionalSize ||
        directoryCount < 3) {
        Fail(error, "truncated PE header");
        return std::nullopt;
    }
    std::vector<Section> sections;
    const size_t table = optional + optionalSize;
    if (!b.Has(table, size_t(sectionCount) * 40)) {
        Fail(error, "truncated PE section table");
        return std::nullopt;
    }
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const size_t s = table + size_t(i) * 40;
        sections.push_back({b.U32(s + 12), b.U32(s + 8), b.U32(s + 16), b.U32(s + 20)});
    }
    const uint32_t rsrcRva = b.U32(directories + 16);
    const uint32_t rsrcSize = b.U32(directories + 20);
    if (rsrcRva == 0 || rsrcSize == 0) {
        Fail(error, "no resource section");
        return std::nullopt;
    }
    // 16 bytes is the header of the root directory of the resource tree.
    auto rsrc = RvaToOffset(sections, rsrcRva, 16);
    if (!rsrc) {
        Fail(error, "resource section outside its section table entry");
        return std::nullopt;
    }
    if (*rsrc >= size) {
        Fail(error, "file is truncated (the resource section starts past its end)");
        return std::nullopt;
    }
    // The resource tree may be shorter on disk than its declared size; when it is, a lookup
    // that runs off the end is reported as a truncated file rather than as missing data.
    const size_t rsrcAvail = std::min<size_t>(rsrcSize, size - *rsrc);
    const bool truncated = rsrcAvail < rsrcSize;
    // Returns std::nullopt itself, which converts to the function's result, so each resource error
    // takes one return.
    const auto damaged = [&](const std::string &what) {
        Fail(error, truncated ? "file is truncated (" + what + ")" : what);
        return std::nullopt;
    };
    // The tree has three levels: type, name and language. The version type must lead to a
    // subdirectory. The last entry must be a 16-byte data entry inside the available tree.
    auto typeDir = ResourceEntry(b, *rsrc, rsrcAvail, 0, kRtVersion);
    if (!typeDir || !(*typeDir & 0x80000000u))
        return damaged("no version resource");
    auto nameDir = ResourceEntry(b, *rsrc, rsrcAvail, *typeDir & 0x7FFFFFFF, 0);
    auto langDir = nameDir && (*nameDir & 0x80000000u)
                       ? ResourceEntry(b, *rsrc, rsrcAvail, *nameDir & 0x7FFFFFFF, 0)
                       : std::nullopt;
    if (!langDir || (*langDir & 0x80000000u) || uint64_t(*langDir) + 16 > rsrcAvail)
        return damaged("version resource damaged (bad resource directory)");
    // A data entry gives an address and a size, not a file offset, so it is mapped through the
    // sections again.
    const uint32_t dataRva = b.U32(*rsrc + *langDir);
    const uint32_t dataSize = b.U32(*rsrc + *langDir + 4);
    auto dataOffset = RvaToOffset(sections, dataRva, dataSize);
    if (!dataOffset || dataSize < 6)
        return damaged("version resource outside its section");
    // Past this check, every byte that ReadBlock and StringValue read directly lies inside the
    // file.
    if (!b.Has(*dataOffset, dataSize))
        return damaged("version resource past the end of the file");
    FileVersion version{};
    if (!ParseVersionInfo(b, *dataOffset, dataSize, version, error))
        return std::nullopt;
    return version;
}

// ---- ELF version note -----------------------------------------------------------------------

namespace {

constexpr uint32_t kNoteTypeVersion = 1;
constexpr const char *kNoteSection = ".note.myr.version";

// Walks the notes in [offset, offset+size) for ours.
bool FindVersionNote(const Bytes &b, uint64_t offset, uint64_t size, FileVersion &out)
{
    // A note is a 12-byte header (name size, descriptor size, type) followed by the name and the
    // descriptor, each padded to 4 bytes.
    if (!b.Has(offset, size))
        return false;
    uint64_t p = offset;
    const uint64_t end = offset + size;
    while (p + 12 <= end) {
        const uint32_t nameSize = b.U32(p), descSize = b.U32(p + 4), type = b.U32(p + 8);
        const uint64_t name = p + 12;
        const uint64_t desc = name + ((uint64_t(nameSize) + 3) & ~uint64_t(3));
        const uint64_t next = desc + ((uint64_t(descSize) + 3) & ~uint64_t(3));
        // A note running past the area ends the search, since nothing after it can be located.
        if (desc > end || desc + descSize > end)
            return false;
        // Ours has type 1 and the name MYR with its terminator. Its descriptor holds four 16-bit
        // parts in the file's byte order, then NUL-terminated key and value pairs up to an empty
        // key or the end.
        if (type == kNoteTypeVersion && nameSize == 4 &&
            std::memcmp(b.Data() + name, "MYR", 4) == 0 && descSize >= 8) {
            for (int i = 0; i < 4; ++i)
                out.part[i] = b.U16(desc + 2 * i);
            const char *s = reinterpret_cast<const char *>(b.Data() + desc + 8);
            size_t left = descSize - 8;
            while (left > 0 && *s) {
                // There is no room for the key's terminator plus one value byte, so the cut-off
                // pair is dropped.
                const size_t keyLen = strnlen(s, left);
                if (keyLen + 1 >= left)
                    break;
                const char *value = s + keyLen + 1;
                const size_t valueLen = strnlen(value, left - keyLen - 1);
                const std::string key(s, keyLen);
                const size_t slash = key.find('\\');
                // Only the language before the first backslash is upper-cased, matching the PE
                // keys: ab\Name is stored as AB\Name.
                out.strings[slash == std::string::npos
                                ? key
                                : UpperAscii(key.substr(0, slash)) + key.substr(slash)] =
                    std::string(value, valueLen);
                // A value with no terminator inside the descriptor is still stored; used then
                // exceeds left and the loop stops.
                const size_t used = keyLen + 1 + valueLen + 1;
                if (used > left)
                    break;
                s += used;
                left -= used;
            }
            // Returns true even with no strings, so the caller stops searching.
            return true;
        }
        p = next;
    }
    return false;
}

}  // namespace

std::optional<FileVersion> ParseElfVersion(const uint8_t *data, size_t size, std::string *error)
{
    // 52 bytes is a 32-bit ELF header; the 64 bytes a 64-bit one needs are checked once the class
    // is known.
    if (size < 52 || std::memcmp(data,
                                 "\x7f"
                                 "ELF",
                                 4) != 0) {
        Fail(error, "not an ELF file");
        return std::nullopt;
    }
    // A class byte of 2 selects the 64-bit field offsets; a data byte of 2 makes every read
    // big-endian.
    const bool is64 = data[4] == 2;
    const Bytes b(data, size, data[5] == 2);
    if (is64 && size < 64) {
        Fail(error, "truncated ELF header");
        return std::nullopt;
    }
    const uint64_t shoff = is64 ? b.U64(0x28) : b.U32(0x20);
    const uint16_t shentsize = b.U16(is64 ? 0x3A : 0x2E);
    uint64_t shnum = b.U16(is64 ? 0x3C : 0x30);
    uint32_t shstrndx = b.U16(is64 ? 0x3E : 0x32);
    const uint64_t phoff = is64 ? b.U64(0x20) : b.U32(0x1C);
    const uint16_t phentsize = b.U16(is64 ? 0x36 : 0x2A);
    const uint16_t phnum = b.U16(is64 ? 0x38 : 0x2C);

    // Reads one field of the section header at index using either class's offsets; any read
    // outside the image gives 0.
    const auto sectionField = [&](uint64_t index, unsigned field) -> uint64_t {
        // field: 0 name, 1 type, 2 offset, 3 size, 4 link
        const uint64_t s = shoff + index * shentsize;
        switch (field) {
        case 0:
            return b.U32(s);
        case 1:
            return b.U32(s + 4);
        case 2:
            return is64 ? b.U64(s + 0x18) : b.U32(s + 0x10);
        case 3:
            return is64 ? b.U64(s + 0x20) : b.U32(s + 0x14);
        default:
            return b.U32(s + (is64 ? 0x28 : 0x18));
        }
    };
    FileVersion version{};
    if (shoff != 0 && shentsize >= (is64 ? 0x40 : 0x28) && b.Has(shoff, shentsize)) {
        // With extended numbering, the section count is held in section 0's size field and the
        // name-table index in its link field.
        if (shnum == 0)
            shnum = sectionField(0, 3);  // extended numbering
        if (shstrndx == 0xFFFF)
            shstrndx = static_cast<uint32_t>(sectionField(0, 4));
        // The whole table must fit in the file: with size 10000, shoff 9000 and 64-byte entries,
        // at most 15 sections are allowed.
        if (shnum <= (size - shoff) / shentsize && shstrndx < shnum) {
            const uint64_t strOffset = sectionField(shstrndx, 2),
                           strSize = sectionField(shstrndx, 3);
            // Names are matched exactly and bounded by the name table. A matching section whose
            // note is not ours lets the search go on and then fall back to segments.
            for (uint64_t i = 0; b.Has(strOffset, strSize) && i < shnum; ++i) {
                const uint64_t nameOffset = sectionField(i, 0);
                if (nameOffset >= strSize)
                    continue;
                const char *name = reinterpret_cast<const char *>(data + strOffset + nameOffset);
                if (strnlen(name, strSize - nameOffset) == std::strlen(kNoteSection) &&
                    std::strncmp(name, kNoteSection, strSize - nameOffset) == 0 &&
                    FindVersionNote(b, sectionField(i, 2), sectionField(i, 3), version))
                    return version;
            }
        }
    }
    // Without section headers (a stripped file), the note is still in a PT_NOTE segment.
    for (uint16_t i = 0; phoff != 0 && i < phnum; ++i) {
        // Each segment entry is checked against the image before it is read. This fallback also
        // runs when section headers exist but gave no note.
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        if (!b.Has(ph, is64 ? 0x38 : 0x20) || b.U32(ph) != 4 /* PT_NOTE */)
            continue;
        const uint64_t offset = is64 ? b.U64(ph + 8) : b.U32(ph + 4);
        const uint64_t fileSize = is64 ? b.U64(ph + 0x20) : b.U32(ph + 0x10);
        if (FindVersionNote(b, offset, fileSize, version))
            return version;
    }
    Fail(error, "no version information");
    return std::nullopt;
}

std::optional<FileVersion> ReadFileVersion(const std::string &path, std::string *error)
{
    // The path is opened as given, with links followed.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(error, "cannot open " + path + ": " + std::generic_category().message(errno));
        return std::nullopt;
    }
    struct stat st {};
    // Only regular files are mapped. Four bytes covers the two-byte dispatch below, and each
    // parser checks its own minimum size.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) {
        close(fd);
        Fail(error, path + ": not a program or library file");
        return std::nullopt;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The descriptor is closed right after mapping, because the mapping stays valid until munmap.
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        Fail(error, "cannot read " + path + ": " + std::generic_category().message(errno));
        return std::nullopt;
    }
    const auto *data = static_cast<const uint8_t *>(map);
    std::string why;
    std::optional<FileVersion> version;
    // Two bytes pick the parser; each parser checks the full signature itself.
    if (data[0] == 0x7f && data[1] == 'E')
        version = ParseElfVersion(data, size, &why);
    else if (data[0] == 'M' && data[1] == 'Z')
        version = ParsePeVersion(data, size, &why);
    else
        why = "not a program or library file";
    // Nothing in the result points into the mapping, because the parsers build their strings from
    // the bytes.
    munmap(map, size);
    if (!version)
        Fail(error, path + ": " + why);
    return version;
}

// subBlock has the form \StringFileInfo\LANGUAGE\name. The prefix and the stored key are both
// matched ignoring case, so a lower-case language still finds the upper-cased stored key. A read
// failure, a wrong prefix or nothing after it gives nullopt with no reason.
std::optional<std::string> ReadVersionString(const std::string &path, const std::string &subBlock)
{
    static constexpr std::string_view kPrefix = "\\StringFileInfo\\";
    if (subBlock.size() <= kPrefix.size() ||
        !EqualNoCase(std::string_view(subBlock).substr(0, kPrefix.size()), kPrefix))
        return std::nullopt;
    const std::string key = subBlock.substr(kPrefix.size());
    const auto version = ReadFileVersion(path);
    if (!version)
        return std::nullopt;
    // This is a linear search; among names differing only in case, the first in iteration order
    // wins.
    for (const auto &[name, value] : version->strings) {
        if (EqualNoCase(name, key))
            return value;
    }
    return std::nullopt;
}

std::string FormatVersion(const FileVersion &v)
{
    return std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." +
           std::to_string(v.part[2]) + "." + std::to_string(v.part[3]);
}

}  // namespace myr
