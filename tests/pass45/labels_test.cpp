// Loading and the first three sweeps of "dop obr 4-5".
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "passes/Pass45.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

using w4::test::stop_from;

using namespace w4;

namespace {

// A line array: index 0 empty, then the given lines.
std::vector<std::string> arr(std::vector<std::string> lines) {
    lines.insert(lines.begin(), std::string());
    return lines;
}

MarkedStrings loaded(const std::vector<std::string>& lines) { return load_lines45(lines); }

// The array as the first sweep sees it, flags set by "#8C", without the load's rewriting
// (so that odd lines reach the sweep too).
MarkedStrings flagged(const std::vector<std::string>& lines) {
    MarkedStrings a;
    for (const auto& l : lines) {
        a.text.push_back(l);
        a.ref.push_back(contains(l, "#8C"));
    }
    return a;
}

}  // namespace

TEST(Load45, StackSlotsConstantsAndReferenceFlags) {
    struct Row {
        const char* in;
        const char* out;
        bool ref;
    } rows[] = {
        {"$a0 = load_wd32(Stek0010)", "$a0 = load_wd32(Stek10)", false},
        {"$a0 = load_wd32(Stek00)", "$a0 = load_wd32(Stek00)", false},  // the zero slot alone
        {"$a0 = Stek00 + 4", "$a0 = Stek + 4", false},
        {"save_wd32(Stek0014),$ra", "save_wd32(Stek14),$ra", false},
        {"CALL #8C001234 {$a0 = #00000005}", "CALL #8C001234 {$a0 = 5}", true},
        {"$a0 = #8C191C70", "$a0 = #8C191C70", true},
        {"$v0 = #0000008C", "$v0 = 140", false},
        {"$v0 = 8C001234", "$v0 = 8C001234", false},  // no "#8C"
        {"c:001234 -----", "c:001234 -----", false},
        {"$a0 = Stek0010 + #00000004", "$a0 = Stek10 + 4", false},  // a slot and a constant
        {"$a0 = Stek00 + #8C001234", "$a0 = Stek + #8C001234", true},
        {"$v0 = #00000001", "$v0 = 1", false},  // shorter than the line before
        {"  ", "  ", false},
    };
    std::vector<std::string> in;
    for (const auto& r : rows) in.push_back(r.in);
    MarkedStrings a = loaded(in);
    ASSERT_EQ(a.last(), static_cast<long>(in.size()));
    EXPECT_EQ(a.text[0], "");
    EXPECT_FALSE(a.ref[0]);
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(rows[i].in);
        EXPECT_EQ(a.text[i + 1], rows[i].out);
        EXPECT_EQ(a.ref[i + 1] != 0, rows[i].ref);
    }
}

TEST(Load45, StopsNameTheStageFileAndLine) {
    Pass45Env env{nullptr, "10000.asm.4"};
    Stop s = stop_from([&] { load_lines45({"t:010000 -----", "$v0 = $a1", "$v0 = $a0 + #FFFF"}, env); });
    EXPECT_EQ(s.kind(), StopKind::halt);
    EXPECT_EQ(s.file(), "10000.asm.4");
    EXPECT_EQ(s.line(), 3);
    EXPECT_EQ(s.text(), "$v0 = $a0 + #FFFF");

    // the line as it was read, not as its stack slot was rewritten
    s = stop_from([&] { load_lines45({"t:010000 -----", "$v0 = Stek0010 + #00000001 + #FFFF"}, env); });
    EXPECT_EQ(s.kind(), StopKind::halt);
    EXPECT_EQ(s.line(), 2);
    EXPECT_EQ(s.text(), "$v0 = Stek0010 + #00000001 + #FFFF");

    std::vector<std::string> full(kLines45, "$v0 = $a1");
    EXPECT_EQ(load_lines45(full).last(), kLines45);
    full.push_back("$v0 = $a2");
    s = stop_from([&] { load_lines45(full, env); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.line(), kLines45 + 1);

    // the line past the end is rewritten before it is stored: its own halt comes first
    full.back() = "$v0 = $a0 + #FFF";
    s = stop_from([&] { load_lines45(full, env); });
    EXPECT_EQ(s.kind(), StopKind::halt);
    EXPECT_EQ(s.line(), kLines45 + 1);
    EXPECT_EQ(s.text(), "$v0 = $a0 + #FFF");
}

TEST(RestoreLabels, KindFromTheReferences) {
    struct Row {
        std::vector<std::string> refs;
        char kind;
    } rows[] = {
        {{"CALL #8C0025D4"}, 'c'},
        {{"CALL #8C0025D4 {$a0 = #8C0025D4}"}, 'c'},   // one line, counted once
        {{"CALL #8C0025D4", "$a0 = #8C0025D4"}, 'T'},  // a call and a second reference
        {{"CALL #8C0025D4", "JUMP #8C0025D4"}, 'T'},
        {{"CALL #8C0025D4", "CALL #8C0025D4"}, 'T'},
        {{"$a0 = #8C0025D4"}, 'S'},
        {{"JUMP #8C0025D4", "JMP #8C0025D4 if($v0 = 0)"}, 'S'},
        {{"$a0 = #8C191C70 + 8C0025D4"}, 'S'},  // the digits anywhere in a flagged line
        {{"$a0 = 8C0025D4"}, 'T'},              // not flagged: no "#8C"
        {{"$a0 = #8C0025D5", "CALL #8C0025D"}, 'T'},
        {{"$a0 = load_wd32(#8C0025D4) CALL #8C0025D4"}, 'S'},  // a call only at the start of a line
        {{}, 'T'},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refs.empty() ? "(none)" : r.refs[0]);
        std::vector<std::string> in = {"t:010000 -----", "T:0025D4 -----", "$v0 = $a0"};
        in.insert(in.end(), r.refs.begin(), r.refs.end());
        MarkedStrings a = flagged(in);
        restore_labels(a);
        EXPECT_EQ(a.text[2], std::string(1, r.kind) + ":0025D4 -----");
        for (size_t i = 0; i < r.refs.size(); ++i) EXPECT_EQ(a.text[4 + i], r.refs[i]);
    }
}

