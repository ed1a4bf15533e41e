// Marker stub: appends "<name> <arguments>" as one line to
// $ZEPHLINK_HOME/<name>.marker and exits 0.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* home = std::getenv("ZEPHLINK_HOME");
    const std::string file = std::string(home && *home ? home : "/tmp") + "/" STUB_NAME ".marker";
    FILE* f = std::fopen(file.c_str(), "a");
    if (!f)
        return 1;
    std::fputs(STUB_NAME, f);
    for (int i = 1; i < argc; ++i) {
        std::fputc(' ', f);
        std::fputs(argv[i], f);
    }
    std::fputc('\n', f);
    std::fclose(f);
    return 0;
}
