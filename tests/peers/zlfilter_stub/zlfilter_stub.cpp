// Test filter library: what it does is chosen by the settings name in the
// block ("upper", "delete", "fill", "echo"; a path's base name counts).
// Returns the length of the text it was given. Loaded with
// ZLFILTER_LOAD_MARK set, it appends a line to that file as it loads, so a
// test sees whether it was loaded at all (a library's code runs at its load).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string field(const uint8_t* block, int first, int size)
{
    std::string s;
    for (int i = first; i < first + size && block[i] != 0; ++i)
        s += char(block[i]);
    return s;
}

std::string baseName(std::string s)
{
    const auto slash = s.find_last_of('/');
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    const auto dot = s.find('.');
    if (dot != std::string::npos)
        s = s.substr(0, dot);
    return s;
}

__attribute__((constructor)) void markLoad()
{
    if (const char* mark = std::getenv("ZLFILTER_LOAD_MARK"))
        if (FILE* f = std::fopen(mark, "ab")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t RunFilter(uint8_t* block)
{
    const std::string settings = baseName(field(block, 0, 200));
    const std::string text = field(block, 601, 15399);
    if (settings == "upper") {
        for (int i = 601; i < 16000 && block[i] != 0; ++i)
            if (block[i] >= 'a' && block[i] <= 'z')
                block[i] = uint8_t(block[i] - 'a' + 'A');
    } else if (settings == "delete") {
        block[601] = 0;
    } else if (settings == "unchanged") {
        std::strcpy(reinterpret_cast<char*>(block + 601), "~~~UNCHANGED~~~");
    } else if (settings == "fill") {
        std::memset(block + 601, 'x', 16000 - 601);
    } else if (settings == "echo") {
        const std::string debug = field(block, 200, 200);
        if (FILE* f = std::fopen(debug.c_str(), block[400] ? "ab" : "wb")) {
            std::fprintf(f, "settings=%s\ndebug=%s\nappend=%d\nexchange=%s\ntext=%s\n",
                         field(block, 0, 200).c_str(), debug.c_str(), int(block[400]),
                         field(block, 401, 200).c_str(), text.c_str());
            std::fclose(f);
        }
    }
    return int16_t(text.size());
}
