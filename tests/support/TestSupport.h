// Test support: a host that records what a command shows, fresh temporary folders, small
// file helpers, and golden-file comparison with a unified diff.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/Host.h"
#include "toolkit/Stop.h"

namespace w4::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed when the test ends.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        for (;;) {
            path_ = fs::temp_directory_path() / ("w4test-" + std::to_string(rd()) + std::to_string(rd()));
            if (fs::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty() && path_.filename().string().rfind("w4test-", 0) == 0) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

class RecordingHost : public Host {
public:
    // All three folders in one temporary folder: program = dir, w4 = dir/w4, current = dir/cwd.
    RecordingHost() {
        folders_.program = tmp_.path();
        folders_.w4 = tmp_.path() / "w4";
        folders_.current = tmp_.path() / "cwd";
        fs::create_directories(folders_.w4);
        fs::create_directories(folders_.current);
    }

    bool boot = true, c2 = false, test = false;
    std::string t3 = "8C020344";
    std::string text1 = "0", text2;
    std::vector<std::string> messages;
    std::vector<std::string> text1_history, text2_history;
    long events = 0;

    bool check1() const override { return boot; }
    bool check2() const override { return c2; }
    bool check3() const override { return test; }
    std::string text3() const override { return t3; }
    void set_text1(std::string_view t) override {
        text1 = std::string(t);
        text1_history.push_back(text1);
    }
    void set_text2(std::string_view t) override {
        text2 = std::string(t);
        text2_history.push_back(text2);
    }
    void process_events() override { ++events; }
    void message(std::string_view t) override { messages.emplace_back(t); }
    const Folders& folders() const override { return folders_; }

    fs::path program(const std::string& name) const { return folders_.program / name; }
    fs::path w4(const std::string& name) const { return folders_.w4 / name; }
    fs::path cwd(const std::string& name) const { return folders_.current / name; }

private:
    TempDir tmp_;
    Folders folders_;
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Lines joined with CR LF, each one ended.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A file's lines, CR LF (or LF) taken off.
inline std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> lines;
    std::string data = read_file(p), cur;
    std::istringstream in(data);
    while (std::getline(in, cur)) {
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        lines.push_back(cur);
    }
    return lines;
}

// Compares two line arrays line by line, naming the first lines that differ.
inline void expect_lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(i < actual.size() ? actual[i] : "<none>", i < expected.size() ? expected[i] : "<none>");
    }
}

// The stop a call raises; fails the test when it returns normally.
template <class F>
Stop stop_from(F&& f) {
    try {
        f();
    } catch (const Stop& s) {
        return s;
    }
    ADD_FAILURE() << "no stop";
    return Stop(StopKind::runtime, "none");
}

// The stop that f ends with, if any.
inline std::optional<Stop> stop_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stop& s) {
        return s;
    }
    return std::nullopt;
}

// A host whose "boot" box is switched off once a command has read it: what a command writes
// must belong to the half it read.
class SwitchingHost : public RecordingHost {
public:
    bool check1() const override {
        bool b = first_;
        first_ = false;
        return b;
    }

private:
    mutable bool first_ = true;
};

// Compares actual text with a golden file under tests/golden; UPDATE_GOLDEN=1 rewrites it.
inline void expect_golden(const std::string& actual, const std::string& golden_rel) {
    fs::path golden = fs::path(W4_SOURCE_DIR) / "tests" / "golden" / golden_rel;
    if (const char* u = std::getenv("UPDATE_GOLDEN"); u && std::string(u) == "1") {
        fs::create_directories(golden.parent_path());
        write_file(golden, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << "missing golden file " << golden << " (run with UPDATE_GOLDEN=1)";
    std::string expected = read_file(golden);
    if (expected == actual) return;
    TempDir t;
    write_file(t / "actual", actual);
    std::string cmd = "diff -u '" + golden.string() + "' '" + (t / "actual").string() + "' | head -n 80";
    std::string diff;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) diff.append(buf, n);
        pclose(f);
    }
    ADD_FAILURE() << "output differs from " << golden_rel << ":\n" << diff;
}

}  // namespace w4::test
