#include "cfgfile.h"

#include "text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velko {

namespace {

constexpr std::string_view kHeaderUtf8 = ";MYRCFG 1 UTF-8";
constexpr std::string_view kHeaderWin31 = ";MYRCFG 1 WIN31";

bool IsBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

bool IsControl(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
}

// Bytes that need a closer look: control characters, DEL and everything above ASCII. A line of
// none of them needs no UTF-8 or control-character check; most lines of a file are like that.
struct PlainBytes {
    bool special[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0; c < 256; ++c)
            special[c] = c < 0x20 || c >= 0x7F;
    }
};
constexpr PlainBytes kPlain;

// The end of the line starting at pos ('\n' or the end of text); *plain when no byte before it
// needs a closer look.
size_t LineEnd(std::string_view text, size_t pos, bool *plain)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t i = pos;
    while (i < text.size() && !kPlain.special[p[i]])
        ++i;
    *plain = i == text.size() || p[i] == '\n';
    if (*plain)
        return i;
    const size_t end = text.find('\n', i);
    return end == std::string_view::npos ? text.size() : end;
}

// The setting rules; the UTF-8 check is left to the caller when the whole line had it already.
std::string SettingNameFault(std::string_view name, bool checkChars, bool checkUtf8)
{
    if (name.empty())
        return "empty setting name";
    if (name.size() > 127)
        return "setting name longer than 127 bytes";
    if ((checkChars && HasControlChar(name)) || (checkUtf8 && !IsValidUtf8(name)))
        return "control character or invalid UTF-8 in setting name";
    if (name[0] == '[' || name[0] == ';')
        return "setting name beginning with \"[\" or \";\"";
    return {};
}

std::string SettingValueFault(std::string_view value, bool checkChars, bool checkUtf8)
{
    if (value.size() > 1023)
        return "value longer than 1023 bytes";
    if (checkChars && std::any_of(value.begin(), value.end(), IsControl))
        return "control character in value";
    if (checkUtf8 && !IsValidUtf8(value))
        return "invalid UTF-8 in value";
    return {};
}

// Names below \DATABASES and \DRIVERS are aliases and drivers and follow their rules.
std::string CheckPathNames(const std::vector<std::string_view> &parts)
{
    if (parts.size() >= 2 &&
        (EqualNoCase(parts[0], "DATABASES") || EqualNoCase(parts[0], "DRIVERS"))) {
        std::string why = CheckObjectName(parts[1]);
        if (!why.empty())
            return (EqualNoCase(parts[0], "DATABASES") ? "alias \"" : "driver \"") +
                   std::string(parts[1]) + "\" " + why;
    }
    return {};
}

struct NoCaseHash {
    size_t operator()(std::string_view s) const
    {
        size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) *
                1099511628211ull;
        return h;
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualNoCase(a, b); }
};

}  // namespace

// Reads a configuration file into a tree whose names and settings point into the file's bytes.
class CfgReader {
public:
    static std::optional<CfgTree> Read(std::string bytes, CfgParseError *error, CfgForm *formOut);

private:
    explicit CfgReader(CfgTree &tree) : m_tree(tree) {}
    // The child of node named part (spelled as in the file, which outlives the tree), new or not.
    CfgNode &Child(CfgNode &node, std::string_view part);
    // The new child at pos of node, named part.
    CfgNode &Inserted(CfgNode &node, size_t pos, std::string_view part);
    // Puts the children that came out of order in their place, and trims long lists, once the
    // whole file is read.
    void Finish();

    struct ChildKey {
        const CfgNode *parent;
        std::string_view name;
    };
    struct ChildKeyHash {
        size_t operator()(const ChildKey &k) const
        {
            return NoCaseHash()(k.name) ^
                   (reinterpret_cast<uintptr_t>(k.parent) * 0x9E3779B97F4A7C15ull);
        }
    };
    struct ChildKeyEqual {
        bool operator()(const ChildKey &a, const ChildKey &b) const
        {
            return a.parent == b.parent && EqualNoCase(a.name, b.name);
        }
    };

