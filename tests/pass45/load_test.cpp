// The load of "dop obr 4-5" over lines that are views into the file's text, as the command
// holds them: each line must come out as its rewriting by the rules gives it, halts
// included.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>

#include "TestSupport.h"
#include "passes/Pass45.h"
#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

using namespace w4;
using w4::test::stop_of;

namespace {

// A line as the full rewriting loads it: the stack slots, then every constant.
struct Loaded {
    std::string text;
    bool ref = false;
    std::optional<Stop> stop;
};

Loaded full_load(const std::string& line) {
    Loaded r;
    r.text = line;
    const bool constants = contains(line, "#"), stek = contains(line, "Stek");
    r.stop = stop_of([&] {
        if (!constants && !stek) return;
        std::string w = line;
        if (stek) {
            replace_all(w, "Stek00", "Stek");
            replace_all(w, "(Stek)", "(Stek00)");
        }
        r.text = constants ? dec_Const(w) : w;
    });
    r.ref = constants && contains(r.text, "#8C");
    return r;
}

// Random lines from pieces of the shapes the load meets, odd ones among them.
class LineMaker {
public:
    explicit LineMaker(unsigned seed) : rng_(seed) {}

    std::string line() {
        std::string s;
        const int parts = 1 + static_cast<int>(rng_() % 5);
        for (int i = 0; i < parts; ++i) s += piece();
        return s;
    }

private:
    std::string hex(int digits) {
        std::string h;
        for (int i = 0; i < digits; ++i) h += "0123456789ABCDEF"[rng_() % 16];
        return h;
    }
    std::string constant() {
        switch (rng_() % 12) {
        case 0:
            return "#8C" + hex(6);
        case 1:
            return "#0000" + hex(4);
        case 2:
            return "#FFFF" + hex(4);
        case 3:
            return "#000000" + hex(2);
        case 4:
            return "#0000000" + hex(1);
        case 5:
            return "#" + hex(8);
        case 6:
            return "#" + hex(4);
        case 7:
            return "#FFF" + hex(1);
        case 8:
            return "#" + hex(static_cast<int>(rng_() % 10));  // any length
        case 9:
            return "#0008C" + hex(3);  // its short form holds "#8C"
        case 10:
            return "#00" + hex(6);
        default:
            return "#" + hex(8) + "a";  // a lower-case letter after it
        }
    }
    std::string piece() {
        static const char* const kText[] = {
            "$v0 = ",    "$a0 + ",         " + ",        "+ ",         " - ",
            "+ -",       "bin32($v1,&,",   "bin32(",     ",1,0)",      "iif($a0 < ",
            " //(sign)", "save_wd32(",     "load_wd32(", "load_byte(", "save_",
            "),$v0",     "CALL ",          "JUMP ",      " {$a0 = ",   "}",
            "Stek00",    "Stek0010",       "(Stek)",     "Stek",       "ext? ",
            "break? ",   "8C0025D4",       " ",          "$sp",        "#",
            "##",        "T:0025D4 -----", "-",
        };
        if (rng_() % 3 == 0) return constant();
        return kText[rng_() % (sizeof kText / sizeof kText[0])];
    }

    std::mt19937 rng_;
};

// Lines as the command holds them: views into one text, as the file was read.
MarkedLines as_file(const std::vector<std::string>& lines) {
    std::string joined;
    std::vector<std::pair<size_t, size_t>> at;
    for (const auto& l : lines) {
        at.emplace_back(joined.size(), l.size());
        joined += l;
        joined += "\r\n";
    }
    MarkedLines a;
    a.source = FileText::copy_of(joined);
    for (auto [p, n] : at) a.line.emplace_back(a.source->view().data() + p, n);
    return a;
}

void expect_same(const std::string& in, const Loaded& want, std::string_view text, bool ref,
                 const std::optional<Stop>& stop) {
    SCOPED_TRACE(in);
    ASSERT_EQ(stop.has_value(), want.stop.has_value()) << (stop ? stop->what() : want.stop->what());
    if (want.stop) {
        EXPECT_EQ(stop->kind(), want.stop->kind());
        EXPECT_EQ(stop->condition(), want.stop->condition());
        EXPECT_EQ(stop->text(), in);  // the line as it was read
        return;
    }
    EXPECT_EQ(text, want.text);
    EXPECT_EQ(ref, want.ref);
}

}  // namespace

TEST(Load45Quick, EveryLineAsTheFullRewritingLoadsIt) {
    LineMaker make(4545);
    int changed = 0, halted = 0;
    for (int round = 0; round < 40000; ++round) {
        const std::string in = make.line();
        const Loaded want = full_load(in);
        changed += want.text != in;
        halted += want.stop.has_value();

        // each line on its own
        std::string out;
        std::optional<Stop> stop = stop_of([&] { out = load_line45(in); });
        MarkedStrings one;
        if (!stop) one = load_lines45({in});
        expect_same(in, want, out, !stop && one.ref[1] != 0, stop);

        // as a line of the file's text, with its marks
        MarkedLines a = as_file({"t:010000 -----", in, "JUMP (return)"});
        stop = stop_of([&] { load_text45(a); });
        expect_same(in, want, stop ? "" : a.line[2], !stop && a.ref[2] != 0, stop);
        if (stop) {
            EXPECT_EQ(stop->line(), 2);
        }
        if (HasFatalFailure()) return;
    }
    // the fixture reaches both outcomes often
    EXPECT_GT(changed, 5000);
    EXPECT_GT(halted, 1000);
}

TEST(Load45Quick, LongLinesAndTheEndOfTheText) {
    // Long lines, and constants right at the end of the text.
    const std::vector<std::string> lines = {
        "t:010000 -----",
        "CALL #8C001234 {$a0 = #00000005} {$a1 = #FFFFFFF0} {$a2 = #00012345} {$a3 = #8C191C70}",
        "$v0 = #00000001 + #00000002 + #00000003 + #00000004 + #00000005 + #00000006 + #00000007 + #00000008 + "
        "#00000009 + #0000000A",
        "$v0 = $a0 + #FFFFFFF0",
        "$v0 = #00000010",
    };
    MarkedLines a = as_file(lines);
    load_text45(a);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const Loaded want = full_load(lines[i]);
        EXPECT_EQ(a.line[i + 1], want.text);
        EXPECT_EQ(a.ref[i + 1] != 0, want.ref);
    }
}
