#include "check/LineMap.h"

#include <unordered_map>

#include "basic/BasicEmit.h"
#include "toolkit/HexTools.h"
#include "toolkit/Text.h"

namespace w4::check {

namespace {

// Six hex digits (upper or lower case) from position at, or -1.
long hex6_at(const std::string& s, size_t at) {
    if (s.size() < at + 6) return -1;
    long v = 0;
    for (size_t i = at; i < at + 6; ++i) {
        const int d = hex_digit(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

bool is_header(std::string_view e) {
    return e.size() >= 2 && e[1] == ':' && (e[0] == 'C' || e[0] == 'c' || e[0] == 'T' || e[0] == 'S');
}

// The emitter's walk: the stage line of every BASIC line it writes, in order.
std::vector<long> walk_emitter(const std::vector<std::string>& asm5) {
    const BasEntries e = split_braces(asm5);
    std::vector<long> out{0, 0};  // unused index 0, "Option Explicit"
    bool open = false;
    for (size_t i = 1; i < e.text.size(); ++i) {
        std::string_view line = e.text[i];
        const long from = e.from[i];
        std::string rest;
        if (is_header(line)) {
            out.push_back(from);
            open = true;
            line = {};
        } else if (line.find("//end_sub") != std::string_view::npos) {
            rest = std::string(line);
            const size_t p = rest.find("//end_sub_");
            if (p != std::string::npos) rest.erase(p, std::min<size_t>(16, rest.size() - p));
            for (size_t q; (q = rest.find("JUMP (return)")) != std::string::npos;) rest.erase(q, 13);
            line = trim_view(rest);
            open = false;
        }
        if (!line.empty()) {
            out.push_back(from);
            if (line.substr(0, 3) == "$hl") out.push_back(from);
        }
        if (!open) {
            out.push_back(from);
            out.push_back(from);
        }
    }
    out.push_back(0);  // the last "end sub"
    return out;
}

}  // namespace

uint32_t label_address(const std::string& s) {
    if (s.size() == 9 && s.compare(0, 2, "n_") == 0 && s[8] == ':') {
        const long v = hex6_at(s, 2);
        return v < 0 ? 0 : 0x8C000000u | uint32_t(v);
    }
    if (s.size() >= 15 && (s.compare(0, 7, "sub s8C") == 0 || s.compare(0, 7, "sub t8C") == 0) &&
        s.compare(13, 2, "()") == 0) {
        const long v = hex6_at(s, 7);
        return v < 0 ? 0 : 0x8C000000u | uint32_t(v);
    }
    return 0;
}

uint32_t stage_label_address(const std::string& s) {
    if (s.size() < 14 || s[1] != ':' || s.compare(8, 6, " -----") != 0) return 0;
    switch (s[0]) {
    case 'm':
    case 'M':
    case 't':
    case 'C':
    case 'c':
    case 'T':
    case 'S':
        break;
    default:
        return 0;
    }
    const long v = hex6_at(s, 2);
    return v < 0 ? 0 : 0x8C000000u | uint32_t(v);
}

LineMap map_lines(const std::vector<std::string>& bas, const std::vector<std::string>& asm5) {
    LineMap m;
    m.asm_of.assign(bas.size() + 1, 0);
    std::vector<long> walk = walk_emitter(asm5);
    bool fits = walk.size() == bas.size() + 1;
    for (size_t l = 1; fits && l <= bas.size(); ++l) {
        const uint32_t a = label_address(bas[l - 1]);
        if (!a) continue;
        const long s = walk[l];
        fits = s > 0 && stage_label_address(asm5[size_t(s - 1)]) == a;
    }
    if (fits) {
        m.asm_of = std::move(walk);
        m.walked = true;
        return m;
    }
    // The nearest sub or label above, and the distance from it.
    std::unordered_map<uint32_t, long> label_line;
    for (size_t i = 0; i < asm5.size(); ++i)
        if (const uint32_t a = stage_label_address(asm5[i])) label_line.emplace(a, long(i + 1));
    long anchor = 0, since = 0;
    for (size_t l = 1; l <= bas.size(); ++l) {
        if (const uint32_t a = label_address(bas[l - 1])) {
            auto it = label_line.find(a);
            anchor = it == label_line.end() ? 0 : it->second;
            since = 0;
        } else {
            ++since;
        }
        if (anchor) m.asm_of[l] = std::min<long>(anchor + since, long(asm5.size()));
    }
    return m;
}

}  // namespace w4::check
