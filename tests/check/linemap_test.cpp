// Where each BASIC line came from in the stage file: on the emitter's own output, and on a
// BASIC that no longer follows it (the nearest sub or label above decides).
#include <gtest/gtest.h>

#include "basic/BasicEmit.h"
#include "check/LineMap.h"

using namespace w4;
using namespace w4::check;

namespace {

const std::vector<std::string> kStage = {
    "C:001234 -----",                            // 1
    "$v0 = bin32($a0,&,#FF)",                    // 2
    "JMP #8C001250 if($v0 <> 0)",                // 3
    "CALL #8C005678 {$a0 = 5}",                  // 4
    "m:001250 -----",                            // 5
    "$hl = $a0 * $a1",                           // 6
    "JUMP (return) //end_sub_001234",            // 7
    "c:005678 -----",                            // 8
    "JUMP (return) [$v0 = 1] //end_sub_005678",  // 9
};

}  // namespace

TEST(LineMap, FollowsTheEmitter) {
    const auto bas = to_basic(kStage);
    // Option Explicit, sub, Rv0, if, :Ra0 = 5:, call, n_001250:, mult64, ''//, end sub, '---,
    // sub, :Rv0 = 1:, end sub, '---, end sub
    const std::vector<long> want = {0, 0, 1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9, 9, 9, 0};
    ASSERT_EQ(bas.size() + 1, want.size());
    const LineMap m = map_lines(bas, kStage);
    EXPECT_TRUE(m.walked);
    EXPECT_EQ(m.asm_of, want);
    EXPECT_EQ(bas[6], "n_001250:");
    EXPECT_EQ(bas[12], ":Rv0 = 1:");
}

TEST(LineMap, NearestLabelWhenTheBasicDoesNotFollow) {
    auto bas = to_basic(kStage);
    bas.insert(bas.begin() + 3, "Rt0 = 1");  // a line the emitter did not write
    const LineMap m = map_lines(bas, kStage);
    EXPECT_FALSE(m.walked);
    EXPECT_EQ(m.asm_of[2], 1);  // sub s8C001234()
    EXPECT_EQ(m.asm_of[3], 2);  // one line below it
    EXPECT_EQ(m.asm_of[8], 5);  // n_001250:
    EXPECT_EQ(m.asm_of[9], 6);
    EXPECT_EQ(m.asm_of[13], 8);  // sub s8C005678()
}

TEST(LineMap, LabelAddresses) {
    EXPECT_EQ(label_address("n_000054:"), 0x8C000054u);
    EXPECT_EQ(label_address("sub s8C0100F8()"), 0x8C0100F8u);
    EXPECT_EQ(label_address("sub t8C00009C()"), 0x8C00009Cu);
    EXPECT_EQ(label_address("n:001240:"), 0u);
    EXPECT_EQ(label_address("goto n_000054"), 0u);
    EXPECT_EQ(stage_label_address("m:000054 -----"), 0x8C000054u);
    EXPECT_EQ(stage_label_address("S:00009C -----"), 0x8C00009Cu);
    EXPECT_EQ(stage_label_address("n:001240 -----"), 0u);
    EXPECT_EQ(stage_label_address("$v0 = 1"), 0u);
}
