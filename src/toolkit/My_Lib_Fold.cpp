// Folding of constant pairs: «load_wd32(#8C191C70 + #8010)» -> «load_wd32(#8C189C80)».
#include <cstdint>

#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// The run of upper-case hex digits that starts at the operand's second character.
std::string_view digit_run(std::string_view op) {
    // Starts behind the first character, which is skipped unchecked; add_hex tests it for "#".
    // From "#8010)" the run is "8010".
    size_t n = 1;
    while (n < op.size() && !not_Hex(op[n])) ++n;
    return op.size() > 1 ? op.substr(1, n - 1) : std::string_view{};
}

// Expects a run from digit_run, so hex_digit never gives -1 here. The caller checks the length
// before using the value.
uint32_t run_value(std::string_view run) {
    uint32_t v = 0;
    for (char c : run) v = (v << 4) | static_cast<uint32_t>(hex_digit(c));
    return v;
}

std::string add_hex(std::string_view left, std::string_view right, size_t right_digits, Messenger& m) {
    if (left.empty() || left[0] != '#') m.message("не hex");
    if (right.empty() || right[0] != '#') m.message("не hex");
    if (contains(left, ".") || contains(right, "."))
        halt("a constant with \".\" in an address sum: \"" + std::string(left) + "\"");
    std::string_view lr = digit_run(left), rr = digit_run(right);
    if (lr.size() != 8)
        halt("the left operand of an address sum needs eight hex digits: \"" + std::string(left) + "\"");
    if (rr.size() != right_digits)
        halt("the right operand of an address sum needs " + std::to_string(right_digits) + " hex digits: \"" +
             std::string(right) + "\"");
    int64_t l = static_cast<int32_t>(run_value(lr));
    int64_t r = right_digits == 8 ? static_cast<int64_t>(static_cast<int32_t>(run_value(rr)))
                                  : static_cast<int64_t>(static_cast<int16_t>(run_value(rr)));
    int64_t sum = r + l;
    if (sum < INT32_MIN || sum > INT32_MAX)
        runtime_stop("overflow: #" + std::string(lr) + " + #" + std::string(rr) + " leaves the signed 32-bit range");
    std::string folded = "#";
    append_hex8(folded, static_cast<uint32_t>(sum));
    return folded;
}

}  // namespace

std::string add_Hex8(std::string_view left, std::string_view right, Messenger& m) { return add_hex(left, right, 8, m); }

std::string add_Hex4(std::string_view left, std::string_view right, Messenger& m) { return add_hex(left, right, 4, m); }

void fold_Const(std::string& line, Messenger& m) {
    constexpr size_t none = std::string_view::npos;
    if (line.find('#') == none) return;

    // A pair inside the first parentheses: «(#8C191C70 + #8010)».
    const size_t open = line.find('(');
    const size_t close = open == none ? none : line.find(')', open + 1);
    if (close != none) {
        const std::string_view inner = std::string_view(line).substr(open + 1, close - open - 1);
        const size_t hash_a = inner.find('#');
        const size_t hash_b = hash_a == none ? none : inner.find('#', hash_a + 1);
        const size_t plus = find_by(inner, " + ", 0, 1);
        if (hash_b != none && plus != none && plus > hash_a && hash_b > plus) {
            if (!contains(line, "save_") && !contains(line, "load_"))
                halt("a constant pair in parentheses outside a save_/load_ line");
            const std::string r = add_Hex4(inner.substr(hash_a), inner.substr(hash_b), m);
            replace_all(line, inner, r);
        }
    }

    // A pair after the assignment: «$a0 = #8C191C70 + #FFFF8010».
    const size_t eq = line.find('=');
    const size_t h = eq == none ? none : line.find('#', eq + 1);
    if (h != none) {
        const std::string_view tail = std::string_view(line).substr(h);
        const size_t second = tail.find('#', 1);
        if (second != none && find_by(tail, " + ", 0, 1) != none) {
            const std::string r = add_Hex8(tail, tail.substr(second), m);
            replace_all(line, tail, r);
        }
    }
}

std::string subst_Reg(std::string_view in, std::string_view reg, std::string_view value, Messenger& m) {
    if (!contains(in, reg)) halt("register " + std::string(reg) + " is not in the line it is put into");
    std::string line;
    std::string assign = std::string(reg) + " = ";
    if (in.substr(0, 6) == assign) {
        std::string rhs = trim(mid(in, 6));
        replace_all(rhs, reg, value);
        line = assign + rhs;
    } else {
        line = std::string(in);
        replace_all(line, reg, value);
    }
    fold_Const(line, m);
    return line;
}

}  // namespace w4
