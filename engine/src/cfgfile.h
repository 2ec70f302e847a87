// The text form of configuration files: reading (with file and line in every error) and writing,
// in the UTF-8 form or the legacy "WIN31" form (CR LF, ISO-8859-1).
#pragma once

#include "cfgtree.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko {

enum class CfgForm { Utf8, Win31 };

struct CfgParseError {
    int line = 0;  // 1-based; 0 when the error is about the whole file
    std::string message;
};

// Parses the bytes of a configuration file. Nothing is returned half-read: either the whole
// tree or an error.
std::optional<CfgTree> ParseCfgText(std::string_view bytes, CfgParseError *error,
                                    CfgForm *form = nullptr);
// The same, the tree keeping the bytes themselves (a large file is not copied).
std::optional<CfgTree> ParseCfgBytes(std::string bytes, CfgParseError *error,
                                     CfgForm *form = nullptr);

// The bytes of a configuration file. nullopt with *error when the legacy form cannot hold a
// character of some name or value (the error names the section and setting).
std::optional<std::string> SerializeCfg(const CfgTree &tree, CfgForm form, std::string *error);

// What changed in a tree since its UTF-8 bytes were last written or read: everything, whole
// first-level groups, or objects (upper-case first and second path components, such as
// DATABASES and an alias name).
struct CfgChanges {
    bool all = false;
    std::set<std::string> groups;
    std::set<std::pair<std::string, std::string>> objects;
    // Records a change of the object at path (its first two components count).
    void Add(const std::vector<std::string> &path);
    void Clear();
};

// The UTF-8 bytes of a tree as runs of bytes that follow each other: runs of the base (the bytes
// the writer gave for the tree before the changes) and runs of the text written for the changed
// objects. Nothing of the base is copied.
struct CfgSplice {
    struct Run {
        bool written;  // from text, else from the base
        size_t offset;
        size_t size;
    };
    std::string text;  // the changed objects as written
    std::vector<Run> runs;
    // The runs as views onto base and text.
    std::vector<std::string_view> Views(std::string_view base) const;
};
CfgSplice SpliceCfg(const CfgTree &tree, std::string_view base, const CfgChanges &changes);

// The same bytes in one string.
std::string SpliceCfgText(const CfgTree &tree, std::string_view base, const CfgChanges &changes);

// The first line of a file in that form.
std::string_view CfgHeader(CfgForm form);
// Appends the sections of node (whose path is path) in file order; with recurse false only the
// node's own section. path is restored on return.
void AppendNodeText(const CfgNode &node, std::string &path, std::string_view eol, std::string &out,
                    bool recurse);

// Limits shared by the file reader and the interface, so that whatever is stored can be saved
// and read back. Empty when fine, else the reason.
std::string CheckSettingName(std::string_view name);
std::string CheckSettingValue(std::string_view value);

}  // namespace velko
