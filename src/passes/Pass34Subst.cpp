// The quiet subst_Reg: the same steps as subst_Reg and fold_Const of the toolkit, on views and
// reused buffers; every step that would stop or show a message gives up instead.
#include "passes/Pass34Subst.h"

#include <cstdint>

#include "toolkit/HexTools.h"

namespace w4::pass34 {

namespace {

constexpr size_t npos = std::string_view::npos;

// replace_all into out: every occurrence, left to right, the inserted text not searched again.
void replace_Into(std::string_view s, std::string_view from, std::string_view to, std::string& out) {
    out.clear();
    if (from.empty()) {
        out.append(s);
        return;
    }
    size_t last = 0;
    for (size_t p = s.find(from); p != npos; p = s.find(from, last)) {
        out.append(s.substr(last, p - last));
        out.append(to);
        last = p + from.size();
    }
    out.append(s.substr(last));
}

// The run of upper-case hex digits from the operand's second character on.
std::string_view digit_Run(std::string_view op) {
    size_t n = 1;
    while (n < op.size() && !not_Hex(op[n])) ++n;
    return op.size() > 1 ? op.substr(1, n - 1) : std::string_view{};
}

uint32_t run_Value(std::string_view run) {
    uint32_t v = 0;
    for (char c : run) v = (v << 4) | static_cast<uint32_t>(hex_digit(c));
    return v;
}

// add_Hex8 / add_Hex4 for operands that start with "#": the "#" and eight digits of the sum
// appended to out, or false where the toolkit would halt or stop (a ".", a digit count, an
// overflow).
bool add_Quiet(std::string_view left, std::string_view right, size_t right_digits, std::string& out) {
    if (left.empty() || left[0] != '#' || right.empty() || right[0] != '#') return false;
    if (left.find('.') != npos || right.find('.') != npos) return false;
    const std::string_view lr = digit_Run(left), rr = digit_Run(right);
    if (lr.size() != 8 || rr.size() != right_digits) return false;
    const int64_t l = static_cast<int32_t>(run_Value(lr));
    const int64_t r = right_digits == 8 ? static_cast<int64_t>(static_cast<int32_t>(run_Value(rr)))
                                        : static_cast<int64_t>(static_cast<int16_t>(run_Value(rr)));
    const int64_t sum = r + l;
    if (sum < INT32_MIN || sum > INT32_MAX) return false;
    out += '#';
    append_hex8(out, static_cast<uint32_t>(static_cast<int32_t>(sum)));
    return true;
}

}  // namespace

bool subst_Quiet(std::string_view in, std::string_view reg, std::string_view value, SubstBuffers& b) {
    std::string& line = b.line;
    std::string& tmp = b.tmp;
    if (reg.empty() || in.find(reg) == npos) return false;
    // The register put in: only on the right-hand side when the line assigns it.
    tmp.assign(reg);
    tmp += " = ";
    if (in.substr(0, 6) == tmp) {
        std::string_view rhs = in.size() >= 6 ? in.substr(5) : std::string_view{};
        const size_t a = rhs.find_first_not_of(' ');
        rhs = a == npos ? std::string_view{} : rhs.substr(a, rhs.find_last_not_of(' ') - a + 1);
        line.assign(tmp);
        replace_Into(rhs, reg, value, tmp);
        line += tmp;
    } else {
        replace_Into(in, reg, value, line);
    }

    // fold_Const: a pair inside the first parentheses, «(#8C191C70 + #8010)».
    if (line.find('#') == npos) return true;
    const size_t open = line.find('(');
    const size_t close = open == npos ? npos : line.find(')', open + 1);
    if (close != npos) {
        const std::string_view inner = std::string_view(line).substr(open + 1, close - open - 1);
        const size_t hash_a = inner.find('#');
        const size_t hash_b = hash_a == npos ? npos : inner.find('#', hash_a + 1);
        const size_t plus = inner.find(" + ");
        if (hash_a != npos && plus != npos && plus > hash_a && hash_b != npos && hash_b > plus) {
            if (line.find("save_") == npos && line.find("load_") == npos) return false;
            std::string sum;  // short: kept inside the string itself
            if (!add_Quiet(inner.substr(hash_a), inner.substr(hash_b), 4, sum)) return false;
            replace_Into(line, inner, sum, tmp);
            line.swap(tmp);
        }
    }
    // And a pair after the assignment, «$a0 = #8C191C70 + #FFFF8010».
    const size_t eq = line.find('=');
    const size_t h = eq == npos ? npos : line.find('#', eq + 1);
    if (h != npos) {
        const std::string_view tail = std::string_view(line).substr(h);
        const size_t t2 = tail.find('#', 1);
        const size_t plus = tail.find(" + ");
        if (t2 != npos && plus != npos && plus >= 1) {
            std::string sum;
            if (!add_Quiet(tail, tail.substr(t2), 8, sum)) return false;
            replace_Into(line, tail, sum, tmp);
            line.swap(tmp);
        }
    }
    return true;
}

}  // namespace w4::pass34