    CfgTree &m_tree;
    // Files list their sections in path order, and each new child then goes last. From the first
    // section out of order on, children are appended and found through this index instead, and
    // sorted at the end: a large file in any order still loads in linear time.
    bool m_indexed = false;
    std::unordered_map<ChildKey, CfgNode *, ChildKeyHash, ChildKeyEqual> m_index;
    std::unordered_set<CfgNode *> m_unsorted;
    // The nodes with lists of children too long to share the arena's blocks.
    static constexpr uint32_t kLongList = CfgArena::kBlockSize / 2 / sizeof(CfgNode *);
    std::vector<CfgNode *> m_long;
};

CfgNode &CfgReader::Child(CfgNode &node, std::string_view part)
{
    const CfgArray<CfgNode *> *children = node.ChildrenArray();
    const uint32_t count = children ? children->count : 0;
    CfgNode *last = count ? children->Items()[count - 1] : nullptr;
    const int order = last ? CompareKey(last->Key(), part) : -1;
    if (!m_indexed) {
        if (order == 0)
            return *last;
        if (order < 0)
            return Inserted(node, count, part);
        std::vector<CfgNode *> pending{m_tree.m_root};
        while (!pending.empty()) {
            CfgNode *parent = pending.back();
            pending.pop_back();
            for (const auto &[key, child] : parent->Children()) {
                m_index.emplace(ChildKey{parent, key}, child);
                pending.push_back(child);
            }
        }
        m_indexed = true;
    }
    if (auto it = m_index.find(ChildKey{&node, part}); it != m_index.end())
        return *it->second;
    if (order >= 0)
        m_unsorted.insert(&node);
    CfgNode &child = Inserted(node, count, part);
    m_index.emplace(ChildKey{&node, child.Key()}, &child);
    return child;
}

CfgNode &CfgReader::Inserted(CfgNode &node, size_t pos, std::string_view part)
{
    CfgNode &child = node.InsertChild(pos, part.data(), part.size());
    if (node.ChildrenArray()->count == kLongList)
        m_long.push_back(&node);
    return child;
}

void CfgReader::Finish()
{
    // A long list keeps no room to grow: an edit that adds to it grows it again.
    for (CfgNode *node : m_long)
        node->TrimChildren();
    for (CfgNode *node : m_unsorted) {
        CfgNode **items = node->ChildrenArray()->Items();
        std::sort(
            items, items + node->ChildrenArray()->count,
            [](const CfgNode *a, const CfgNode *b) { return CompareKey(a->Key(), b->Key()) < 0; });
    }
}

