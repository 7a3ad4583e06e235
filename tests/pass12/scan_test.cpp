// The character search of pass 1-2 against a plain search, over every start position and
// every place of the wanted character in texts around the sixteen-character block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "passes/Pass12_Scan.h"

using namespace w4;

namespace {

size_t plain_any(std::string_view s, size_t pos, std::string_view set) { return s.find_first_of(set, pos); }

}  // namespace

TEST(FindAny, AgreesWithAPlainSearch) {
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 50, 64, 70}) {
        for (size_t at = 0; at <= n; ++at) {
            // One wanted character at `at` (none when at == n), a second one at n - 1.
            std::string s(n, 'x');
            if (at < n) s[at] = 'J';
            std::string two = s;
            if (n > 0) two[n - 1] = 'L';
            for (size_t pos = 0; pos <= n + 1; ++pos) {
                SCOPED_TRACE("n " + std::to_string(n) + " at " + std::to_string(at) + " from " + std::to_string(pos));
                EXPECT_EQ(find_Char(s, pos, 'J'), plain_any(s, pos, "J"));
                EXPECT_EQ(find_Any(two, pos, 'J', 'L'), plain_any(two, pos, "JL"));
                EXPECT_EQ(find_Any(two, pos, 'q', 'L', 'J'), plain_any(two, pos, "qLJ"));
            }
        }
    }
}

TEST(FindAny, LooksOnlyInsideTheView) {
    // The characters around a view are not part of it, even when a block reads near them.
    const std::string whole = "J" + std::string(20, 'x') + "J";
    std::string_view inner = std::string_view(whole).substr(1, 20);
    EXPECT_EQ(find_Char(inner, 0, 'J'), std::string_view::npos);
    EXPECT_EQ(find_Char(inner.substr(0, 5), 0, 'J'), std::string_view::npos);
    EXPECT_EQ(find_Char(std::string_view(whole).substr(0, 21), 1, 'J'), std::string_view::npos);
}

TEST(FindBy, FindsTheFirstWholeOccurrence) {
    struct Row { std::string s; size_t pos; std::string what; size_t key; size_t want; } rows[] = {
        {"| $v0 = load_wd32($sp + #0010)", 0, "$sp + #00", 4, 18},
        {"| $v0 = $a0 + #00000010 + $sp + #0010", 0, "$sp + #00", 4, 26},  // the first "+" is no match
        {"| $v0 = load_wd32($sp + #0", 0, "$sp + #00", 4, std::string::npos},  // cut off at the end
        {"| $v0 = load_wd32($sp + #0010)", 19, "$sp + #00", 4, std::string::npos},  // starts before pos
        {"| CALL #8C001234 + NextInstr", 0, " + NextInstr", 3, 16},
        {"| JUMP (return)", 0, "JUMP", 0, 2},
        {"+ #0000)", 0, " + #0000)", 1, std::string::npos},  // the key at the very start
        {"", 0, "JUMP", 0, std::string::npos},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(find_By(r.s, r.pos, r.what, r.key), r.want);
        EXPECT_EQ(find_By(r.s, r.pos, r.what, r.key), r.s.find(r.what, r.pos));
    }
}

TEST(HasChars, AgreesWithAPlainSearch) {
    const std::string set = "JLPk";
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 50}) {
        for (size_t at = 0; at <= n; ++at) {
            for (char c : std::string("JLPkx")) {
                // One character of the set at `at` (none when at == n), a second one at the end.
                std::string s(n, 'x');
                if (at < n) s[at] = c;
                std::string two = s;
                if (n > 0) two[n - 1] = 'P';
                for (const std::string& t : {s, two}) {
                    SCOPED_TRACE("n " + std::to_string(n) + " at " + std::to_string(at) + " " + t);
                    unsigned want = 0;
                    for (size_t i = 0; i < set.size(); ++i)
                        if (t.find(set[i]) != std::string::npos) want |= 1u << i;
                    EXPECT_EQ(has_Chars(t, 'J', 'L', 'P', 'k'), want);
                }
            }
        }
    }
    // Only inside the view.
    const std::string whole = "J" + std::string(20, 'x') + "k";
    EXPECT_EQ(has_Chars(std::string_view(whole).substr(1, 20), 'J', 'L', 'P', 'k'), 0u);
}

// The one-look scan of the first sweep against plain searches, over lines of every length
// around the block size with the looked-for characters at every place.
TEST(ScanLine, AgreesWithPlainSearches) {
    auto plain = [](std::string_view s) {
        LineScan r;
        r.bar = s.find('|');
        for (char c : s) r.has |= (c == 'J' ? 1u : 0u) | (c == 'L' ? 2u : 0u) | (c == 'P' ? 4u : 0u) | (c == 'k' ? 8u : 0u);
        if (r.bar == std::string_view::npos) return r;
        std::string_view code = s.substr(r.bar);
        for (size_t q = 0; q < code.size(); ++q)
            if (code[q] == '+' && r.plus++ == 0) r.first_plus = q;
        r.plus = std::min(r.plus, 2);
        r.gp = code.find("$gp") != std::string_view::npos;
        return r;
    };
    const std::string pieces[] = {"|", "+", "$gp", "$g", "gp", "J", "L", "P", "k", "||", "+|+"};
    for (size_t n : {0, 3, 7, 8, 9, 12, 14, 15, 16, 17, 30, 31, 32, 33, 47, 48, 49, 63, 64, 65, 70, 79, 80, 81, 140}) {
        for (size_t at = 0; at < n + 1; ++at) {
            for (const std::string& piece : pieces) {
                for (size_t bar_at : {size_t{0}, n / 2, n}) {
                    std::string s(n, 'x');
                    if (bar_at < n) s[bar_at] = '|';
                    if (at + piece.size() <= n) s.replace(at, piece.size(), piece);
                    if (n > 2) s[n - 1] = '+';
                    SCOPED_TRACE("\"" + s + "\"");
                    const LineScan want = plain(s), got = scan_Line(s);
                    EXPECT_EQ(got.bar, want.bar);
                    EXPECT_EQ(got.plus, want.plus);
                    if (want.plus) {
                        EXPECT_EQ(got.first_plus, want.first_plus);
                    }
                    EXPECT_EQ(got.gp, want.gp);
                    EXPECT_EQ(got.has, want.has);
                }
            }
        }
    }
    // Only inside the view: the characters around it are not looked at.
    const std::string whole = "+|" + std::string(20, 'x') + "|+";
    const LineScan inner = scan_Line(std::string_view(whole).substr(2, 20));
    EXPECT_EQ(inner.bar, std::string_view::npos);
    const LineScan cut = scan_Line(std::string_view(whole).substr(1, 20));
    EXPECT_EQ(cut.bar, 0u);
    EXPECT_EQ(cut.plus, 0);
}
