// Two runs of the built w4 at once on one work folder (two windows, a script beside the
// window), many times over: afterwards every output exists and is a complete output of one of
// the runs, both runs finished, and no side file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <set>

#include "CliWork.h"
#include "TestSupport.h"
#include "toolkit/File_IO.h"

extern char** environ;

using namespace w4;
using namespace w4::test;

namespace {

const std::string kW4 = W4_BINARY_DIR "/w4";

// Starts the w4 program over the work folder; its standard output and error go to log.
pid_t start_w4(const Work& w, const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> all = {
        kW4, "--dir", w.path().string(), "--w4", (w / "w4").string(), "--cwd", (w / "cwd").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, kW4.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(e, 0) << "cannot start " << kW4;
    return e == 0 ? pid : -1;
}

// The exit status of a run; 128 + the signal when one ended it.
int wait_w4(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// For each output, the complete files it may hold.
using Allowed = std::map<std::string, std::set<std::string>>;

// What is wrong with the outputs of the folder: "" when each exists and is one of its allowed
// files and no side file is left beside them.
std::string faults_of(const Work& w, const Allowed& allowed) {
    std::string faults;
    for (const auto& [name, files] : allowed) {
        if (!fs::exists(w / name))
            faults += name + " is missing; ";
        else if (!files.count(read_file(w / name)))
            faults += name + " is not a complete output of a run; ";
    }
    for (const auto& e : fs::recursive_directory_iterator(w.path()))
        if (is_side_file_name(e.path().filename().string())) faults += e.path().filename().string() + " is left; ";
    return faults;
}

const std::vector<std::string> kStages = {"asm.1", "asm.2", "asm.3", "asm.4", "asm.5", "a"};

// A work folder with both halves run through once, one after the other, and what each output
// may hold afterwards: its file from that run (all_out.bas: either half's).
Allowed run_once(const Work& w, const TempDir& logs) {
    w.firmware();
    Allowed allowed;
    for (const char* half : {"--boot", "--main"}) {
        EXPECT_EQ(wait_w4(start_w4(w, {half, "all"}, logs / "once")), 0) << read_file(logs / "once");
        const std::string p = std::string(half) == "--boot" ? "00000." : "10000.";
        for (const auto& s : kStages) allowed[p + s].insert(read_file(w / (p + s)));
        allowed["cwd/all_out.bas"].insert(read_file(w / "cwd/all_out.bas"));
    }
    allowed["w4/8C000000.mem"].insert(read_file(w / "w4/8C000000.mem"));
    return allowed;
}

}  // namespace

TEST(TwoRunsAtOnce, EveryOutputIsACompleteOutputOfOneOfTheRuns) {
    Work w;
    TempDir logs;
    const Allowed allowed = run_once(w, logs);
    ASSERT_EQ(faults_of(w, allowed), "");
    struct Pair {
        std::vector<std::string> a, b;
        int rounds;
    } pairs[] = {
        {{"--boot", "dop-obr-1-2"}, {"--boot", "dop-obr-1-2"}, 60},
        {{"--main", "dop-obr-1-2"}, {"--main", "dop-obr-1-2"}, 10},
        {{"--main", "to-basic-5"}, {"--boot", "to-basic-5"}, 10},
        {{"--boot", "all"}, {"--main", "all"}, 6},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.a[0] + " " + p.a[1] + " beside " + p.b[0] + " " + p.b[1]);
        for (int round = 1; round <= p.rounds; ++round) {
            const pid_t a = start_w4(w, p.a, logs / "a"), b = start_w4(w, p.b, logs / "b");
            const int rc_a = wait_w4(a), rc_b = wait_w4(b);
            ASSERT_EQ(rc_a, 0) << "round " << round << ": " << read_file(logs / "a");
            ASSERT_EQ(rc_b, 0) << "round " << round << ": " << read_file(logs / "b");
            ASSERT_EQ(faults_of(w, allowed), "") << "round " << round;
        }
    }
}

TEST(TwoRunsAtOnce, TheCheckFindsAMissingOutputAPartOfOneAndALeftSideFile) {
    Work w;
    TempDir logs;
    const Allowed allowed = run_once(w, logs);
    const std::string full = read_file(w / "00000.asm.2");
    write_file(w / "00000.asm.2", full.substr(0, full.size() / 2));
    fs::remove(w / "10000.asm.3");
    write_file(w / "cwd/.all_out.bas.w4-Ab3xQ9", "");
    EXPECT_EQ(
        faults_of(w, allowed),
        "00000.asm.2 is not a complete output of a run; 10000.asm.3 is missing; .all_out.bas.w4-Ab3xQ9 is left; ");
}
