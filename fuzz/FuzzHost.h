// A quiet host over one scratch folder per fuzzing process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "toolkit/Host.h"
#include "toolkit/Stop.h"

namespace w4::fuzz {

namespace fs = std::filesystem;

// The scratch folder of this process under the temporary folder, made on first use and
// removed when the process ends normally (a crash leaves it to be looked at).
class Scratch {
public:
    Scratch() : root_(fs::temp_directory_path()) {
        std::string tmpl = (root_ / "w4fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        fs::create_directories(dir_ / "w4");
        fs::create_directories(dir_ / "cwd");
    }
    ~Scratch() {
        // Only the folder made here: a w4fuzz- folder right inside the temporary folder.
        std::error_code ec;
        if (!dir_.empty() && !root_.empty() && dir_.parent_path() == root_ &&
            dir_.filename().string().rfind("w4fuzz-", 0) == 0)
            fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return dir_; }

private:
    fs::path root_, dir_;
};

inline const fs::path& scratch() {
    static Scratch s;
    return s.path();
}

class FuzzHost : public Host {
public:
    FuzzHost() : f_{scratch(), scratch() / "cwd", scratch() / "w4"} {}
    // These are the answers the check methods return, so a target sets them before it runs a
    // command.
    bool boot = true, c2 = false, test = false;
    std::string t3 = "8C020344", text1;
    long messages = 0;
    bool check1() const override { return boot; }
    bool check2() const override { return c2; }
    bool check3() const override { return test; }
    std::string text3() const override { return t3; }
    void set_text1(std::string_view t) override { text1.assign(t); }
    void set_text2(std::string_view) override {}
    void process_events() override {}
    void message(std::string_view) override { ++messages; }
    const Folders& folders() const override { return f_; }

private:
    Folders f_;
};

// The file is replaced as a whole, even by empty data, so no tail of a longer earlier input
// remains in the shared folder.
inline void put(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Runs f; a halt or run-time stop is an expected end, anything else is a fault.
template <class F>
inline void expect_only_stops(F&& f) {
    try {
        f();
    } catch (const Stop&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    }
}

}  // namespace w4::fuzz
