// A quiet host for the benchmark programs: the main half unless told, no window, messages
// counted (and echoed when asked).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"

namespace w4::bench {

// The floor of a command: reading its inputs into memory, as the commands read them, and
// writing as many bytes as its output holds to a scratch file, with plain stdio buffering
// (ms).
inline double floor_ms(const std::vector<std::filesystem::path>& inputs, uint64_t out_bytes,
                       const std::filesystem::path& scratch) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> buf(1 << 20);
    std::string all;
    for (const auto& p : inputs) {
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) all.append(buf.data(), n);
            std::fclose(f);
        }
    }
    if (std::FILE* f = std::fopen(scratch.c_str(), "wb")) {
        for (uint64_t left = out_bytes; left;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
            std::fwrite(buf.data(), 1, n, f);
            left -= n;
        }
        std::fclose(f);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs a program found on PATH with these arguments (no shell between), its output thrown
// away; its exit status, or -1 when it could not be started.
inline int run_quiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class QuietHost : public Host {
public:
    explicit QuietHost(Folders f) : f_(std::move(f)) {}
    // Program folder and current directory = dir, firmware folder = dir/w4 (created).
    explicit QuietHost(const std::filesystem::path& dir) : f_{dir, dir, dir / "w4"} {
        std::filesystem::create_directories(f_.w4);
    }

    bool boot = false, c2 = false, test = false, echo = false;
    std::string t3 = "8C020344", text1;
    long messages = 0, updates = 0;
    std::string last;

    bool check1() const override { return boot; }
    bool check2() const override { return c2; }
    bool check3() const override { return test; }
    std::string text3() const override { return t3; }
    void set_text1(std::string_view t) override {
        text1.assign(t);
        ++updates;
    }
    void set_text2(std::string_view) override {}
    void process_events() override {}
    void message(std::string_view t) override {
        last.assign(t);
        ++messages;
        if (echo) std::printf("  message: %.*s\n", int(t.size()), t.data());
    }
    const Folders& folders() const override { return f_; }

private:
    Folders f_;
};

}  // namespace w4::bench
