#include "toolkit/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace w4 {

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun r;
    if (argv.empty()) {
        r.error = "no program named";
        return r;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (e != 0) {
        r.not_found = e == ENOENT;
        r.error = std::strerror(e);
        return r;
    }
    r.started = true;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno == EINTR) continue;
        r.status = -1;
        r.error = std::strerror(errno);
        return r;
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return r;
}

}  // namespace w4
