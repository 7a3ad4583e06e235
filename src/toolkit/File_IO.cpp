#include "toolkit/File_IO.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace fs = std::filesystem;

namespace w4 {

struct Files::Open {
    std::string mode;
    fs::path path;       // where the file lives
    fs::path side;       // output being written, renamed onto path when closed
    std::string shown;   // name for reports
    // input: the whole content and a read cursor; read_Text shares the content
    std::shared_ptr<std::string> text = std::make_shared<std::string>();
    std::string& data = *text;
    size_t cur = 0;
    // output / add: text collected here and handed to the file a megabyte at a time
    std::FILE* out = nullptr;
    std::string buf;
    bool failed = false;
    // binary
    std::fstream bin;
};

Files::Files(Messenger& m, fs::path program_dir) : m_(m), dir_(std::move(program_dir)) {}

Files::~Files() { close_All_after_stop(); }

fs::path Files::path_of(std::string_view name) const {
    std::string p = dir_.string();
    p += "/";
    p += name;
    std::string q = p;
    while (replace_all(q, "//", "/")) {}
    return fs::path(q);
}

void Files::open_File(std::string_view name, int number, std::string_view mode) {
    open_Path(path_of(name), number, mode);
    if (auto it = open_.find(number); it != open_.end()) it->second->shown = std::string(name);
}

void Files::open_Path(const fs::path& path, int number, std::string_view mode, bool report_missing) {
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (mode != "input" && mode != "output" && mode != "binary" && mode != "add") return;
    // A number still open from an earlier file is closed first, also when the new input is
    // missing: its reads must not go on in the earlier file.
    if (open_.count(number)) close(number);
    if (mode == "input" && !exists) {
        if (report_missing) m_.message("no File=" + path.string());
        missing_[number] = path;
        return;
    }
    missing_.erase(number);
    auto o = std::make_unique<Open>();
    o->mode = std::string(mode);
    o->path = path;
    o->shown = path.filename().string();
    if (mode == "input") {
        std::ifstream in(path, std::ios::binary);
        if (!in) runtime_stop("file error: cannot read " + path.string());
        in.seekg(0, std::ios::end);
        std::streamoff len = in.tellg();
        if (len < 0) runtime_stop("file error: cannot read " + path.string());
        in.seekg(0);
        o->data.resize(static_cast<size_t>(len));
        if (len > 0 && !in.read(o->data.data(), len)) runtime_stop("file error: cannot read " + path.string());
    } else if (mode == "output") {
        o->side = path;
        o->side += ".part~";
        o->out = std::fopen(o->side.c_str(), "wb");
        if (!o->out) runtime_stop("file error: cannot write " + path.string());
        std::setvbuf(o->out, nullptr, _IOFBF, 1 << 20);
    } else if (mode == "add") {
        o->out = std::fopen(path.c_str(), "ab");
        if (!o->out) runtime_stop("file error: cannot write " + path.string());
    } else {  // binary
        if (!exists) std::ofstream(path, std::ios::binary);
        o->bin.open(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!o->bin) {
            o->bin.clear();
            o->bin.open(path, std::ios::in | std::ios::binary);  // a read-only image still reads
        }
        if (!o->bin) runtime_stop("file error: cannot open " + path.string());
    }
    open_[number] = std::move(o);
}

bool Files::is_open(int number) const { return open_.count(number) != 0; }

std::string Files::name_of(int number) const {
    auto it = open_.find(number);
    return it == open_.end() ? "file " + std::to_string(number) : it->second->shown;
}

Files::Open& Files::get(int number, const char* what) {
    auto it = open_.find(number);
    if (it == open_.end()) {
        if (auto m = missing_.find(number); m != missing_.end())
            runtime_stop("file error: " + m->second.string() + " is missing, there is nothing to read");
        runtime_stop(std::string("file error: ") + what + " file number " + std::to_string(number) +
                     ", which is not open");
    }
    return *it->second;
}

bool Files::eof(int number) {
    Open& o = get(number, "end-of-file test on");
    return o.cur >= o.data.size();
}

namespace {
// The next line of an input from the cursor on, without its CR LF (or LF); moves the cursor.
std::string_view next_line(const std::string& data, size_t& cur) {
    const char* base = data.data();
    const void* nl = std::memchr(base + cur, '\n', data.size() - cur);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - base) : data.size();
    size_t stop = end;
    if (stop > cur && base[stop - 1] == '\r') --stop;
    std::string_view line(base + cur, stop - cur);
    cur = nl ? end + 1 : data.size();
    return line;
}
}  // namespace

std::string Files::read_Line(int number) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    if (o.cur >= o.data.size()) runtime_stop("file error: read past the end of " + o.shown);
    return std::string(next_line(o.data, o.cur));
}

