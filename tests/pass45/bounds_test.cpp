// Routine boundaries of "dop obr 4-5".
#include <gtest/gtest.h>

#include "passes/Pass45.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

using namespace w4;

namespace {

// Puts an empty string at index 0, so that index k in the vector is line k of the file, the
// numbering that the indexes and Stop lines below rely on. An empty list becomes a vector of one
// empty string, not an empty vector.
std::vector<std::string> arr(std::vector<std::string> lines) {
    lines.insert(lines.begin(), std::string());
    return lines;
}

// The name given here is the one a Stop must report from file(); HaltPointsWithTheirLines compares
// the two.
const Pass45Env kEnv{nullptr, "10000.asm.4"};

// Keeps the digits after the leading 8C, since labels are written without it: kind 't' and
// 0x8C002004 give "t:002004 -----". The cast is there because hex8 is called with a signed value.
std::string label(char kind, uint32_t addr) {
    return std::string(1, kind) + ":" + hex8(static_cast<int32_t>(addr)).substr(2) + " -----";
}

}  // namespace

TEST(FindBounds, ClosingLines) {
    struct Row {
        const char* name;
        std::vector<std::string> in, out;
    } rows[] = {
        {"return before a called routine",
         {"c:001000 -----", "$v0 = $a0", "JUMP (return)", "c:001100 -----", "JUMP (return)"},
         {"c:001000 -----", "$v0 = $a0", "JUMP (return) //end_sub_001000", "c:001100 -----",
          "JUMP (return) //end_sub_001100"}},
        {"a jump still leaving the routine before a called routine",
         {"C:002000 -----", "JMP #8C002300 if($v0 = 0)", "JUMP #8C002300", "c:002100 -----", "JUMP (return)"},
         {"C:002000 -----", "JMP #8C002300 if($v0 = 0)", "JUMP #8C002300 //???002000 //end_sub_002000",
          "c:002100 -----", "JUMP (return) //end_sub_002100"}},
        {"m: after a jump continues the routine",
         {"c:001000 -----", "JUMP #8C001200", "m:001208 -----", "JUMP (return)", "C:001300 -----"},
         {"c:001000 -----", "JUMP #8C001200", "m:001208 -----", "JUMP (return) //end_sub_001000", "C:001300 -----"}},
        {"t: after a jump continues the routine",
         {"c:001000 -----", "JUMP #8C001200", "t:001208 -----", "JUMP (return)"},
         {"c:001000 -----", "JUMP #8C001200", "t:001208 -----", "JUMP (return) //end_sub_001000"}},
        {"M: continues while a forward jump is open",
         {"c:001000 -----", "JMP #8C001210 if(x)", "JUMP #8C001200", "M:001208 -----", "s:001210 -----",
          "JUMP (return)", "S:001300 -----", "JUMP (return)"},
         {"c:001000 -----", "JMP #8C001210 if(x)", "JUMP #8C001200", "M:001208 -----", "s:001210 -----",
          "JUMP (return) //end_sub_001000", "S:001300 -----", "JUMP (return) //end_sub_001300"}},
        {"a jump back to a local label is resolved; T: after it begins a routine",
         {"c:001000 -----", "t:001004 -----", "JMP #8C001004 if(x) //LOOP?", "JUMP (return)", "T:002000 -----",
          "JUMP (return)"},
         {"c:001000 -----", "t:001004 -----", "JMP #8C001004 if(x) //LOOP?", "JUMP (return) //end_sub_001000",
          "T:002000 -----", "JUMP (return) //end_sub_002000"}},
        {"a jump back to the entry label is never resolved",
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return)", "c:002000 -----", "JUMP (return)"},
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return) //???001000 //end_sub_001000", "c:002000 -----",
          "JUMP (return) //end_sub_002000"}},
        {"the last line closes an open routine without the doubt mark",
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return)"},
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return) //end_sub_001000"}},
        {"the fixed labels stand inside a routine",
         {"c:001000 -----", "JMP #8C001010 if(x)", "JUMP #8C001008", "T:0F6A5C -----", "$v0 = $a0", "T:0025D4 -----",
          "t:001010 -----", "JUMP (return)"},
         {"c:001000 -----", "JMP #8C001010 if(x)", "JUMP #8C001008", "T_0F6A5C -----", "$v0 = $a0", "T_0025D4 -----",
          "t:001010 -----", "JUMP (return) //end_sub_001000"}},
        {"a fixed label after a resolved routine begins the next one",
         {"c:001000 -----", "JUMP (return)", "T:0F6A5C -----", "JUMP (return)"},
         {"c:001000 -----", "JUMP (return) //end_sub_001000", "T:0F6A5C -----", "JUMP (return) //end_sub_0F6A5C"}},
        {"one empty line after the jump is passed over",
         {"c:001000 -----", "JUMP (return)", "", "c:001100 -----", "JUMP (return)"},
         {"c:001000 -----", "JUMP (return) //end_sub_001000", "", "c:001100 -----", "JUMP (return) //end_sub_001100"}},
        {"an empty line before t: keeps the routine open",
         {"c:001000 -----", "JUMP #8C001100", "", "t:001100 -----", "JUMP (return)"},
         {"c:001000 -----", "JUMP #8C001100", "", "t:001100 -----", "JUMP (return) //end_sub_001000"}},
        {"no end mark without a closing jump",
         {"c:001000 -----", "$v0 = $a0", "JMP #8C001100 if(x)", "JUMP (return)", "t:001100 -----", "$v0 = $a1"},
         {"c:001000 -----", "$v0 = $a0", "JMP #8C001100 if(x)", "JUMP (return)", "t:001100 -----", "$v0 = $a1"}},
        {"lines before the first entry label are passed over",
         {"$v0 = $a0", "JUMP (return)", "m:000F00 -----", "C:001000 -----", "JUMP (return)"},
         {"$v0 = $a0", "JUMP (return)", "m:000F00 -----", "C:001000 -----", "JUMP (return) //end_sub_001000"}},
        {"nothing at all", {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto t = arr(r.in);
        find_bounds(t, kEnv);
        EXPECT_EQ(t, arr(r.out));
    }
}

