// "Call-Bas": the start address, the breadth-first copy of called routines, halts, files.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Chain.h"
#include "basic/CallBas.h"
#include "toolkit/Stop.h"

namespace w4 {
namespace {

using Lines = std::vector<std::string>;
using test::crlf;
using test::read_lines;
using test::RecordingHost;
using test::stop_of;
using test::write_file;

// Stands before each copied routine. The shorter rule of the source follows a routine's closing
// line and is therefore not copied, unless that closing line is missing.
const std::string kRule = "'-----------------------------";

// A small 10000.bas: 020344 calls 001000, the listed 001860 and 001100 (a "t" sub);
// 001000 and 001100 call each other; calls behind a stop or a condition name routines
// that do not exist.
const Lines kSource = {
    "Option Explicit",
    "sub s8C020344()",
    "call s8C001000",
    "stop: 'call s8C009000",
    "if(Rv0 <> 0)then call s8C009100",
    "call s8C001860",
    "call s8C001100",
    "end sub '020344",
    "'------------------",
    "sub s8C001000()",
    "call s8C001100",
    "Rv0 = 1",
    "end sub '001000",
    "'------------------",
    "sub t8C001100()",
    "call s8C001000",
    "end sub '001100",
    "'------------------",
    "sub s8C001860()",
    "call s8C001200",
    "end sub '001860",
    "'------------------",
    "end sub",
};

TEST(StartAddress, AcceptsOnlyAnUpperCaseFirmwareAddress) {
    EXPECT_EQ(start_address("8C020344"), "8C020344");
    EXPECT_EQ(start_address("#8C0203AF"), "8C0203AF");
    for (const char* bad : {"", "#", "8C02034", "8C0203445", "8c020344", "8C0203af", "9C020344", "##8C020344",
                            " 8C020344", "8C02034/", "../8C0203", "8C020344.bas", "8C\\..\\.."}) {
        SCOPED_TRACE(bad);
        auto s = stop_of([&] { start_address(bad); });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), StopKind::halt);
    }
}

TEST(BuildModule, CopiesReachedRoutinesBreadthFirstOnce) {
    Lines out;
    build_module({"8C001860"}, kSource, "8C020344", out, nullptr);
    const Lines want = {
        "Option Explicit",
        kRule,
        "sub s8C020344()",
        "call s8C001000",
        "stop: 'call s8C009000",
        "if(Rv0 <> 0)then call s8C009100",
        "call s8C001860",
        "call s8C001100",
        "end sub '020344",
        kRule,
        "sub s8C001000()",
        "call s8C001100",
        "Rv0 = 1",
        "end sub '001000",
        kRule,
        "sub s8C001100()",  // written as an "s" sub
        "call s8C001000",
        "end sub '001100",
    };
    EXPECT_EQ(out, want);
}