// The counts by a scan of all flagged lines for every T: label, as the index must give them.
static void restore_by_rescan(MarkedStrings& a) {
    for (long k = 0; k <= a.last(); ++k) {
        std::string& s = a.text[k];
        if (!starts_with(s, "T:")) continue;
        const std::string target = "8C" + std::string(mid(s, 3, 6));
        int refs = 0, calls = 0;
        for (long j = 0; j <= a.last(); ++j) {
            if (!a.ref[j]) continue;
            if (!contains(a.text[j], target)) continue;
            ++refs;
            if (left(a.text[j], 14) == "CALL #" + target) ++calls;
        }
        if (refs == 1 && calls == 1)
            s[0] = 'c';
        else if (refs >= 1 && calls == 0)
            s[0] = 'S';
    }
}

TEST(RestoreLabels, IndexGivesTheSameKindsAsARescan) {
    std::mt19937 rng(45);
    // Digits from a small alphabet, so that "8C" runs overlap ("#8C8C8C0D...") and most
    // labels have only a few references.
    std::vector<std::string> digits(8);
    auto pick = [&] { return digits[rng() % digits.size()]; };
    int kinds[3] = {0, 0, 0};
    for (int round = 0; round < 300; ++round) {
        for (auto& d : digits) {
            d.clear();
            for (int j = 0; j < 6; ++j) d += "8C0D"[rng() % 4];
        }
        std::vector<std::string> in;
        for (int i = 0; i < 30; ++i) {
            switch (rng() % 10) {
            case 0:
                in.push_back("T:" + pick() + " -----");
                break;
            case 1:
                in.push_back("CALL #8C" + pick());
                break;
            case 2:
                in.push_back("CALL #8C" + pick() + " {$a0 = #8C" + pick() + "}");
                break;
            case 3:
                in.push_back("$a0 = #8C" + pick());
                break;
            case 4:
                in.push_back("JUMP #8C" + pick().substr(0, rng() % 7));
                break;  // also short
            case 5:
                in.push_back("$v0 = 8C" + pick() + " + #8C8C" + pick());
                break;
            case 6:
                in.push_back("T:" + pick().substr(0, rng() % 7));
                break;  // odd T: lines
            case 7:
                in.push_back("CALL #8C");
                break;
            case 8:
                in.push_back("$v0 = 8C" + pick());
                break;  // not flagged
            default:
                in.push_back("$v0 = $a0");
                break;
            }
        }
        MarkedStrings a = flagged(in), b = a;
        restore_labels(a);
        restore_by_rescan(b);
        ASSERT_EQ(a.text, b.text) << "round " << round;
        for (const auto& l : a.text) {
            if (starts_with(l, "c:")) ++kinds[0];
            if (starts_with(l, "S:")) ++kinds[1];
            if (starts_with(l, "T:")) ++kinds[2];
        }
    }
    // the fixture reaches every outcome
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
}

