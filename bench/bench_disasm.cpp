// Times "disasm 1" on a full main half (238,640 words) and, on the same bytes, GNU objdump
// and capstone, each writing its text to a file. Usage: bench_disasm [image]   (an
// 8C000000.mem; without it, random words of the kinds firmware code is made of).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Chain.h"
#include "disasm/DisasmPass.h"
#include "disasm/MemImage.h"
#include "toolkit/Stop.h"

namespace fs = std::filesystem;
using namespace w4;

using w4::bench::QuietHost;

namespace {

constexpr size_t kMainOffset = 0x10000;
// 238,640 words are 954,560 bytes, so with the offset a given image needs at least 1,020,096
// bytes.
constexpr size_t kMainWords = 238640;

uint32_t R(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

// Words in roughly the mix of compiled code: loads, stores, addiu, branches, calls, moves.
std::vector<uint8_t> random_main_half() {
    std::mt19937 rng(1);
    auto reg = [&] { return 1 + rng() % 31; };
    std::vector<uint8_t> bytes(kMainWords * 4);
    for (size_t i = 0; i < kMainWords; ++i) {
        uint32_t w = 0, imm = rng() & 0xFFFF;
        switch (rng() % 16) {
        case 0:
        case 1:
            w = I(0x23, reg(), reg(), imm);
            break;  // lw
        case 2:
        case 3:
            w = I(0x2B, reg(), reg(), imm);
            break;  // sw
        case 4:
        case 5:
            w = I(0x09, rng() % 2 ? reg() : 0, reg(), imm);
            break;  // addiu
        case 6:
            w = I(0x0F, 0, reg(), imm);
            break;  // lui
        case 7:
            w = 0x0C000000 | (0x03004000 + (rng() & 0x3FFFF));
            break;  // jal
        case 8:
            w = I(0x04 + rng() % 2, reg(), rng() % 2 ? 0 : reg(), imm);
            break;  // beq/bne
        case 9:
            w = R(0, rng() % 2 ? 0 : reg(), reg(), reg(), 0, 0x21 + 4 * (rng() % 2));
            break;  // addu/or
        case 10:
            w = R(0, 0, reg(), reg(), rng() % 32, 0);
            break;  // sll
        case 11:
            w = I(0x24 + (rng() % 2), reg(), reg(), imm);
            break;  // lbu/lhu
        case 12:
            w = I(0x28 + (rng() % 2), reg(), reg(), imm);
            break;  // sb/sh
        case 13:
            w = I(0x0C + (rng() % 2), reg(), reg(), imm);
            break;  // andi/ori
        case 14:
            w = rng() % 4 ? R(0, reg(), reg(), reg(), 0, 0x2B) : 0x03E00008;
            break;  // sltu / jr $ra
        default:
            w = 0;
            break;
        }
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(w >> (8 * k));
    }
    return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    // the image: a given one, or random words laid out where the main half lies
    std::vector<uint8_t> image(kImageSize, 0);
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "bench_disasm: cannot read " << argv[1] << "\n";
            return 2;
        }
        in.read(reinterpret_cast<char*>(image.data()), std::streamsize(image.size()));
        if (size_t(in.gcount()) < kMainOffset + kMainWords * 4) {
            std::cerr << "bench_disasm: " << argv[1] << " is shorter than the main half\n";
            return 2;
        }
    } else {
        std::vector<uint8_t> main_half = random_main_half();
        std::copy(main_half.begin(), main_half.end(), image.begin() + kMainOffset);
    }
    const uint8_t* main_bytes = image.data() + kMainOffset;
    const size_t main_size = kMainWords * 4;

    fs::path dir = fs::temp_directory_path() / ("w4bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    QuietHost host(dir);
    fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", dir / "instr.out");
    std::ofstream(dir / "w4" / kImageName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    fs::path raw = dir / "main.bin";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(main_bytes), std::streamsize(main_size));

    // ours: the whole command, table load and stage file included (best of 3)
    double ours = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        try {
            call_command(cmd_disasm_1, host);
        } catch (const Stop& s) {
            std::cerr << "bench_disasm: disasm 1 stopped: " << s.what() << "\n";
            return 1;
        }
        ours = std::min(ours, seconds_since(t0));
    }
    std::printf("disasm 1 (main half, %zu words): %8.3f s   (%ld messages shown)\n", kMainWords, ours,
                host.messages / 3);

    // GNU objdump and capstone on the same bytes, each writing its text to a file as
    // "disasm 1" writes its stage file
    const fs::path peer_out = dir / "peer.txt";
    const std::string objdump = "mipsel-linux-gnu-objdump";
    {
        auto t0 = std::chrono::steady_clock::now();
        const int rc =
            w4::bench::run_into({objdump, "-D", "-b", "binary", "-m", "mips:isa32", "-EL", raw.string()}, peer_out);
        double t = seconds_since(t0);
        if (rc == 0)
            std::printf("objdump -D -b binary -m mips:isa32: %8.3f s   objdump / disasm 1 = %.1f\n", t, t / ours);
        else if (rc < 0)
            std::printf("objdump: %s not found (binutils-mipsel-linux-gnu); skipped\n", objdump.c_str());
        else
            std::printf("objdump failed (exit %d); not timed\n", rc);
    }
    {
        auto t0 = std::chrono::steady_clock::now();
        const long n = w4::bench::capstone_listing(main_bytes, main_size, 0x8C010000, peer_out);
        double t = seconds_since(t0);
        if (n >= 0)
            std::printf("capstone cs_disasm_iter (%ld insns):  %8.3f s   capstone / disasm 1 = %.1f\n", n, t, t / ours);
    }

    std::error_code ec;
    if (dir.filename().string().rfind("w4bench-", 0) == 0) fs::remove_all(dir, ec);
    return 0;
}
