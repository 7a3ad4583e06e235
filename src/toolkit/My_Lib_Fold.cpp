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
    size_t n = 1;
    while (n < op.size() && !not_Hex(op[n])) ++n;
    return op.size() > 1 ? op.substr(1, n - 1) : std::string_view{};
}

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
    return "#" + hex8(static_cast<int32_t>(sum));
}

}  // namespace

std::string add_Hex8(std::string_view left, std::string_view right, Messenger& m) { return add_hex(left, right, 8, m); }

std::string add_Hex4(std::string_view left, std::string_view right, Messenger& m) { return add_hex(left, right, 4, m); }

std::string fold_Const(std::string_view in, Messenger& m) {
    std::string line(in);
    if (!contains(line, "#")) return line;

    // A pair inside the first parentheses: «(#8C191C70 + #8010)».
    size_t open = instr(line, "(");
    size_t close = open ? instr(line, ")", open + 1) : 0;
    if (open > 0 && close > open) {
        const std::string_view inner = std::string_view(line).substr(open, close - open - 1);
        size_t hashA = instr(inner, "#");
        size_t hashB = hashA ? instr(inner, "#", hashA + 1) : 0;
        size_t plus = find_by(inner, " + ", 0, 1) + 1;  // 1-based; 0 for none
        if (hashA > 0 && plus > hashA && hashB > plus) {
            if (!contains(line, "save_") && !contains(line, "load_"))
                halt("a constant pair in parentheses outside a save_/load_ line");
            const std::string r = add_Hex4(mid(inner, hashA), mid(inner, hashB), m);
            replace_all(line, inner, r);
        }
    }

    // A pair after the assignment: «$a0 = #8C191C70 + #FFFF8010».
    size_t eq = instr(line, "=");
    size_t h = eq ? instr(line, "#", eq + 1) : 0;
    if (eq > 0 && h > 0) {
        const std::string_view tail = std::string_view(line).substr(h - 1);
        size_t t2 = instr(tail, "#", 2);
        size_t plus = find_by(tail, " + ", 0, 1) + 1;  // 1-based; 0 for none
        if (t2 > 0 && plus > 1) {
            const std::string r = add_Hex8(tail, mid(tail, t2), m);
            replace_all(line, tail, r);
        }
    }
    return line;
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
    return fold_Const(line, m);
}

}  // namespace w4
