// A quiet host for the benchmark programs: the main half unless told, no window, messages
// counted (and echoed when asked).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "toolkit/Host.h"

namespace w4::bench {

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