TEST(FindBounds, HaltPointsWithTheirLines) {
    struct Row {
        const char* name;
        std::vector<std::string> in;
        long line;
        const char* what;
    } rows[] = {
        {"a called routine inside a routine",
         {"c:001000 -----", "$v0 = $a0", "c:001100 -----", "JUMP (return)"},
         3,
         "another routine"},
        {"C: inside", {"c:001000 -----", "C:001100 -----"}, 2, "another routine"},
        {"S: inside",
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return)", "S:001100 -----"},
         4,
         "another routine"},
        {"T: after an open routine",
         {"c:001000 -----", "JMP #8C001000 if(x)", "JUMP (return)", "T:002000 -----", "JUMP (return)"},
         4,
         "T: label"},
        {"T: inside", {"c:001000 -----", "$v0 = $a0", "T:001004 -----", "JUMP (return)"}, 3, "T: label"},
        {"a fixed label with a space more", {"c:001000 -----", "T:0025D4 ----- ", "JUMP (return)"}, 2, "T: label"},
        {"two empty lines after a jump",
         {"c:001000 -----", "JUMP (return)", "", "", "c:001100 -----", "JUMP (return)"},
         2,
         "both empty"},
        {"M: after a resolved routine",
         {"c:001000 -----", "JUMP #8C001200", "M:001208 -----", "JUMP (return)"},
         3,
         "neither a routine"},
        {"an instruction after a resolved routine",
         {"c:001000 -----", "JUMP (return)", "$v0 = $a0", "JUMP (return)"},
         3,
         "neither a routine"},
        {"n: after an empty line", {"c:001000 -----", "JUMP (return)", "", "n:001100 -----"}, 4, "neither a routine"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto t = arr(r.in);
        try {
            find_bounds(t, kEnv);
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
            EXPECT_EQ(s.file(), "10000.asm.4");
            EXPECT_EQ(s.line(), r.line) << s.what();
            EXPECT_NE(s.condition().find(r.what), std::string::npos) << s.condition();
        }
    }
}

