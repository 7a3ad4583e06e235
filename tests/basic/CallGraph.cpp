// "call-graph": the routines of a Call-Bas module as a graph, and Call-Bas's own errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Chain.h"
#include "basic/CallBas.h"
#include "basic/CallGraph.h"
#include "toolkit/Stop.h"

namespace w4 {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test::crlf;
using test::read_file;
using test::read_lines;
using test::RecordingHost;
using test::stop_of;
using test::write_file;

// 020000 calls 001000 twice, the listed 001860 and the "t" sub 001100, and once through a
// register; 001000 calls itself and 001100; 001100 calls the listed 001860 and twice through
// a register. Calls behind a stop or a condition, and a register call behind a condition,
// name nothing that counts.
const Lines kSource = {
    "Option Explicit",
    "sub s8C020000()",
    "call s8C001000",
    "stop: 'call s8C009000",
    "if(Rv0 <> 0)then call s8C009100",
    "call s8C001860",
    "stop 'call_tabl Rt9",
    "call s8C001100",
    "call s8C001000",
    "end sub '020000",
    "'------------------",
    "sub s8C001000()",
    "call s8C001000",
    "call s8C001100",
    "if(Rv0 <> 0)then stop 'call_tabl Rt9",
    "Rv0 = 1",
    "end sub '001000",
    "'------------------",
    "sub t8C001100()",
    "stop 'call_tabl Rv0",
    "call s8C001860",
    "stop 'call_tabl Rt9",
    "end sub '001100",
    "'------------------",
    "sub s8C001860()",
    "call s8C009200",
    "end sub '001860",
};
const Lines kListed = {"8C001860"};

CallGraph graph_of(const Lines& excluded, const Lines& source, const std::string& start) {
    const std::vector<std::string_view> views(source.begin(), source.end());
    return graph_calls(excluded, std::span<const std::string_view>(views), start, nullptr);
}

TEST(CallGraph, TheFixtureAsDot) {
    test::expect_golden(write_dot(graph_of(kListed, kSource, "8C020000")), "call-graph/8C020000.dot");
}

// The graph holds the routines of the module, in its order, each of the size it has there
// (its sub line to its end sub line): on the fixture and on the small firmware's BASIC.
TEST(CallGraph, TakesWhatTheModuleHolds) {
    struct Row {
        const char* name;
        Lines listed, source;
        std::string start;
    };
    const fs::path small = fs::path(W4_SOURCE_DIR) / "tests" / "golden" / "small";
    const Row rows[] = {
        {"fixture", kListed, kSource, "8C020000"},
        {"fixture from 001000", kListed, kSource, "8C001000"},
        {"small firmware", read_lines(fs::path(W4_SOURCE_DIR) / "data" / "list.sub"), read_lines(small / "10000.bas"),
         "8C020344"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Lines module;
        build_module(r.listed, r.source, r.start, module, nullptr);
        // The module's routines: each "sub s" line and the lines up to the next rule.
        std::vector<std::pair<std::string, size_t>> want;
        for (const auto& l : module) {
            if (l.rfind("sub s", 0) == 0) want.push_back({l.substr(5, 8), 0});
            if (!want.empty() && l != "'-----------------------------") ++want.back().second;
        }
        const CallGraph g = graph_of(r.listed, r.source, r.start);
        std::vector<std::pair<std::string, size_t>> got;
        for (const auto& t : g.taken) got.push_back({t.addr, t.lines});
        EXPECT_EQ(got, want);
        ASSERT_FALSE(got.empty());
    }
}

TEST(CallGraph, ALeftOutStartIsAGreyStart) {
    const CallGraph g = graph_of({"8C020000"}, kSource, "8C020000");
    EXPECT_TRUE(g.taken.empty());
    EXPECT_EQ(g.left_out, Lines{"8C020000"});
    const std::string dot = write_dot(g);
    EXPECT_NE(dot.find("\"8C020000\" [label=\"8C020000\\nlist.sub\", style=filled, fillcolor=grey85, color=grey50, "
                       "peripheries=2];"),
              std::string::npos)
        << dot;
}

// A text with the host's own temporary folder written as "DIR", so that two hosts compare.
std::string in_place(const RecordingHost& h, std::string text) {
    const std::string dir = h.program("").parent_path().string();
    for (size_t p = text.find(dir); p != std::string::npos; p = text.find(dir, p)) text.replace(p, dir.size(), "DIR");
    return text;
}

class CallGraphCommand : public ::testing::Test {
protected:
    RecordingHost host;
    void SetUp() override { lay_out(host); }
    static void lay_out(RecordingHost& h) {
        h.boot = false;
        h.t3 = "8C020000";
        write_file(h.cwd("10000.bas"), crlf(kSource));
        write_file(h.cwd("list.sub"), crlf(kListed));
    }
};

TEST_F(CallGraphCommand, WritesTheGraphBesideTheModule) {
    host.t3 = "#8C020000";
    EXPECT_TRUE(call_command(batch_only_command("call-graph"), host));
    EXPECT_EQ(read_file(host.cwd("8C020000.dot")), write_dot(graph_of(kListed, kSource, "8C020000")));
    EXPECT_EQ(host.messages, Lines{"8C020000.dot: 3 routines, 1 left out by list.sub"});
    EXPECT_FALSE(fs::exists(host.cwd("8C020000.bas")));  // Call-Bas's output is not touched
}

// The same halts and stops as Call-Bas, word for word, and the same messages before them;
// the graph is not written.
TEST_F(CallGraphCommand, FailsAsCallBasDoes) {
    struct Row {
        const char* name;
        std::string text3;
        const char* remove;  // an input taken away
        StopKind kind;
    };
    const Row rows[] = {
        {"a start address with no sub", "8C0ABCDE", nullptr, StopKind::halt},
        {"a start address that is not one", "../8C02", nullptr, StopKind::halt},
        {"a callee with no sub", "8C001860", nullptr, StopKind::halt},
        {"no list.sub", "8C020000", "list.sub", StopKind::runtime},
        {"no 10000.bas", "8C020000", "10000.bas", StopKind::runtime},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingHost bas, graph;
        for (RecordingHost* h : {&bas, &graph}) {
            lay_out(*h);
            h->t3 = r.text3;
            write_file(h->cwd("list.sub"), "");  // 001860 is followed; its callee has no sub
            if (r.remove) fs::remove(h->cwd(r.remove));
        }
        auto sb = stop_of([&] { call_command(cmd_call_bas, bas); });
        auto sg = stop_of([&] { call_command(batch_only_command("call-graph"), graph); });
        ASSERT_TRUE(sb.has_value());
        ASSERT_TRUE(sg.has_value());
        EXPECT_EQ(sg->kind(), r.kind);
        EXPECT_EQ(in_place(graph, sg->what()), in_place(bas, sb->what()));
        ASSERT_EQ(graph.messages.size(), bas.messages.size());
        for (size_t i = 0; i < bas.messages.size(); ++i)
            EXPECT_EQ(in_place(graph, graph.messages[i]), in_place(bas, bas.messages[i]));
        for (const auto& e : fs::directory_iterator(graph.cwd(""))) EXPECT_NE(e.path().extension(), ".dot") << e.path();
    }
}

}  // namespace
}  // namespace w4
