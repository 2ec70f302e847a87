// The names of the data sources of odbc.ini as the driver manager lists them, one "[NAME]" a
// line: the call `odbcinst -q -s` makes, given room for every name (odbcinst stops after the
// names that fit its buffer). The baseline of cli_bench's listings.
#include <odbcinst.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main()
{
    // Room for every name: grown until the names end before the room does.
    for (int size = 1 << 20; size > 0 && size <= (1 << 30); size *= 4) {
        const std::unique_ptr<char[]> names(new char[size_t(size)]);
        const int length =
            SQLGetPrivateProfileString(nullptr, nullptr, "", names.get(), size, "odbc.ini");
        if (length < 0)
            return 1;
        if (length >= size - 2)
            continue;
        std::string out;
        for (const char *name = names.get(); *name; name += std::strlen(name) + 1) {
            out += '[';
            out += name;
            out += "]\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    return 1;
}
