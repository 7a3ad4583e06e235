// "disasm 1": every word of the half, through the decoder and the formatter, into stage
// file 1 (00000.asm.1 / 10000.asm.1), one line per word:
//   8C000A40 addiu $sp $sp #FFE8<TAB>| $sp = $sp + #FFFFFFE8
//   8C000A48 jal #8C00A8C0<TAB><TAB>| CALL #8C00A8C0 + NextInstr
#include "disasm/DisasmPass.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "disasm/Disasm.h"
#include "disasm/MemImage.h"
#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace w4 {

namespace {
constexpr int kTableFile = 2, kStageFile = 1, kImageFile = 5;
constexpr size_t kBlock = size_t(1) << 20;

[[noreturn]] void image_stop(std::string condition, const std::string& image) {
    Stop s(StopKind::runtime, std::move(condition));
    s.in_file(image);
    throw s;
}
}  // namespace

DisasmRange disasm_range(bool boot, bool test) {
    DisasmRange r = boot ? DisasmRange{int32_t(0x8C000000u), int32_t(0x8C002999u)}
                         : DisasmRange{int32_t(0x8C010000u), int32_t(0x8C0F90BFu)};
    if (test) r.end = int32_t(0x8C003299u);
    return r;
}

bool cmd_disasm_1(Host& host, const CommandFiles& f) {
    const bool boot = f.half.boot;
    const bool test = host.check3();
    const CommandFile& table = f.reads.at(0);
    const CommandFile& image_file = f.reads.at(1);
    const std::string& stage = f.writes.at(0).name;
    Files files(host, host.folders().program);
    Disasm d(host);

    // The instruction table: the first 291 lines of instr.out.
    files.open_File(table.name, kTableFile, "input");
    if (!files.is_open(kTableFile)) {
        Stop s(StopKind::runtime, "file error: cannot read the instruction table: the file is missing");
        s.in_file(table.name);
        throw s;
    }
    d.load_table(files.read_Lines(kTableFile, kInstrTableLines));
    files.close_All();

    const DisasmRange r = disasm_range(boot, test);
    const int64_t words = r.start <= r.end ? (int64_t(r.end) - r.start) / 4 + 1 : 0;

    // The image, read once: only the part up to the last word of the run.
    std::vector<uint8_t> image;
    const std::string& image_name = image_file.name;
    if (words > 0) {
        const std::filesystem::path& image_path = image_file.path;
        std::error_code ec;
        if (!std::filesystem::exists(image_path, ec))
            image_stop("file error: the image " + image_path.string() + " is missing; no word at address " +
                           hex8(r.start) + (test ? "" : " (run \"to mem\" first)"),
                       image_name);
        files.open_Path(image_path, kImageFile, "binary");
        uint64_t want = static_cast<uint32_t>(r.start + int32_t((words - 1) * 4)) - kImageBase + 4;
        image.resize(static_cast<size_t>(std::min<uint64_t>(want, files.size(kImageFile))));
        image.resize(files.read_Bytes(kImageFile, 1, image.data(), image.size()));
    }
    d.set_image(image, image_name);

    files.open_File(stage, kStageFile, "output");
    // The lines are formatted straight into a block that goes to the stage file a megabyte
    // at a time; after a halt the lines before it are still written.
    auto block = std::make_unique_for_overwrite<char[]>(kBlock + Disasm::kLineMax + 2);
    char* const block_start = block.get();
    char* out = block_start;
    auto write_block = [&] {
        files.write_Raw(kStageFile, block_start, size_t(out - block_start));
        out = block_start;
    };
    int64_t line = 0;
    int32_t addr = r.start;
    try {
        for (int64_t i = 0; i < words; ++i, addr += 4) {
            line = i + 1;
            if (addr % 100 == 0) {
                host.set_text1(hex8(addr));
                host.process_events();
            }
            out = d.put_word(out, addr);
            *out++ = '\r';
            *out++ = '\n';
            if (size_t(out - block_start) >= kBlock) write_block();
        }
    } catch (Stop& s) {
        // A word missing from the image is quoted by its address alone.
        s.at(stage, static_cast<long>(line), d.address == addr ? hex8(addr) + " word " + hex8(d.word) : hex8(addr));
        write_block();
        files.close_All_after_stop(s);  // a halt keeps the lines before it, a run-time stop the earlier file
        throw;
    }
    write_block();
    files.close_All();
    host.message("ok-1");
    return true;
}

}  // namespace w4
