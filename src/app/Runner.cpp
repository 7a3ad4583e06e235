#include "app/Runner.h"

#include <filesystem>
#include <new>

#include "app/Install.h"
#include "toolkit/Stop.h"

namespace w4 {

RunResult run_command(const CommandRow& row, Host& host) {
    RunResult r;
    try {
        r.outcome = call_command(row, host) ? Outcome::finished : Outcome::ended_early;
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
    const std::filesystem::path program = default_program_folder();
    return Folders{program, std::filesystem::current_path(), program / "w4"};
}

}  // namespace w4
