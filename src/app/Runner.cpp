#include "app/Runner.h"

#include <filesystem>
#include <new>

#include "toolkit/Stop.h"

namespace w4 {

RunResult run_command(const CommandRow& row, Host& host) {
    RunResult r;
    try {
        r.outcome = row.run(host) ? Outcome::finished : Outcome::ended_early;
    } catch (const Stop& s) {
        r.outcome = s.kind() == StopKind::halt ? Outcome::halted : Outcome::stopped;
        r.report = std::string(row.caption) + ": " + s.what();
    } catch (const std::bad_alloc&) {
        r.outcome = Outcome::stopped;
        r.report = std::string(row.caption) + ": stop: out of memory";
    } catch (const std::exception& e) {
        r.outcome = Outcome::stopped;
        r.report = std::string(row.caption) + ": stop: " + e.what();
    }
    return r;
}

Folders default_folders() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path program = ec ? fs::current_path() : exe.parent_path();
    return Folders{program, fs::current_path(), program / "w4"};
}

}  // namespace w4