std::optional<CfgTree> CfgReader::Read(std::string bytes, CfgParseError *error, CfgForm *formOut)
{
    auto fail = [&](int line, std::string message) -> std::optional<CfgTree> {
        if (error)
            *error = {line, std::move(message)};
        return std::nullopt;
    };
    // Whether the bytes are exactly what the writer makes of the tree read from them, so that a
    // later save may copy the parts that did not change.
    bool written = true;
    size_t start = 0;
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) {
        start = 3;
        written = false;
    }
    std::string_view firstLine = std::string_view(bytes).substr(start);
    firstLine = firstLine.substr(0, firstLine.find('\n'));
    if (firstLine.ends_with('\r'))
        firstLine.remove_suffix(1);
    const CfgForm found = firstLine == kHeaderWin31 ? CfgForm::Win31 : CfgForm::Utf8;
    if (found == CfgForm::Win31) {
        // line for line the same
        bytes =
            myr::EightBitToUtf8(std::string_view(bytes).substr(start), myr::EightBitCode::Latin1);
        start = 0;
        written = false;
    }
    if (bytes.empty() || bytes.back() != '\n')
        written = false;

    CfgTree tree;
    CfgReader reader(tree);
    tree.m_arena->Source() = std::move(bytes);
    const std::string_view text = std::string_view(tree.m_arena->Source()).substr(start);

    CfgNode *current = nullptr;
    std::vector<CfgSetting> settings;     // of the current section, until its end
    std::vector<std::string_view> names;  // of those settings
    std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual>
        settingNames;  // once a section is long
    constexpr size_t kLongSection = 16;
    std::vector<std::string_view> parts;
    std::vector<CfgNode *> chain, previousChain;
    bool afterBlank = false;
    auto endSection = [&] {
        if (current)
            current->AppendSettings(settings);
        settings.clear();
        names.clear();
        settingNames.clear();
    };

    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        bool plain = false;
        const size_t end = LineEnd(text, pos, &plain);
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!plain) {
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
                written = false;
            }
            if (line.find('\0') != std::string_view::npos)
                return fail(lineNo, "NUL byte in the line");
            if (found == CfgForm::Utf8 && !IsValidUtf8(line))
                return fail(lineNo, "the line is not valid UTF-8 text");
        }

        if (lineNo == 1) {
            if (line != kHeaderUtf8 && line != kHeaderWin31)
                return fail(1, "not a MYR configuration file (the first line must be \";MYRCFG 1 "
                               "UTF-8\" or \";MYRCFG 1 WIN31\")");
            continue;
        }
        if (line.empty()) {
            if (afterBlank)
                written = false;
            afterBlank = true;
            continue;
        }
        if (IsBlank(line) || line[0] == ';') {
            written = false;
            continue;
        }
        const bool header = line[0] == '[';
        if (afterBlank != header)
            written = false;  // the writer puts one empty line before each section and no other
        afterBlank = false;
        if (header) {
            endSection();
            if (line.back() != ']' || line.size() < 3)
                return fail(lineNo, "section header without its closing \"]\"");
            const std::string_view pathText = line.substr(1, line.size() - 2);
            auto malformed = [&] {
                return fail(lineNo,
                            "malformed configuration path \"" + std::string(pathText) + "\"");
            };
            if (pathText[0] != '\\' || pathText.size() < 2 || pathText.back() == '\\')
                return malformed();
            parts.clear();
            for (size_t i = 1; i <= pathText.size();) {
                size_t stop = pathText.find('\\', i);
                if (stop == std::string_view::npos)
                    stop = pathText.size();
                const std::string_view part = pathText.substr(i, stop - i);
                if (part.empty() || part.size() > 127 || (!plain && HasControlChar(part)))
                    return malformed();
                parts.push_back(part);
                i = stop + 1;
            }
            std::string why = CheckPathNames(parts);
            if (!why.empty())
                return fail(lineNo, why);
            chain.clear();
            CfgNode *node = tree.m_root;
            for (std::string_view part : parts) {
                node = &reader.Child(*node, part);
                if (node->Name().data() != part.data() && node->Name() != part)
                    written = false;  // the writer spells a name as it was first read
                chain.push_back(node);
            }
            if (node->HasSection())
                return fail(lineNo, "section \"" + std::string(pathText) + "\" appears twice");
            // The writer lists sections in path order; a file that does too can be copied.
            size_t same = 0;
            while (same < chain.size() && same < previousChain.size() &&
                   chain[same] == previousChain[same])
                ++same;
            if (same == chain.size() ||
                (same < previousChain.size() &&
                 CompareKey(chain[same]->Key(), previousChain[same]->Key()) < 0))
                written = false;
            std::swap(chain, previousChain);
            node->MarkSection();
            current = node;
            continue;
        }
        if (!current)
            return fail(lineNo, "setting outside of any section");
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail(lineNo, "expected NAME=VALUE");
        const std::string_view name = line.substr(0, eq);
        std::string why = SettingNameFault(name, !plain, false);
        if (why.empty())
            why = SettingValueFault(line.substr(eq + 1), !plain, false);
        if (!why.empty())
            return fail(lineNo, why);
        bool twice = false;
        if (names.size() < kLongSection) {
            twice = std::any_of(names.begin(), names.end(),
                                [&](std::string_view n) { return EqualNoCase(n, name); });
        } else {
            if (settingNames.empty())
                settingNames.insert(names.begin(), names.end());
            twice = !settingNames.insert(name).second;
        }
        if (twice)
            return fail(lineNo,
                        "setting \"" + std::string(name) + "\" appears twice in its section");
        settings.emplace_back(line.data());
        names.push_back(name);
    }
    endSection();
    reader.Finish();
    if (lineNo == 0)
        return fail(1, "empty file (the first line must be \";MYRCFG 1 UTF-8\")");
    if (afterBlank)
        written = false;
    tree.m_sourceIsWritten = written;
    if (formOut)
        *formOut = found;
    return tree;
}

