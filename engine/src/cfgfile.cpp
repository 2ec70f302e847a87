#include "cfgfile.h"

#include "text.h"


namespace velko {

namespace {

constexpr std::string_view kHeaderUtf8 = ";MYRCFG 1 UTF-8";
constexpr std::string_view kHeaderWin31 = ";MYRCFG 1 WIN31";

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 to ISO-8859-1; false when a character lies above U+00FF.
bool Utf8ToLatin1(std::string_view text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (cp > 0xFF)
                return false;
            out += char(cp);
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool IsBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// Names below \DATABASES and \DRIVERS are aliases and drivers and follow their rules.
std::string CheckPathNames(const std::vector<std::string>& parts)
{
    if (parts.size() >= 2 && (EqualNoCase(parts[0], "DATABASES") || EqualNoCase(parts[0], "DRIVERS"))) {
        std::string why = CheckObjectName(parts[1]);
        if (!why.empty())
            return (EqualNoCase(parts[0], "DATABASES") ? "alias \"" : "driver \"") + parts[1] + "\" " + why;
    }
    return {};
}

}  // namespace

std::string CheckSettingName(std::string_view name)
{
    if (name.empty())
        return "empty setting name";
    if (name.size() > 127)
        return "setting name longer than 127 bytes";
    if (HasControlChar(name) || !IsValidUtf8(name))
        return "control character or invalid UTF-8 in setting name";
    if (name[0] == '[' || name[0] == ';')
        return "setting name beginning with \"[\" or \";\"";
    return {};
}

std::string CheckSettingValue(std::string_view value)
{
    if (value.size() > 1023)
        return "value longer than 1023 bytes";
    for (char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return "control character in value";
    if (!IsValidUtf8(value))
        return "invalid UTF-8 in value";
    return {};
}

std::optional<CfgTree> ParseCfgText(std::string_view bytes, CfgParseError* error, CfgForm* form)
{
    auto fail = [&](int line, std::string message) -> std::optional<CfgTree> {
        if (error)
            *error = {line, std::move(message)};
        return std::nullopt;
    };
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    CfgTree tree;
    CfgNode* current = nullptr;
    CfgForm found = CfgForm::Utf8;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        if (raw.find('\0') != std::string_view::npos)
            return fail(lineNo, "NUL byte in the line");

        std::string decoded;
        if (found == CfgForm::Win31) {
            decoded = Latin1ToUtf8(raw);
        } else {
            if (!IsValidUtf8(raw))
                return fail(lineNo, "the line is not valid UTF-8 text");
            decoded = std::string(raw);
        }
        std::string_view line = decoded;

        if (lineNo == 1) {
            if (line == kHeaderUtf8)
                found = CfgForm::Utf8;
            else if (line == kHeaderWin31)
                found = CfgForm::Win31;
            else
                return fail(1, "not a MYR configuration file (the first line must be \";MYRCFG 1 UTF-8\" or \";MYRCFG 1 WIN31\")");
            continue;
        }
        if (IsBlank(line) || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                return fail(lineNo, "section header without its closing \"]\"");
            std::string_view pathText = line.substr(1, line.size() - 2);
            auto parts = SplitPath(pathText);
            if (!parts || parts->empty() || pathText[0] != '\\')
                return fail(lineNo, "malformed configuration path \"" + std::string(pathText) + "\"");
            std::string why = CheckPathNames(*parts);
            if (!why.empty())
                return fail(lineNo, why);
            CfgNode& node = tree.Ensure(*parts);
            if (node.HasSection())
                return fail(lineNo, "section \"" + std::string(pathText) + "\" appears twice");
            node.MarkSection();
            current = &node;
            continue;
        }
        if (!current)
            return fail(lineNo, "setting outside of any section");
        NameValue nv = SplitNameValue(line);
        if (!nv.hasEquals)
            return fail(lineNo, "expected NAME=VALUE");
        std::string why = CheckSettingName(nv.name);
        if (why.empty())
            why = CheckSettingValue(nv.value);
        if (!why.empty())
            return fail(lineNo, why);
        if (current->Section().Find(nv.name))
            return fail(lineNo, "setting \"" + nv.name + "\" appears twice in its section");
        current->Section().Set(nv.name, nv.value);
    }
    if (lineNo == 0)
        return fail(1, "empty file (the first line must be \";MYRCFG 1 UTF-8\")");
    if (form)
        *form = found;
    return tree;
}

void AppendNodeText(const CfgNode& node, std::string& path, std::string_view eol, std::string& out, bool recurse)
{
    if (node.HasSection() || node.Children().empty()) {
        out += eol;
        out += '[';
        out += path;
        out += ']';
        out += eol;
        for (const CfgEntry& e : node.Section().Entries()) {
            out += e.name;
            out += '=';
            out += e.value;
            out += eol;
        }
    }
    if (!recurse)
        return;
    for (const auto& [key, child] : node.Children()) {
        const size_t mark = path.size();
        path += '\\';
        path += child->Name();
        AppendNodeText(*child, path, eol, out, true);
        path.resize(mark);
    }
}

std::string_view CfgHeader(CfgForm form) { return form == CfgForm::Win31 ? kHeaderWin31 : kHeaderUtf8; }

std::optional<std::string> SerializeCfg(const CfgTree& tree, CfgForm form, std::string* error)
{
    const std::string_view eol = form == CfgForm::Win31 ? "\r\n" : "\n";
    std::string text;
    text.reserve(1 << 16);
    text += CfgHeader(form);
    text += eol;
    std::string path;
    for (const auto& [key, child] : tree.Root().Children()) {
        path = "\\" + child->Name();
        AppendNodeText(*child, path, eol, text, true);
    }
    if (form == CfgForm::Utf8)
        return text;
    std::string legacy;
    legacy.reserve(text.size());
    size_t start = 0;
    // Convert line by line so that the error can name what cannot be held.
    std::string section;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, end - start + 1);
        if (!line.empty() && line[0] == '[')
            section = std::string(line.substr(1, line.find(']') - 1));
        if (!Utf8ToLatin1(line, legacy)) {
            if (error) {
                std::string what(line.substr(0, line.size() - 2));
                *error = section.empty() || what[0] == '['
                             ? "the configuration path \"" + section + "\" has a character that the WIN31 form (ISO-8859-1) cannot hold"
                             : "setting \"" + what + "\" in section \"" + section + "\" has a character that the WIN31 form (ISO-8859-1) cannot hold";
            }
            return std::nullopt;
        }
        start = end + 1;
    }
    return legacy;
}

}  // namespace velko
