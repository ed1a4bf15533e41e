// Fake systemctl for the service state queries. Every call appends its
// arguments as one line to $ZEPHLINK_HOME/systemctl.calls. "show" prints one
// block per unit argument (a name ending ".service"): LoadState and
// ActiveState from the lines "<unit> <load> <active>" of
// $ZEPHLINK_HOME/systemctl.states, not-found/inactive for any other unit.
// When $ZEPHLINK_HOME/systemctl.broken exists it prints nothing and exits 1.
// When $ZEPHLINK_HOME/systemctl.follow exists, a unit not in the table acts
// as systemd would on the unit files of $ZEPHLINK_UNIT_DIR: loaded while its
// file is there, "start" makes it active (exit 5 "not found" without a file),
// "stop" inactive again; the active ones are marked by the files
// $ZEPHLINK_HOME/systemctl.active.<unit>.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

int main(int argc, char** argv)
{
    const char* env = std::getenv("ZEPHLINK_HOME");
    const std::string home = env && *env ? env : "/tmp";
    {
        std::ofstream calls(home + "/systemctl.calls", std::ios::app);
        for (int i = 1; i < argc; ++i)
            calls << (i > 1 ? " " : "") << argv[i];
        calls << "\n";
    }
    if (std::ifstream(home + "/systemctl.broken").good())
        return 1;
    const bool follow = std::ifstream(home + "/systemctl.follow").good();
    const char* unitEnv = std::getenv("ZEPHLINK_UNIT_DIR");
    const std::string unitDir = std::string(unitEnv && *unitEnv ? unitEnv : "/etc/systemd/system") + "/";
    const auto unitFile = [&](const std::string& unit) { return std::ifstream(unitDir + unit).good(); };
    const auto marker = [&](const std::string& unit) { return home + "/systemctl.active." + unit; };
    if (follow && argc >= 2 && (std::string(argv[1]) == "start" || std::string(argv[1]) == "stop")) {
        const bool start = std::string(argv[1]) == "start";
        for (int i = 2; i < argc; ++i) {
            const std::string unit = argv[i];
            if (unit.rfind("--", 0) == 0)
                continue;
            if (start && !unitFile(unit))
                return 5;
            if (start)
                std::ofstream(marker(unit)) << "active\n";
            else
                std::remove(marker(unit).c_str());
        }
        return 0;
    }
    if (argc < 2 || std::string(argv[1]) != "show")
        return 0;

    std::map<std::string, std::pair<std::string, std::string>> states;
    std::ifstream table(home + "/systemctl.states");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string unit, load, active;
        if (in >> unit >> load >> active)
            states[unit] = {load, active};
    }
    bool first = true;
    for (int i = 2; i < argc; ++i) {
        const std::string unit = argv[i];
        if (unit.size() < 8 || unit.compare(unit.size() - 8, 8, ".service") != 0)
            continue;
        auto it = states.find(unit);
        std::string load = it == states.end() ? "not-found" : it->second.first;
        std::string active = it == states.end() ? "inactive" : it->second.second;
        if (it == states.end() && follow && unitFile(unit)) {
            load = "loaded";
            active = std::ifstream(marker(unit)).good() ? "active" : "inactive";
        }
        std::printf("%sLoadState=%s\nActiveState=%s\n", first ? "" : "\n", load.c_str(), active.c_str());
        first = false;
    }
    return 0;
}