std::string CheckSettingName(std::string_view name)
{
    return SettingNameFault(name, true, true);
}

std::string CheckSettingValue(std::string_view value)
{
    return SettingValueFault(value, true, true);
}

std::optional<CfgTree> ParseCfgBytes(std::string bytes, CfgParseError *error, CfgForm *form)
{
    return CfgReader::Read(std::move(bytes), error, form);
}

std::optional<CfgTree> ParseCfgText(std::string_view bytes, CfgParseError *error, CfgForm *form)
{
    return CfgReader::Read(std::string(bytes), error, form);
}

void AppendNodeText(const CfgNode &node, std::string &path, std::string_view eol, std::string &out,
                    bool recurse)
{
    if (node.HasSection() || node.Children().empty()) {
        out += eol;
        out += '[';
        out += path;
        out += ']';
        out += eol;
        for (const CfgSetting &s : node.Settings()) {
            out += s.Text();
            out += eol;
        }
    }
    if (!recurse)
        return;
    for (const auto &[key, child] : node.Children()) {
        const size_t mark = path.size();
        path += '\\';
        path += child->Name();
        AppendNodeText(*child, path, eol, out, true);
        path.resize(mark);
    }
}

std::string_view CfgHeader(CfgForm form)
{
    return form == CfgForm::Win31 ? kHeaderWin31 : kHeaderUtf8;
}

std::optional<std::string> SerializeCfg(const CfgTree &tree, CfgForm form, std::string *error)
{
    const std::string_view eol = form == CfgForm::Win31 ? "\r\n" : "\n";
    std::string text;
    text.reserve(std::max<size_t>(tree.Source().size() + 4096, 1 << 16));
    text += CfgHeader(form);
    text += eol;
    std::string path;
    for (const auto &[key, child] : tree.Root().Children()) {
        path = "\\";
        path += child->Name();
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
        if (!myr::Utf8ToEightBit(line, myr::EightBitCode::Latin1, legacy)) {
            if (error) {
                std::string what(line.substr(0, line.size() - 2));
                *error =
                    section.empty() || what[0] == '['
                        ? "the configuration path \"" + section +
                              "\" has a character that the WIN31 form (ISO-8859-1) cannot hold"
                        : "setting \"" + what + "\" in section \"" + section +
                              "\" has a character that the WIN31 form (ISO-8859-1) cannot hold";
            }
            return std::nullopt;
        }
        start = end + 1;
    }
    return legacy;
}

// ------------------------------------------------------------------------------------------------
// Saving only what changed

void CfgChanges::Add(const std::vector<std::string> &path)
{
    if (path.empty())
        all = true;
    else if (path.size() == 1)
        groups.insert(UpperKey(path[0]));
    else
        objects.emplace(UpperKey(path[0]), UpperKey(path[1]));
}

void CfgChanges::Clear()
{
    all = false;
    groups.clear();
    objects.clear();
}

namespace {

// Text as the writer lays it out: a line beginning with "[" is a section header, and the text of
// an object (the sections below one first and second path component) runs from the line break
// before its first header to the one before the next object's.
class WrittenText {
public:
    explicit WrittenText(std::string_view text) : m_text(text), m_body(text.find('\n') + 1) {}

    // Where the text of the first object at (or with after, after) group and child begins;
    // without child, groups alone are compared. The end of the text when there is none.
    size_t ObjectStart(std::string_view group, std::optional<std::string_view> child,
                       bool after) const
    {
        auto reached = [&](size_t header) {
            if (header == m_text.size())
                return true;
            const int order = Compare(header, group, child);
            return after ? order > 0 : order >= 0;
        };
        size_t lo = m_body, hi = m_text.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const size_t header = NextHeader(mid);
            if (reached(header))
                hi = mid;
            else
                lo = header + 1;
        }
        const size_t header = NextHeader(lo);
        return header == m_text.size() ? header : header - 1;
    }

private:
    // The first header at or after pos ("[" at the start of a line), or the end of the text.
    size_t NextHeader(size_t pos) const
    {
        if (pos >= m_text.size())
            return m_text.size();
        if (m_text[pos] == '[' && m_text[pos - 1] == '\n')
            return pos;
        const size_t at = m_text.find("\n[", pos);
        return at == std::string_view::npos ? m_text.size() : at + 1;
    }

