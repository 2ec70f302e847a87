/*
 * Reads and writes registry export (.reg) text as a tree of RegNode keys owned by RegDocument.
 * Parse decodes the bytes to text; Parser splits it into lines, picks the format from the header
 * line (version 5, REGEDIT4 or the 16-bit REGEDIT), and builds keys and values through
 * RegDocument::Create and RegNode::SetValue, stopping at the first error with the file name and
 * line number. Serialize writes the version 5 form: strings quoted when that round-trips,
 * four-byte dwords in hex, and everything else as wrapped hex byte lists. Value data is kept as
 * raw bytes in the registry's layout, with strings as NUL-terminated UTF-16LE and dwords
 * little-endian, and the helpers at the end convert between UTF-8 and that layout.
 */
#include "platform/regfile.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace myr {

namespace {

// The header line is compared exactly and with case, after blanks are trimmed.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader3 = "REGEDIT";

struct RootName {
    std::string_view shortName;
    std::string_view fullName;
};
// A root may be written in full or, where shortName is not empty, by its abbreviation; either way
// the full name is stored.
constexpr std::array<RootName, 7> kRoots{{
    {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKCU", "HKEY_CURRENT_USER"},
    {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKU", "HKEY_USERS"},
    {"HKCC", "HKEY_CURRENT_CONFIG"},
    {"", "HKEY_PERFORMANCE_DATA"},
    {"", "HKEY_DYN_DATA"},
}};

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// TrimLeft removes only spaces and tabs, while TrimRight also drops '\r'.
std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

// Returns -1 for any character that is not a hexadecimal digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// At most 8 digits, so the shift never loses bits; "1a" gives 26, and "", "0x1a" or nine digits
// give nullopt.
std::optional<uint32_t> ParseHex32(std::string_view s)
{
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    uint32_t v = 0;
    for (const char c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Holds string_views into the text given to Run and a reference to the file name, so both must
// outlive the parser.
class Parser {
public:
    Parser(const std::string &fileName, std::string *error) : m_fileName(fileName), m_error(error)
    {
    }

    bool Run(std::string_view text, RegDocument &doc)
    {
        SplitLines(text);
        size_t i = 0;
        // Leading blank lines are skipped, so the header may come after them.
        while (i < m_lines.size() && Trim(m_lines[i]).empty())
            ++i;
        if (i == m_lines.size())
            return true;  // an empty file is an empty hive
        const std::string_view header = Trim(m_lines[i]);
        if (header == kHeader5)
            m_version = 5;
        else if (header == kHeader4)
            m_version = 4;
        else if (header == kHeader3)
            m_version = 3;
        else
            return Fail(i, "not a registry file: the first line must be \"" +
                               std::string(kHeader5) + "\" or \"" + std::string(kHeader4) + "\"");
        // ';' starts a comment only as the first non-blank character of a line.
        for (++i; i < m_lines.size(); ++i) {
            const std::string_view line = TrimLeft(m_lines[i]);
            if (TrimRight(line).empty() || line.front() == ';')
                continue;
            // REGEDIT files use the 16-bit one-line syntax; versions 4 and 5 share the section
            // syntax.
            const bool ok = m_version == 3 ? ParseV3Line(i, line, doc) : ParseLine(i, line, doc);
            if (!ok)
                return false;
        }
        return true;
    }

private:
    void SplitLines(std::string_view text)
    {
        size_t start = 0;
        // With "<=", text ending in '\n' yields a final empty line, which Run skips as blank.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            m_lines.push_back(line);
            start = end + 1;
        }
    }

    bool Fail(size_t lineIndex, const std::string &what)
    {
        // The reported line number is 1-based.
        if (m_error)
            *m_error = m_fileName + ": line " + std::to_string(lineIndex + 1) + ": " + what;
        return false;
    }

    // "ROOT\a\b" into names with the root spelled in full; false with the error set when invalid.
    bool SplitKeyPath(size_t lineIndex, std::string_view path, std::vector<std::string> &names)
    {
        names.clear();
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string_view::npos)
                end = path.size();
            const std::string_view part = path.substr(start, end - start);
            start = end + 1;
            // A doubled, leading or trailing backslash adds no empty key name.
            if (part.empty())
                continue;
            // The limit counts UTF-8 characters, not bytes.
            if (Utf8CharCount(part) > kMaxKeyNameLength)
                return Fail(lineIndex, "key name longer than " + std::to_string(kMaxKeyNameLength) +
                                           " characters");
            names.emplace_back(part);
        }
        if (names.empty())
            return Fail(lineIndex, "empty key name");
        // Example: "hkcu\Software" becomes {"HKEY_CURRENT_USER", "Software"}.
        for (const RootName &root : kRoots) {
            if (EqualNoCase(names[0], root.fullName) ||
                (!root.shortName.empty() && EqualNoCase(names[0], root.shortName))) {
                names[0] = std::string(root.fullName);
                return true;
            }
        }
        return Fail(lineIndex, "unknown root key \"" + names[0] + "\"");
    }

    bool ParseSection(size_t lineIndex, std::string_view line, RegDocument &doc)
    {
        line = TrimRight(line);
        // rfind takes the last ']', so "[HKLM\a]b]" names the key "HKLM\a]b".
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos)
            return Fail(lineIndex, "missing ']' at the end of the key name");
        std::string_view path = line.substr(1, close - 1);
        if (!Trim(line.substr(close + 1)).empty())
            return Fail(lineIndex, "unexpected text after ']'");
        // "[-path]" deletes that key and everything below it.
        const bool remove = !path.empty() && path.front() == '-';
        if (remove)
            path.remove_prefix(1);
        std::vector<std::string> names;
        if (!SplitKeyPath(lineIndex, path, names))
            return false;
        if (remove) {
            // With m_current null, the values that follow until the next section are parsed but
            // dropped.
            m_current = nullptr;
            const std::string last = names.back();
            names.pop_back();
            // A top-level name is removed from the document's top node; if the parent key does not
            // exist, nothing is removed.
            if (RegNode *parent = names.empty() ? &doc.Top() : doc.Find(names))
                parent->RemoveChild(last);
        } else {
            // Create also makes any missing intermediate keys, and returns the existing key when
            // there is one.
            m_current = &doc.Create(names);
        }
        // Set even for a deletion, so values under a deleted key are not errors.
        m_inSection = true;
        return true;
    }

    // A quoted string starting at s[pos] == '"'; pos ends after the closing quote.
    bool ParseQuoted(size_t lineIndex, std::string_view s, size_t &pos, std::string &out)
    {
        out.clear();
        for (++pos; pos < s.size(); ++pos) {
            const char c = s[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
                out += s[++pos];
                continue;
            }
            out += c;
        }
        // A string cannot run on to the next line; reaching the end of the line is an error.
        return Fail(lineIndex, "unterminated string");
    }

    // lineIndex is passed by reference because hex continuation lines advance it, so Run resumes
    // after the lines consumed.
    bool ParseLine(size_t &lineIndex, std::string_view line, RegDocument &doc)
    {
        if (line.front() == '[')
            return ParseSection(lineIndex, line, doc);
        // Errors report the line where the value starts, even after continuation lines were
        // consumed.
        const size_t first = lineIndex;
        if (!m_inSection)
            return Fail(first, "value outside a key section");
        RegValue value;
        size_t pos = 0;
        // "@" is the key's default value, whose name stays empty.
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            if (!ParseQuoted(first, line, pos, value.name))
                return false;
            if (Utf8CharCount(value.name) > kMaxValueNameLength)
                return Fail(first, "value name longer than " + std::to_string(kMaxValueNameLength) +
                                       " characters");
        } else {
            return Fail(first, "expected a key in [brackets], a quoted value name or @");
        }
        std::string_view rest = TrimLeft(line.substr(pos));
        if (rest.empty() || rest.front() != '=')
            return Fail(first, "expected '=' after the value name");
        rest = TrimLeft(rest.substr(1));

        if (!rest.empty() && rest.front() == '"') {
            size_t p = 0;
            std::string text;
            if (!ParseQuoted(first, rest, p, text))
                return false;
            if (!Trim(rest.substr(p)).empty())
                return Fail(first, "unexpected text after the closing quote");
            value.type = RegType::String;
            value.data = RegStringData(text);
        } else if (Trim(rest) == "-") {
            if (m_current)
                m_current->RemoveValue(value.name);
            return true;
        } else if (StartsWithNoCase(rest, "dword:")) {
            // Example: "dword:0000002a" gives 42, stored little-endian as 2a 00 00 00.
            const auto v = ParseHex32(Trim(rest.substr(6)));
            if (!v)
                return Fail(first, "dword value needs 1 to 8 hexadecimal digits");
            value.type = RegType::DWord;
            value.data = {static_cast<uint8_t>(*v), static_cast<uint8_t>(*v >> 8),
                          static_cast<uint8_t>(*v >> 16), static_cast<uint8_t>(*v >> 24)};
        } else if (StartsWithNoCase(rest, "hex")) {
            std::string_view spec = rest.substr(3);
            value.type = RegType::Binary;
            if (!spec.empty() && spec.front() == '(') {
                const size_t close = spec.find(')');
                const auto type = close == std::string_view::npos
                                      ? std::nullopt
                                      : ParseHex32(spec.substr(1, close - 1));
                if (!type)
                    return Fail(first, "hex(type) needs a hexadecimal type number");
                // Any type number is accepted and cast to RegType as it stands.
                value.type = static_cast<RegType>(*type);
                spec.remove_prefix(close + 1);
            }
            if (spec.empty() || spec.front() != ':')
                return Fail(first, "expected ':' after hex");
            std::string bytes(spec.substr(1));
            // A trailing backslash continues the byte list on the next line.
            for (;;) {
                const std::string_view trimmed = TrimRight(bytes);
                if (trimmed.empty() || trimmed.back() != '\\')
                    break;
                bytes.resize(trimmed.size() - 1);
                if (lineIndex + 1 >= m_lines.size())
                    break;
                bytes += TrimLeft(m_lines[++lineIndex]);
            }
            if (!ParseBytes(lineIndex, bytes, value.data))
                return false;
            // Only REGEDIT4 string types are converted; version 5 hex data for strings is already
            // UTF-16LE.
            if (m_version == 4 &&
                (value.type == RegType::String || value.type == RegType::ExpandString ||
                 value.type == RegType::MultiString))
                value.data = AnsiBytesToWide(value.data);
        } else {
            return Fail(first,
                        "unknown value type (expected \"text\", dword:, hex:, hex(n): or -)");
        }
        // A null m_current means a deleted section, so the value is dropped.
        if (m_current)
            m_current->SetValue(std::move(value));
        return true;
    }