TEST(DeleteLabels, TLabelBeforeAnotherLabel) {
    struct Row {
        const char* next;
        bool kept;
    } rows[] = {
        {"c:001000 -----", false},
        {"C:001000 -----", false},
        {"m:001000 -----", false},
        {"t:001000 -----", false},
        {"T:001004 -----", false},
        {"S:001000 -----", false},
        {"M:001000 -----", true},
        {"s:001000 -----", true},
        {"n:001000 -----", true},
        {"$v0 = $a0", true},
        {"", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.next);
        auto t = arr({"t:010000 -----", "T:001000 -----", r.next, "JUMP (return)"});
        delete_labels(t);
        EXPECT_EQ(t[1], "C:010000 -----");
        EXPECT_EQ(t[2], r.kept ? "T:001000 -----" : "");
        EXPECT_EQ(t[3], r.next);
    }
}

TEST(DeleteLabels, RunsOfTLabelsAndTheLastLine) {
    auto t = arr({"t:000000 -----", "T:001000 -----", "T:001004 -----", "T:001008 -----", "$v0 = $a0", "T:00100C -----",
                  "T:001010 -----", "c:001014 -----", "T:001018 -----"});
    delete_labels(t);
    EXPECT_EQ(
        t, arr({"C:000000 -----", "", "", "T:001008 -----", "$v0 = $a0", "", "", "c:001014 -----", "T:001018 -----"}));
}

TEST(DeleteLabels, LineOneMustOpenAHalf) {
    for (const char* first : {"t:000000 -----", "t:010000 -----"}) {
        auto t = arr({first});
        delete_labels(t);
        EXPECT_EQ(t[1], "C" + std::string(first + 1));
    }
    for (const char* first : {"C:000000 -----", "t:010004 -----", "t:000000 ----- ", "$v0 = $a0", ""}) {
        SCOPED_TRACE(first);
        auto t = arr({first, "JUMP (return)"});
        Stop s = stop_from([&] { delete_labels(t, Pass45Env{nullptr, "00000.asm.4"}); });
        EXPECT_EQ(s.kind(), StopKind::halt);
        EXPECT_EQ(s.line(), 1);
        EXPECT_EQ(s.file(), "00000.asm.4");
    }
    auto none = arr({});
    delete_labels(none);  // an empty file has no line 1 to check
    EXPECT_EQ(none, arr({}));
}

TEST(MarkLoops, FirstJumpBackToTheBlockLabel) {
    struct Row {
        std::vector<std::string> in, out;
    } rows[] = {
        {{"m:001040 -----", "$v0 = $v0 + 1", "JUMP #8C001040"},
         {"m:001040 -----", "$v0 = $v0 + 1", "JUMP #8C001040 //STOP?"}},
        {{"t:001040 -----", "JMP #8C001040 if($v0 <> 0)"}, {"t:001040 -----", "JMP #8C001040 if($v0 <> 0) //LOOP?"}},
        {{"M:001040 -----", "JMP #8C001040 if($v0 <> 0) {$a0 = 5}"},  // text after ")" is dropped
         {"M:001040 -----", "JMP #8C001040 if($v0 <> 0) //LOOP?"}},
        {{"n:001040 -----", "JMP #8C001040 if(($v0 + 1) <> 0)"},  // the first ")" from column 10
         {"n:001040 -----", "JMP #8C001040 if(($v0 + 1) //LOOP?"}},
        {{"t:001040 -----", "JMP #8C001040 ifx"},  // no ")": the text stays whole
         {"t:001040 -----", "JMP #8C001040 ifx //LOOP?"}},
        {{"c:001040 -----", "JUMP #8C001040"}, {"c:001040 -----", "JUMP #8C001040"}},  // entry labels
        {{"T:001040 -----", "JMP #8C001040 if(x)"}, {"T:001040 -----", "JMP #8C001040 if(x)"}},
        {{"m:001040 -----", "JMP #8C001050 if(x)", "JUMP #8C001040"},  // another jump came first
         {"m:001040 -----", "JMP #8C001050 if(x)", "JUMP #8C001040"}},
        {{"m:001040 -----", "JUMP #8C001040", "JUMP #8C001040"},
         {"m:001040 -----", "JUMP #8C001040 //STOP?", "JUMP #8C001040"}},
        {{"m:001040 -----", "s:001048 -----", "JUMP #8C001040"},  // s: opens no block
         {"m:001040 -----", "s:001048 -----", "JUMP #8C001040 //STOP?"}},
        {{"m:001040 -----", "S:001048 -----", "CALL #8C001040", "JUMP (return)", "JUMP #8C001040"},
         {"m:001040 -----", "S:001048 -----", "CALL #8C001040", "JUMP (return)", "JUMP #8C001040 //STOP?"}},
        {{"m:001040 -----", "t:001048 -----", "JUMP #8C001040"},
         {"m:001040 -----", "t:001048 -----", "JUMP #8C001040"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in.back());
        auto t = arr(r.in);
        mark_loops(t);
        EXPECT_EQ(t, arr(r.out));
    }
}
