#include "check/Inputs.h"

#include "toolkit/HexTools.h"

namespace w4::check {

namespace {

// splitmix64: the same numbers on every machine and library.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }
    int32_t word() { return static_cast<int32_t>(static_cast<uint32_t>(next())); }
};

constexpr int kGp = 28, kSp = 29, kRa = 31;

}  // namespace

InputState make_input(const HalfLayout& half, uint64_t seed, uint32_t routine, int number) {
    Rng rng{seed * 0x100000001B3ull ^ (uint64_t(routine) << 20) ^ uint64_t(uint32_t(number))};
    rng.next();
    InputState in;
    // the other registers: word addresses in the data or the image (routines of the
    // firmware read through registers their callers set), hi and lo any value
    for (int r = 1; r < 32; ++r)
        in.regs[size_t(r)] = static_cast<int32_t>(rng.below(2) ? half.gp - 0x8000u + (rng.below(0x10000) & ~3u)
                                                               : half.image_start + (rng.below(half.image_size) & ~3u));
    in.regs[kRegHi] = rng.word();
    in.regs[kRegLo] = rng.word();
    in.regs[0] = 0;
    for (int k = 0; k < 4; ++k) {
        const auto kind = number == 0 ? ArgKind::small : static_cast<ArgKind>(rng.below(4));
        in.kinds[k] = kind;
        uint32_t v = 0;
        switch (kind) {
        case ArgKind::small:
            v = rng.below(32);
            break;
        case ArgKind::image:
            v = half.image_start + (rng.below(half.image_size) & ~3u);
            break;
        case ArgKind::data:
            v = half.gp - 0x8000u + (rng.below(0x10000) & ~3u);
            break;
        case ArgKind::any:
            v = static_cast<uint32_t>(rng.word());
            break;
        }
        in.regs[size_t(4 + k)] = static_cast<int32_t>(v);
    }
    in.regs[kGp] = static_cast<int32_t>(half.gp);
    in.regs[kSp] = static_cast<int32_t>(RefCpu::kStackTop);
    in.regs[kRa] = static_cast<int32_t>(RefCpu::kSentinel);
    return in;
}

std::string describe_input(const InputState& in) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        if (k) s += ' ';
        s += "a" + std::to_string(k) + "=";
        const int32_t v = in.regs[size_t(4 + k)];
        if (v >= 0 && v < 1000)
            s += std::to_string(v);
        else
            s += hex8(v);
    }
    return s;
}

}  // namespace w4::check