// A routine of c:001000 with `body` lines after its entry label, then one more routine.
static std::vector<std::string> routine_of(int body, bool closed) {
    std::vector<std::string> in = {"c:001000 -----"};
    for (int i = 1; i < body; ++i) in.push_back("$v0 = $v0 + 1");
    in.push_back(closed ? "JUMP (return)" : "$v0 = $a0");
    // The second routine makes the first one close at a following entry label; otherwise its jump
    // would be the last line of the file, which is closed by a different rule.
    if (closed) in.insert(in.end(), {"c:100000 -----", "JUMP (return)"});
    return in;
}

TEST(FindBounds, AtMost2000LinesAfterTheEntryLabel) {
    auto t = arr(routine_of(2000, true));
    find_bounds(t, kEnv);
    EXPECT_EQ(t[2001], "JUMP (return) //end_sub_001000");

    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "running to the end of the file");
        t = arr(routine_of(closed ? 2001 : 2000, closed));
        try {
            find_bounds(t, kEnv);
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
            EXPECT_EQ(s.line(), 1);  // the entry label
            EXPECT_NE(s.condition().find("2001 lines"), std::string::npos) << s.condition();
        }
    }
    // no closing jump: the scan ends at N + 1, here 2000 lines after the entry label
    t = arr(routine_of(1999, false));
    find_bounds(t, kEnv);
    EXPECT_EQ(t, arr(routine_of(1999, false)));
}

TEST(FindBounds, ListsHoldFiveHundredEntries) {
    for (bool targets : {false, true}) {
        for (int count : {500, 501}) {
            SCOPED_TRACE((targets ? "targets " : "labels ") + std::to_string(count));
            std::vector<std::string> in = {"c:001000 -----"};
            // every target is met as a label later on, so the routine is resolved at its end
            for (int j = 0; j < count; ++j) {
                uint32_t a = 0x8C002000u + 4u * j;
                in.push_back(targets ? "JMP #8C" + hex8(static_cast<int32_t>(a)).substr(2) + " if(x)" : label('t', a));
            }
            if (targets)
                for (int j = 0; j < count; ++j) in.push_back(label('s', 0x8C002000u + 4u * j));
            in.insert(in.end(), {"JUMP (return)", "c:100000 -----", "JUMP (return)"});
            auto t = arr(in);
            if (count == 500) {
                find_bounds(t, kEnv);
                EXPECT_EQ(t[in.size() - 2], "JUMP (return) //end_sub_001000");
                continue;
            }
            try {
                find_bounds(t, kEnv);
                ADD_FAILURE() << "no stop";
            } catch (const Stop& s) {
                EXPECT_EQ(s.kind(), StopKind::runtime);
                EXPECT_EQ(s.line(), 502);  // the 501st entry
            }
        }
    }
}

TEST(FindBounds, RepeatedTargetsAndLabelsCountOnce) {
    // the same target three times is one entry; it is met by a label, so the routine closes
    auto t = arr({"c:001000 -----", "JMP #8C001010 if(a)", "JMP #8C001010 if(b)", "t:001010 -----",
                  "JMP #8C001010 if(c)", "JUMP (return)", "T:001100 -----", "JUMP (return)"});
    find_bounds(t, kEnv);
    EXPECT_EQ(t[6], "JUMP (return) //end_sub_001000");
    // a label met twice and a second target still open keep it open
    t = arr({"c:001000 -----", "t:001010 -----", "JMP #8C001010 if(a)", "t:001010 -----", "JMP #8C001020 if(b)",
             "JUMP #8C001000", "T:001100 -----", "JUMP (return)"});
    try {
        find_bounds(t, kEnv);
        ADD_FAILURE() << "no halt";
    } catch (const Stop& s) {
        EXPECT_EQ(s.line(), 7);
    }
}
