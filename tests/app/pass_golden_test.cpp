// Small goldens per pass: a road of 50 words through every command of the chain, each step
// run on its own from the checked-in output of the step before (tests/golden/road/):
//
//   road.words -> disasm 1 -> 00000.asm.1 -> dop obr 1-2 (with tabl_adr.boot) -> 00000.asm.2
//   -> dop obr 2-3 -> 00000.asm.3 -> dop obr 3-4 -> 00000.asm.4 -> dop obr 4-5 -> 00000.asm.5
//   00000.asm.5 -> analiz 5 -> 00000.a;  00000.asm.5 -> to basic 5 -> all_out.bas
//   all_out.bas as 10000.bas (with list.sub) -> Call-Bas from #8C000000 -> 8C000000.bas
//
// road.words holds one word a line ("8C000000 27BDFFE8", then a comment); the rest of the
// boot half is zero, and the golden of "disasm 1" holds the lines of the listed words. A
// difference shows as a unified diff. UPDATE_GOLDEN=1 rewrites the goldens on purpose: run
// the test program itself (build/tests/test_app_pass_golden_test), whose steps go in order,
// so that each step reads the output just rewritten by the one before it.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "app/Chain.h"
#include "disasm/Disasm.h"
#include "disasm/MemImage.h"

using namespace w4;
using namespace w4::test;

namespace {

const fs::path kRoad = fs::path(W4_SOURCE_DIR) / "tests" / "golden" / "road";

struct RoadStep {
    const char* cli;
    // files of tests/golden/road put into the work folder: golden name, name there
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string output;  // what the command writes, in the work folder ("cwd/..." in the current one)
    std::string text3 = "8C020344";
};

const RoadStep kSteps[] = {
    {"disasm-1", {}, "00000.asm.1"},
    {"dop-obr-1-2", {{"00000.asm.1", "00000.asm.1"}, {"tabl_adr.boot", "tabl_adr.boot"}}, "00000.asm.2"},
    {"dop-obr-2-3", {{"00000.asm.2", "00000.asm.2"}}, "00000.asm.3"},
    {"dop-obr-3-4", {{"00000.asm.3", "00000.asm.3"}}, "00000.asm.4"},
    {"dop-obr-4-5", {{"00000.asm.4", "00000.asm.4"}}, "00000.asm.5"},
    {"analiz-5", {{"00000.asm.5", "00000.asm.5"}}, "00000.a"},
    {"to-basic-5", {{"00000.asm.5", "00000.asm.5"}}, "cwd/all_out.bas"},
    {"call-bas", {{"all_out.bas", "cwd/10000.bas"}, {"list.sub", "cwd/list.sub"}}, "cwd/8C000000.bas", "#8C000000"},
};

// The words of road.words, by address.
std::vector<std::pair<uint32_t, uint32_t>> road_words() {
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::istringstream in(read_file(kRoad / "road.words"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string addr, word;
        if (!(l >> addr >> word)) continue;
        words.emplace_back(static_cast<uint32_t>(std::stoul(addr, nullptr, 16)),
                           static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
    return words;
}

// Named in failures by its command.
void PrintTo(const RoadStep& step, std::ostream* os) { *os << step.cli; }

class RoadGolden : public ::testing::TestWithParam<RoadStep> {};

}  // namespace

TEST_P(RoadGolden, OutputAsItsGolden) {
    const RoadStep& step = GetParam();
    RecordingHost host;
    host.t3 = step.text3;
    auto in_work = [&](const std::string& name) {
        return name.rfind("cwd/", 0) == 0 ? host.cwd(name.substr(4)) : host.program(name);
    };
    size_t keep_lines = 0;  // for "disasm 1": the lines of the listed words
    if (std::string(step.cli) == "disasm-1") {
        fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", host.program("instr.out"));
        std::vector<uint8_t> image(kImageSize, 0);
        for (const auto& [addr, word] : road_words()) {
            for (int b = 0; b < 4; ++b) image.at(addr - kImageBase + b) = static_cast<uint8_t>(word >> (8 * b));
            keep_lines = std::max<size_t>(keep_lines, (addr - kImageBase) / 4 + 1);
        }
        write_file(host.w4(kImageName), std::string(image.begin(), image.end()));
        ASSERT_GT(keep_lines, 0u) << "road.words lists no word";
    }
    for (const auto& [golden, name] : step.inputs) {
        ASSERT_TRUE(fs::exists(kRoad / golden)) << "missing " << golden;
        fs::copy_file(kRoad / golden, in_work(name));
    }
    ASSERT_TRUE(call_command(*find_command(step.cli), host)) << step.cli;
    std::string out = read_file(in_work(step.output));
    if (keep_lines > 0) {
        size_t end = 0;
        for (size_t n = 0; n < keep_lines && end != std::string::npos; ++n) {
            end = out.find('\n', end);
            if (end != std::string::npos) ++end;
        }
        out = out.substr(0, end);
    }
    expect_golden(out, "road/" + fs::path(step.output).filename().string());
}

INSTANTIATE_TEST_SUITE_P(golden, RoadGolden, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<RoadStep>& p) {
                             std::string n = p.param.cli;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });
