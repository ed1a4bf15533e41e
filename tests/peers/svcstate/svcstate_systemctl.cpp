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
// When $ZEPHLINK_HOME/systemctl.run exists as well, the units run as systemd
// would run them, for the stop's tests: "start" starts the unit file's
// ExecStart= program (its own session, INVOCATION_ID set, as systemd starts
// it, its standard streams on /dev/null) and keeps its pid in $ZEPHLINK_HOME/systemctl.pid.<unit>; "stop"
// sends that process SIGTERM (KillMode=process); a unit is active while
// its process lives.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The ExecStart= program of a unit file: the quoted path the family writes.
std::string execStartOf(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ExecStart=", 0) != 0)
            continue;
        std::string path = line.substr(10);
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        return path;
    }
    return std::string();
}

// Whether pid is a live process (a zombie is not).
bool alive(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() || all[close + 2] != 'Z';
}

pid_t pidIn(const std::string& file)
{
    std::ifstream in(file);
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

// Starts program detached (a grandchild, so that nobody waits for it here)
// and returns its pid, or -1.
pid_t startDetached(const std::string& program)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(fds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(fds[1]);
            ::setsid();
            // systemd hands a unit its journal, never its caller's pipes.
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2 && null >= 0; ++fd)
                ::dup2(null, fd);
            ::setenv("INVOCATION_ID", "0123456789abcdef0123456789abcdef", 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const ssize_t n = ::write(fds[1], &grandchild, sizeof grandchild);
        ::_exit(n == ssize_t(sizeof grandchild) ? 0 : 1);
    }
    ::close(fds[1]);
    pid_t started = -1;
    if (::read(fds[0], &started, sizeof started) != ssize_t(sizeof started))
        started = -1;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return started;
}

}  // namespace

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
    const bool run = follow && std::ifstream(home + "/systemctl.run").good();
    const auto pidFile = [&](const std::string& unit) { return home + "/systemctl.pid." + unit; };
    if (follow && argc >= 2 && (std::string(argv[1]) == "start" || std::string(argv[1]) == "stop")) {
        const bool start = std::string(argv[1]) == "start";
        for (int i = 2; i < argc; ++i) {
            std::string unit = argv[i];
            if (unit.rfind("--", 0) == 0)
                continue;
            // A name without a suffix is a service, as systemd takes it.
            if (unit.find('.') == std::string::npos)
                unit += ".service";
            if (start && !unitFile(unit))
                return 5;
            if (run && start) {
                if (alive(pidIn(pidFile(unit))))
                    continue;
                const pid_t pid = startDetached(execStartOf(unitDir + unit));
                if (pid <= 0)
                    return 1;
                std::ofstream(pidFile(unit)) << pid << "\n";
                continue;
            }
            if (run) {
                const pid_t pid = pidIn(pidFile(unit));
                if (alive(pid))
                    ::kill(pid, SIGTERM);
                continue;
            }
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
            active = (run ? alive(pidIn(pidFile(unit))) : std::ifstream(marker(unit)).good()) ? "active" : "inactive";
        }
        std::printf("%sLoadState=%s\nActiveState=%s\n", first ? "" : "\n", load.c_str(), active.c_str());
        first = false;
    }
    return 0;
}
