// For the benchmark programs: a quiet host (the main half unless told, no window, messages
// counted and echoed when asked), the floor of a command, and the peers of "disasm 1"
// (GNU objdump and capstone), each writing its text to a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <capstone/capstone.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Runs a program found on PATH with these arguments (no shell between), its standard output
// written to the file out, as "disasm 1" writes its stage file; its exit status, or -1 when it
// could not be started.
inline int run_into(const std::vector<std::string>& args, const std::filesystem::path& out) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    const int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// capstone over MIPS32 little-endian words from addr on, one line of text per word written
// to the file out a megabyte at a time ("8C010000 addiu\t$sp, $sp, -0x18", a word capstone
// does not know as ".word"): the same job as "disasm 1" and objdump, text on disk included.
// The number of words capstone decoded, or -1 when it could not be opened.
inline long capstone_listing(const uint8_t* code, size_t size, uint64_t addr, const std::filesystem::path& out) {
    csh h;
    if (cs_open(CS_ARCH_MIPS, cs_mode(CS_MODE_MIPS32 | CS_MODE_LITTLE_ENDIAN), &h) != CS_ERR_OK) return -1;
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
        cs_close(&h);
        return -1;
    }
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    auto put = [&](const char* s, size_t n) {
        if (used + n > buf.size()) {
            std::fwrite(buf.data(), 1, used, f);
            used = 0;
        }
        std::memcpy(buf.data() + used, s, n);
        used += n;
    };
    static const char kHex[] = "0123456789ABCDEF";
    cs_insn* insn = cs_malloc(h);
    long known = 0;
    while (size >= 4) {
        char a[9];
        for (int k = 0; k < 8; ++k) a[k] = kHex[(addr >> (28 - 4 * k)) & 0xF];
        a[8] = ' ';
        put(a, 9);
        if (cs_disasm_iter(h, &code, &size, &addr, insn)) {
            ++known;
            put(insn->mnemonic, std::strlen(insn->mnemonic));
            put("\t", 1);
            put(insn->op_str, std::strlen(insn->op_str));
        } else {
            put(".word", 5);
            code += 4;
            size -= 4;
            addr += 4;
        }
        put("\n", 1);
    }
    std::fwrite(buf.data(), 1, used, f);
    std::fclose(f);
    cs_free(insn, 1);
    cs_close(&h);
    return known;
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