std::vector<std::string> Files::read_Lines(int number, size_t max_lines) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    size_t count = 0;
    for (const char* p = o.data.data() + o.cur; (p = static_cast<const char*>(std::memchr(
             p, '\n', o.data.size() - (p - o.data.data())))) != nullptr;
         ++p)
        ++count;
    std::vector<std::string> lines;
    lines.reserve(std::min(count + 1, max_lines));
    while (lines.size() < max_lines && o.cur < o.data.size()) lines.emplace_back(next_line(o.data, o.cur));
    return lines;
}

TextLines Files::read_Text(int number, size_t max_lines) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    TextLines t;
    t.text = o.text;
    size_t count = 0;
    for (const char* p = o.data.data() + o.cur; (p = static_cast<const char*>(std::memchr(
             p, '\n', o.data.size() - (p - o.data.data())))) != nullptr;
         ++p)
        ++count;
    t.lines.reserve(std::min(count + 1, max_lines));
    while (t.lines.size() < max_lines && o.cur < o.data.size()) t.lines.push_back(next_line(o.data, o.cur));
    return t;
}

namespace {
constexpr size_t kFlushAt = 1 << 20;

void flush_buf(std::FILE* f, std::string& buf, bool& failed) {
    if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) failed = true;
    buf.clear();
}
}  // namespace

void Files::write_Line(int number, std::string_view line) {
    auto it = last_out_ == number && last_ ? last_ : nullptr;
    Open& o = it ? *it : get(number, "write to");
    if (!o.out) runtime_stop("file error: " + o.shown + " is not open for writing");
    last_out_ = number;
    last_ = &o;
    o.buf.append(line);
    o.buf.append("\r\n", 2);
    if (o.buf.size() >= kFlushAt) flush_buf(o.out, o.buf, o.failed);
}

void Files::write_Raw(int number, const void* buf, size_t n) {
    Open& o = get(number, "write to");
    if (!o.out) runtime_stop("file error: " + o.shown + " is not open for writing");
    flush_buf(o.out, o.buf, o.failed);
    if (std::fwrite(buf, 1, n, o.out) != n) o.failed = true;
}

size_t Files::read_Bytes(int number, uint64_t pos, void* buf, size_t n) {
    Open& o = get(number, "read from");
    if (o.mode != "binary") runtime_stop("file error: " + o.shown + " is not open for byte access");
    if (pos < 1) halt("byte position below 1");
    o.bin.clear();
    o.bin.seekg(static_cast<std::streamoff>(pos - 1));
    o.bin.read(static_cast<char*>(buf), static_cast<std::streamsize>(n));
    size_t got = static_cast<size_t>(o.bin.gcount());
    o.bin.clear();
    return got;
}

uint64_t Files::size(int number) {
    Open& o = get(number, "size of");
    std::error_code ec;
    auto s = fs::file_size(o.path, ec);
    return ec ? 0 : s;
}

void Files::write_Bytes(int number, uint64_t pos, const void* buf, size_t n) {
    Open& o = get(number, "write to");
    if (o.mode != "binary") runtime_stop("file error: " + o.shown + " is not open for byte access");
    o.bin.clear();
    o.bin.seekp(static_cast<std::streamoff>(pos - 1));
    o.bin.write(static_cast<const char*>(buf), static_cast<std::streamsize>(n));
    if (!o.bin) runtime_stop("file error: cannot write " + o.path.string());
}

void Files::close(int number) {
    auto it = open_.find(number);
    if (it == open_.end()) return;
    std::unique_ptr<Open> o = std::move(it->second);
    open_.erase(it);
    if (last_ == o.get()) last_ = nullptr;
    if (o->out) {
        flush_buf(o->out, o->buf, o->failed);
        bool bad = o->failed;
        if (std::fflush(o->out) != 0 || std::ferror(o->out)) bad = true;
        if (std::fclose(o->out) != 0) bad = true;
        o->out = nullptr;
        if (!o->side.empty()) {
            std::error_code ec;
            if (!bad) fs::rename(o->side, o->path, ec);
            if (bad || ec) {
                fs::remove(o->side, ec);
                runtime_stop("file error: could not write " + o->path.string() +
                             " (disk full or no permission); the earlier file is unchanged");
            }
        } else if (bad) {
            runtime_stop("file error: could not write " + o->path.string());
        }
    }
    if (o->bin.is_open()) {
        o->bin.flush();
        bool bad = !o->bin;
        o->bin.close();
        if (bad) runtime_stop("file error: could not write " + o->path.string());
    }
}

void Files::close_All() {
    // Close every file even when one of them fails; report the first failure.
    std::exception_ptr first;
    while (!open_.empty()) {
        try {
            close(open_.begin()->first);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void Files::close_All_after_stop() noexcept {
    try {
        close_All();
    } catch (...) {
    }
}

}  // namespace w4
