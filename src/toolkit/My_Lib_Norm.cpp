// Operand normalisation: small constants in decimal, large ones in short hex.
//   $v0 = $a0 + #00000010        ->  $v0 = $a0 + 16
//   $sp = $sp + #FFFFFFF0        ->  $sp = $sp - 16
//   $v0 = bin32($v1,&,#000000FF) ->  $v0 = bin32($v1,&,#FF)
#include <array>
#include <charconv>
#include <cstdint>

#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

std::string put_Span(std::string_view text, std::string_view old, std::string_view repl, size_t start, size_t end) {
    if (start < 1 || end + 1 < start || end > text.size() || text.substr(start - 1, end - start + 1) != old)
        halt("the span " + std::to_string(start) + ".." + std::to_string(end) + " does not hold \"" + std::string(old) +
             "\"");
    std::string r;
    r.reserve(text.size() + repl.size());
    r.append(text.substr(0, start - 1));
    r.append(repl);
    r.append(text.substr(end));
    return r;
}

std::string dec_Const(std::string_view in) {
    std::string w;
    dec_Const(in, w);
    return w;
}

namespace {
// What dec_Const asks of the whole line, looked up once and again only after the line changed.
class LineFacts {
public:
    explicit LineFacts(const std::string& w) : w_(w) {}
    bool save_or_load() {
        return get(kSaveLoad, [&] { return contains(w_, "save_") || contains(w_, "load_"); });
    }
    bool sign() {
        return get(kSign, [&] { return contains(w_, "//(sign)"); });
    }
    bool iif() {
        return get(kIif, [&] { return contains(w_, "iif($"); });
    }
    bool bin32() {
        return get(kBin32, [&] { return contains(w_, "bin32("); });
    }
    // Lines whose constants all stay as they are.
    bool kept_as_is() {
        return get(kKept, [&] { return w_ == "break? #1C0" || starts_with(w_, "ext?"); });
    }
    void changed() { known_ = 0; }

private:
    enum : unsigned { kSaveLoad = 1, kSign = 2, kIif = 4, kBin32 = 8, kKept = 16 };
    template <class Look>
    bool get(unsigned bit, Look look) {
        if (!(known_ & bit)) {
            known_ |= bit;
            if (look())
                value_ |= bit;
            else
                value_ &= ~bit;
        }
        return value_ & bit;
    }
    const std::string& w_;
    unsigned known_ = 0, value_ = 0;
};

// True when exactly eight hex digits stand at from (the common constant), with their value.
bool eight_digits(const char* d, size_t from, size_t size, uint32_t& u) {
    if (from + 8 > size) return false;
    int bad = 0;
    uint32_t v = 0;
    for (size_t k = 0; k < 8; ++k) {
        const int8_t x = kHexValue[static_cast<unsigned char>(d[from + k])];
        bad |= x;
        v = (v << 4) | static_cast<uint32_t>(x & 15);
    }
    if (bad < 0 || (from + 8 < size && kHexValue[static_cast<unsigned char>(d[from + 8])] >= 0)) return false;
    u = v;
    return true;
}
}  // namespace

void dec_Const(std::string_view in, std::string& w) {
    // The copy is rewritten in place; a replacement goes into repl_buf first, so it never
    // overlaps the line.
    w.assign(in);
    LineFacts facts(w);
    char repl_buf[16];
    bool plus = false;  // a "+" outside the constants; no replacement makes one
    for (size_t i = 0;;) {
        const char* d = w.data();
        const size_t size = w.size();
        while (i < size && d[i] != '#') plus |= d[i++] == '+';
        if (i >= size) break;
        // The constant: "#" and the hex digits after it, until the line is changed below.
        const size_t start = i;
        size_t end = start + 1;
        uint32_t u = 0;  // the digits' value, exact for the four- and eight-digit forms
        if (!eight_digits(d, start + 1, size, u)) {
            for (int8_t v; end < size && (v = kHexValue[static_cast<unsigned char>(d[end])]) >= 0; ++end)
                u = (u << 4) | static_cast<uint32_t>(v);
        } else {
            end = start + 9;
        }
        const std::string_view constant(d + start, end - start);
        i = end;  // the next "#" is looked for after the constant, or after its replacement

        bool valid = false;
        int32_t value = 0;
        if (constant.size() == 9) {
            value = static_cast<int32_t>(u);
            valid = true;
        }
        if (constant.size() == 5) {
            if (facts.save_or_load()) continue;
            value = static_cast<int16_t>(u);
            valid = true;
            if (value < 0) {
                if (!facts.sign())
                    halt("a negative four-digit constant " + std::string(constant) + " in a line without \"//(sign)\"");
                if (!facts.iif())
                    halt("a negative four-digit constant " + std::string(constant) + " in a line without \"iif($\"");
            }
        }
        if (facts.kept_as_is()) continue;
        if (!valid) halt("a constant " + std::string(constant) + " with neither eight nor four hex digits");
        if (value < -32768) continue;

        size_t n = 0;  // length of the replacement in repl_buf
        if (!facts.bin32()) {
            if (value > 65535) {
                // "#" and the value in hex without leading zeros
                const uint32_t u = static_cast<uint32_t>(value);
                int shift = 28;
                while ((u >> shift) == 0) shift -= 4;
                repl_buf[n++] = '#';
                for (; shift >= 0; shift -= 4) repl_buf[n++] = "0123456789ABCDEF"[(u >> shift) & 15];
            } else {
                n = static_cast<size_t>(std::to_chars(repl_buf, repl_buf + sizeof repl_buf, value).ptr - repl_buf);
            }
        } else {
            std::string_view repl = constant;
            if (starts_with(constant, "#0000")) repl = constant.substr(4);    // "#" + from column 6
            if (starts_with(constant, "#000000")) repl = constant.substr(6);  // "#" + from column 8
            if (repl.size() == constant.size()) {
                if (value < 0 || value > 9) continue;  // nothing to shorten
                repl_buf[n++] = static_cast<char>('0' + value);
            } else if (value >= 0 && value <= 9) {
                repl_buf[n++] = static_cast<char>('0' + value);
            } else {
                repl_buf[n++] = '#';
                for (size_t i = 1; i < repl.size(); ++i) repl_buf[n++] = repl[i];
            }
        }
        // The span holds the constant just taken from it, as put_Span would check.
        w.replace(start, end - start, repl_buf, n);
        facts.changed();
        i = start + n;
    }
    if (plus && contains(w, "+ -")) replace_all(w, "+ -", "- ");
}

}  // namespace w4