    // The header at pos against group (and child): negative when it comes first.
    int Compare(size_t pos, std::string_view group, std::optional<std::string_view> child) const
    {
        std::string_view path = m_text.substr(pos + 2);  // after "[\"
        path = path.substr(0, path.find('\n') - 1);      // without "]"
        const size_t cut = path.find('\\');
        const int byGroup = -CompareKey(group, path.substr(0, cut));
        if (byGroup != 0 || !child)
            return byGroup;
        std::string_view rest =
            cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        return -CompareKey(*child, rest.substr(0, rest.find('\\')));
    }

    std::string_view m_text;
    size_t m_body;
};

}  // namespace

std::vector<std::string_view> CfgSplice::Views(std::string_view base) const
{
    std::vector<std::string_view> views;
    views.reserve(runs.size());
    for (const Run &run : runs)
        views.push_back((run.written ? std::string_view(text) : base).substr(run.offset, run.size));
    return views;
}

CfgSplice SpliceCfg(const CfgTree &tree, std::string_view base, const CfgChanges &changes)
{
    CfgSplice out;
    if (changes.all) {
        out.text = *SerializeCfg(tree, CfgForm::Utf8, nullptr);
        out.runs.push_back({true, 0, out.text.size()});
        return out;
    }
    const WrittenText written(base);
    size_t copied = 0;
    std::string path;
    auto add = [&](bool fromText, size_t offset, size_t size) {
        if (size == 0)
            return;
        if (!out.runs.empty() && out.runs.back().written == fromText &&
            out.runs.back().offset + out.runs.back().size == offset)
            out.runs.back().size += size;
        else
            out.runs.push_back({fromText, offset, size});
    };
    // Takes base up to begin, writes the node (or nothing when it is gone) and skips base to end.
    auto replace = [&](size_t begin, size_t end, const CfgNode *node, bool recurse) {
        add(false, copied, begin - copied);
        if (node) {
            const size_t from = out.text.size();
            AppendNodeText(*node, path, "\n", out.text, recurse);
            add(true, from, out.text.size() - from);
        }
        copied = end;
    };
    std::set<std::string> groups = changes.groups;
    for (const auto &object : changes.objects)
        groups.insert(object.first);
    for (const std::string &groupKey : groups) {
        const CfgNode *group = tree.Root().Child(groupKey);
        path = "\\";
        if (group)
            path += group->Name();
        if (changes.groups.count(groupKey)) {
            replace(written.ObjectStart(groupKey, std::nullopt, false),
                    written.ObjectStart(groupKey, std::nullopt, true), group, true);
            continue;
        }
        // The group's own section: also how a group without children is written.
        replace(written.ObjectStart(groupKey, "", false), written.ObjectStart(groupKey, "", true),
                group, false);
        for (auto it = changes.objects.lower_bound({groupKey, ""});
             it != changes.objects.end() && it->first == groupKey; ++it) {
            const CfgNode *child = group ? group->Child(it->second) : nullptr;
            const size_t mark = path.size();
            if (child) {
                path += '\\';
                path += child->Name();
            }
            replace(written.ObjectStart(groupKey, it->second, false),
                    written.ObjectStart(groupKey, it->second, true), child, true);
            path.resize(mark);
        }
    }
    add(false, copied, base.size() - copied);
    return out;
}

std::string SpliceCfgText(const CfgTree &tree, std::string_view base, const CfgChanges &changes)
{
    const CfgSplice splice = SpliceCfg(tree, base, changes);
    std::string out;
    for (std::string_view view : splice.Views(base))
        out.append(view);
    return out;
}

}  // namespace velko