    bool ParseBytes(size_t lineIndex, std::string_view s, std::vector<uint8_t> &out)
    {
        s = Trim(s);
        if (s.empty())
            return true;
        // One trailing comma is allowed, as written before a continuation.
        if (s.back() == ',')
            s.remove_suffix(1);
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(',', start);
            if (end == std::string_view::npos)
                end = s.size();
            const std::string_view token = Trim(s.substr(start, end - start));
            start = end + 1;
            // Each byte needs one or two hex digits; an empty token, as in "41,,00", fails in
            // ParseHex32.
            const auto v = token.size() <= 2 ? ParseHex32(token) : std::nullopt;
            if (!v)
                return Fail(lineIndex, "bad byte \"" + std::string(token) + "\" in hex data");
            out.push_back(static_cast<uint8_t>(*v));
        }
        return true;
    }

    // REGEDIT4 writes string data in hex form as 8-bit text; keep every string UTF-16LE inside.
    static std::vector<uint8_t> AnsiBytesToWide(const std::vector<uint8_t> &bytes)
    {
        const std::string_view raw(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // Bytes that are valid UTF-8 are taken as UTF-8; anything else is read as Windows-1252.
        return Utf8ToUtf16Le(IsValidUtf8(raw) ? std::string(raw)
                                              : EightBitToUtf8(raw, EightBitCode::Windows1252));
    }

    // The 16-bit format: "ROOT\key = text" sets the key's default value.
    bool ParseV3Line(size_t lineIndex, std::string_view line, RegDocument &doc)
    {
        // A line with no '=' only creates the key.
        const size_t eq = line.find('=');
        const std::string_view path = Trim(line.substr(0, eq));
        std::vector<std::string> names;
        if (!SplitKeyPath(lineIndex, path, names))
            return false;
        RegNode &node = doc.Create(names);
        if (eq != std::string_view::npos) {
            std::string_view text = TrimRight(line.substr(eq + 1));
            // Only one space after '=' is removed: "HKCR\.txt =  x" stores " x".
            if (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            node.SetValue(RegValue{"", RegType::String, RegStringData(text)});
        }
        return true;
    }

    const std::string &m_fileName;
    std::string *m_error;
    std::vector<std::string_view> m_lines;
    // Replaced in Run by the version the header line names.
    int m_version = 5;
    // False until the first section, so a value line before any key is an error.
    bool m_inSection = false;
    RegNode *m_current = nullptr;  // nullptr inside a [-deleted] section: its values are dropped
};

// Escapes exactly the two characters that ParseQuoted unescapes, so names and text read back
// unchanged.
std::string QuoteName(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void AppendValue(std::string &out, const RegValue &v)
{
    std::string line = v.name.empty() ? std::string("@") : QuoteName(v.name);
    line += '=';
    if (v.type == RegType::String) {
        const std::string text = RegDataToString(v.data);
        // The quoted form holds one line of text exactly; anything else keeps its bytes.
        if (text.find_first_of("\r\n") == std::string::npos && RegStringData(text) == v.data) {
            out += line + QuoteName(text) + "\n";
            return;
        }
    }
    // Example: bytes 2a 00 00 00 are written as "dword:0000002a"; a DWord of any other size falls
    // through to hex(n).
    if (v.type == RegType::DWord && v.data.size() == 4) {
        char buf[16];
        const uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                           (static_cast<uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += line + buf + "\n";
        return;
    }
    if (v.type == RegType::Binary) {
        line += "hex:";
    } else {
        char buf[24];
        // Other types are written with their type number in hexadecimal.
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        line += buf;
    }
    // Wrapped as the exporting tool does: lines of at most 80 columns, continued with "\".
    static constexpr char kDigits[] = "0123456789abcdef";
    // The column count starts after the name and type prefix, so a long value name shortens the
    // first line.
    size_t column = line.size();
    out += line;
    for (size_t i = 0; i < v.data.size(); ++i) {
        out += kDigits[v.data[i] >> 4];
        out += kDigits[v.data[i] & 0xF];
        column += 2;
        if (i + 1 < v.data.size()) {
            out += ',';
            ++column;
            // The wrap comes after a comma once column 77 is reached: before a byte the column is
            // at most 76, "xx," takes it to 79, and the backslash makes 80. Continuation lines
            // start with two spaces, hence column 2.
            if (column >= 77) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
}

void AppendNode(std::string &out, const RegNode &node, const std::string &path, bool topLevel)
{
    // A hive root is written only when it has something of its own or nothing below it.
    if (!topLevel || !node.values.empty() || node.children.empty()) {
        out += "\n[" + path + "]\n";
        for (const RegValue &v : node.values)
            AppendValue(out, v);
    }
    // Children are written depth-first in insertion order, each path built from its parent's path.
    for (const auto &child : node.children)
        AppendNode(out, *child, path + "\\" + child->name, false);
}

}  // namespace

// Copies every child node, so the copy shares no nodes with the source.
RegNode::RegNode(const RegNode &other) : name(other.name), values(other.values)
{
    children.reserve(other.children.size());
    for (const auto &c : other.children)
        children.push_back(std::make_unique<RegNode>(*c));
}

RegNode &RegNode::operator=(const RegNode &other)
{
    if (this != &other) {
        // Copying first and then moving leaves this node unchanged if the copy throws.
        RegNode copy(other);
        name = std::move(copy.name);
        values = std::move(copy.values);
        children = std::move(copy.children);
    }
    return *this;
}

RegNode *RegNode::Child(std::string_view childName) const
{
    // A linear scan; the first name that matches without regard to case is returned.
    for (const auto &c : children) {
        if (EqualNoCase(c->name, childName))
            return c.get();
    }
    return nullptr;
}

RegNode &RegNode::AddChild(std::string_view childName)
{
    // Returning the existing child keeps names unique without regard to case, and the first
    // spelling stays.
    if (RegNode *existing = Child(childName))
        return *existing;
    children.push_back(std::make_unique<RegNode>(std::string(childName)));
    return *children.back();
}

bool RegNode::RemoveChild(std::string_view childName)
{
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const auto &c) { return EqualNoCase(c->name, childName); });
    if (it == children.end())
        return false;
    // Erasing the unique_ptr destroys the whole subtree below the child.
    children.erase(it);
    return true;
}

const RegValue *RegNode::Value(std::string_view valueName) const
{
    for (const RegValue &v : values) {
        if (EqualNoCase(v.name, valueName))
            return &v;
    }
    return nullptr;
}

void RegNode::SetValue(RegValue value)
{
    // A value whose name matches without regard to case is replaced in place, so the values keep
    // their first order.
    for (RegValue &v : values) {
        if (EqualNoCase(v.name, value.name)) {
            // The stored spelling of the name stays, as a rewrite on Windows keeps it.
            v.type = value.type;
            v.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

bool RegNode::RemoveValue(std::string_view valueName)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const RegValue &v) { return EqualNoCase(v.name, valueName); });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

std::optional<RegDocument> RegDocument::Parse(std::string_view bytes, const std::string &fileName,
                                              std::string *error)
{
    // The views the parser keeps point into this local text, which lives until parsing ends.
    const std::string text = DecodeFileText(bytes);
    RegDocument doc;
    Parser parser(fileName, error);
    // On failure the error has been set through Fail; an empty or all-blank file gives an empty
    // document.
    if (!parser.Run(text, doc))
        return std::nullopt;
    return doc;
}

std::string RegDocument::Serialize() const
{
    // The version 5 header is written whatever format the document was read from.
    std::string out(kHeader5);
    out += '\n';
    for (const auto &root : m_top.children)
        AppendNode(out, *root, root->name, true);
    return out;
}

RegNode *RegDocument::Find(const std::vector<std::string> &names) const
{
    // An empty list of names finds the top node; any missing name gives nullptr.
    const RegNode *node = &m_top;
    for (const std::string &n : names) {
        node = node->Child(n);
        if (!node)
            return nullptr;
    }
    return const_cast<RegNode *>(node);
}

RegNode &RegDocument::Create(const std::vector<std::string> &names)
{
    RegNode *node = &m_top;
    // Each step returns the existing child or adds one, so an empty list returns the top node.
    for (const std::string &n : names)
        node = &node->AddChild(n);
    return *node;
}

// Example: "ab" gives 61 00 62 00 00 00.
std::vector<uint8_t> RegStringData(std::string_view utf8)
{
    std::vector<uint8_t> data = Utf8ToUtf16Le(utf8);
    data.push_back(0);
    data.push_back(0);
    return data;
}

std::string RegDataToString(const std::vector<uint8_t> &data)
{
    // Halving drops an odd last byte.
    size_t units = data.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        // The text ends at the first zero unit: 61 00 00 00 62 00 gives "a".
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    return Utf16LeToUtf8(data.data(), units * 2);
}

// Example: {"a", "b"} gives 61 00 00 00 62 00 00 00 00 00, the final zero unit ending the list.
std::vector<uint8_t> RegMultiStringData(const std::vector<std::string> &strings)
{
    std::vector<uint8_t> data;
    for (const std::string &s : strings) {
        const std::vector<uint8_t> one = RegStringData(s);
        data.insert(data.end(), one.begin(), one.end());
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

std::vector<std::string> RegDataToMultiString(const std::vector<uint8_t> &data)
{
    std::vector<std::string> out;
    const size_t units = data.size() / 2;
    size_t start = 0;
    for (size_t i = 0; i < units; ++i) {
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
            // A zero unit right at a string's start is an empty string, which ends the list.
            if (i == start)
                return out;  // the empty string ends the list
            out.push_back(Utf16LeToUtf8(data.data() + 2 * start, (i - start) * 2));
            start = i + 1;
        }
    }
    // Units after the last terminator still form a string.
    if (start < units)
        out.push_back(Utf16LeToUtf8(data.data() + 2 * start,
                                    (units - start) * 2));  // unterminated last string
    return out;
}

}  // namespace myr
