// The least a program needs to list the aliases of a configuration file: read it whole, keep
// the name and the driver type (TYPE in the DB INFO section) of each alias, print how many.
// engine_bench measures the engine against it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONFIGFILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = std::move(all).str();

    constexpr std::string_view prefix = "[\\DATABASES\\";
    constexpr std::string_view suffix = "\\DB INFO]";
    std::vector<std::pair<std::string, std::string>> aliases;
    std::string_view alias;  // of the DB INFO section being read
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.starts_with('[')) {
            alias = line.starts_with(prefix) && line.ends_with(suffix)
                        ? line.substr(prefix.size(), line.size() - prefix.size() - suffix.size())
                        : std::string_view();
        } else if (!alias.empty() && line.starts_with("TYPE=")) {
            aliases.emplace_back(alias, line.substr(5));
        }
    }
    std::printf("%zu\n", aliases.size());
    return 0;
}
