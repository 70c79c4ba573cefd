// libFuzzer target for the list-file parser: any input gives a TmkError or a list of distinct,
// non-empty, single-line paths that survives being written out and parsed again.

#include "ListFile.h"
#include "TmkTypes.h"

#include <set>
#include <string>

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<std::string> paths = tmk::parseListFile(text);
        std::set<std::string> seen;
        std::string crlf;
        std::string lf;
        bool endsInCr = false;
        for (const std::string& p : paths) {
            require(!p.empty() && p.size() <= tmk::kMaxListLine);
            require(p.find('\n') == std::string::npos && p.find('\0') == std::string::npos);
            require(seen.insert(p).second);
            require(text.find(p) != std::string_view::npos);
            crlf += p + "\r\n";
            lf += p + "\n";
            endsInCr = endsInCr || p.back() == '\r';
        }
        // Only one carriage return before a line feed is a line ending, so CRLF endings keep
        // every path; line feeds alone lose a carriage return that ends a path.
        require(tmk::parseListFile(crlf) == paths);
        if (!endsInCr)
            require(tmk::parseListFile(lf) == paths);
    } catch (const tmk::TmkError&) {
    }
    return 0;
}