TEST(BuildModule, AnUnlistedCalleeIsFollowed) {
    // Without list.sub entries 001860 is copied and its callee 001200 is missing.
    Lines out;
    auto s = stop_of([&] { build_module({}, kSource, "8C020344", out, nullptr); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_NE(s->condition().find("8C001200"), std::string::npos);
    // Breadth first: 001860 came third, 001100 fourth; then 001860's callee was due.
    const Lines tail = {kRule, "sub s8C001860()", "call s8C001200", "end sub '001860",
                        kRule, "sub s8C001100()", "call s8C001000", "end sub '001100"};
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(Lines(out.end() - tail.size(), out.end()), tail);
}

TEST(BuildModule, AMissingClosingLineRunsToTheEndAndFollowsTheTail) {
    const Lines source = {
        "sub s8C030000()", "Rv0 = 1", "'------------------", "sub s8C030100()", "call s8C030200", "end sub '030100",
        "sub s8C030200()", "Rv1 = 2", "end sub '030200",
    };
    Lines out;
    build_module({}, source, "8C030000", out, nullptr);
    const Lines want = {
        "Option Explicit",     kRule,
        "sub s8C030000()",     "Rv0 = 1",
        "'------------------", "sub s8C030100()",
        "call s8C030200",      "end sub '030100",
        "sub s8C030200()",     "Rv1 = 2",
        "end sub '030200",     kRule,
        "sub s8C030200()",     "Rv1 = 2",
        "end sub '030200",
    };
    EXPECT_EQ(out, want);
}

TEST(BuildModule, HaltPoints) {
    struct Row {
        const char* name;
        Lines source;
        long line;  // 0: no line named
    };
    const Row rows[] = {
        {"start routine missing", {"sub s8C001000()", "end sub '001000"}, 0},
        {"closing line with text after it", {"sub s8C020344()", "Rv0 = 1", "end sub '020344 x"}, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Lines out;
        auto s = stop_of([&] { build_module({}, r.source, "8C020344", out, nullptr); });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), StopKind::halt);
        EXPECT_EQ(s->file(), "10000.bas");
        EXPECT_EQ(s->line(), r.line);
    }
}

TEST(BuildModule, TheAddressListHoldsNineHundred) {
    Lines listed;
    for (int i = 0; i < 899; ++i) listed.push_back("8C1" + std::to_string(100000 + i).substr(1));
    for (int i = 0; i < 500; ++i) listed.push_back("8C100000");  // repeats count once
    Lines out;
    build_module(listed, {"sub s8C020344()", "end sub '020344"}, "8C020344", out, nullptr);
    EXPECT_EQ(out.size(), 4u);

    listed.push_back("8C1FFFFF");
    auto s = stop_of([&] { build_module(listed, {"sub s8C020344()", "end sub '020344"}, "8C020344", out, nullptr); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::runtime);
}

// The entry that does not fit is named where it was read: a line of list.sub, or the call
// of 10000.bas that named it.
TEST(BuildModule, AFullAddressListNamesTheLineThatDidNotFit) {
    Lines listed;
    for (int i = 0; i < 901; ++i) listed.push_back("8C1" + std::to_string(100000 + i).substr(1));
    const Lines source = {"sub s8C020344()", "call s8C200000", "call s8C200001", "end sub '020344"};
    struct Row {
        size_t listed;
        const char* file;
        long line;
        const char* text;
    };
    const Row rows[] = {
        {901, "list.sub", 901, "8C100900"},
        {898, "10000.bas", 3, "call s8C200001"},  // 898 listed, the start, one callee: full
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        Lines out;
        const Lines excluded(listed.begin(), listed.begin() + r.listed);
        auto s = stop_of([&] { build_module(excluded, source, "8C020344", out, nullptr); });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), StopKind::runtime);
        EXPECT_EQ(s->file(), r.file);
        EXPECT_EQ(s->line(), r.line);
        EXPECT_EQ(s->text(), r.text);
    }
}

class CallBasCommand : public ::testing::Test {
protected:
    RecordingHost host;
    void SetUp() override {
        host.boot = false;
        write_file(host.cwd("10000.bas"), crlf(kSource));
        write_file(host.cwd("list.sub"), crlf({"8C001860"}));
    }
};

TEST_F(CallBasCommand, WritesTheModuleNamedAfterTheStartAddress) {
    for (const char* typed : {"8C001000", "#8C001000"}) {
        SCOPED_TRACE(typed);
        host.t3 = typed;
        host.messages.clear();
        EXPECT_TRUE(call_command(cmd_call_bas, host));
        EXPECT_EQ(read_lines(host.cwd("8C001000.bas")),
                  (Lines{"Option Explicit", kRule, "sub s8C001000()", "call s8C001100", "Rv0 = 1", "end sub '001000",
                         kRule, "sub s8C001100()", "call s8C001000", "end sub '001100"}));
        EXPECT_EQ(host.messages, Lines{std::string(typed) + " готов"});
        EXPECT_EQ(host.text1, "8C001100");  // the last routine copied
    }
}

TEST_F(CallBasCommand, ABadStartAddressWritesNothing) {
    host.t3 = "../8C001000";
    auto s = stop_of([&] { call_command(cmd_call_bas, host); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_TRUE(host.messages.empty());
    // Only 10000.bas and list.sub are there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.cwd("")), {}), 2);
}

TEST_F(CallBasCommand, MissingInputsAreFileErrors) {
    for (const char* name : {"list.sub", "10000.bas"}) {
        SCOPED_TRACE(name);
        SetUp();
        std::filesystem::remove(host.cwd(name));
        host.messages.clear();
        auto s = stop_of([&] { call_command(cmd_call_bas, host); });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), StopKind::runtime);
        EXPECT_EQ(s->file(), name);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind("no File=", 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(host.cwd("8C020344.bas")));
    }
}

TEST_F(CallBasCommand, AHaltKeepsWhatWasWritten) {
    write_file(host.cwd("list.sub"), "");  // 001860 is followed, its callee 001200 is missing
    host.t3 = "8C020344";
    auto s = stop_of([&] { call_command(cmd_call_bas, host); });
    ASSERT_TRUE(s.has_value());
    Lines got = read_lines(host.cwd("8C020344.bas"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.size(), 22u);  // four routines copied
    EXPECT_EQ(got.back(), "end sub '001100");
}

}  // namespace
}  // namespace w4
