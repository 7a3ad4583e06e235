#include "toolkit/File_IO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace fs = std::filesystem;

namespace w4 {

namespace {
constexpr size_t kOutBuf = 1 << 20;  // an output is handed to the file a megabyte at a time
}  // namespace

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
    std::unique_ptr<char[]> buf;
    size_t len = 0;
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
    if (auto it = missing_.find(number); it != missing_.end()) it->second.shown = std::string(name);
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
        missing_[number] = {path, path.filename().string()};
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
        std::setvbuf(o->out, nullptr, _IONBF, 0);  // the buffer is our own
        o->buf = std::make_unique_for_overwrite<char[]>(kOutBuf);
    } else if (mode == "add") {
        o->out = std::fopen(path.c_str(), "ab");
        if (!o->out) runtime_stop("file error: cannot write " + path.string());
        std::setvbuf(o->out, nullptr, _IONBF, 0);
        o->buf = std::make_unique_for_overwrite<char[]>(kOutBuf);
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
        if (auto m = missing_.find(number); m != missing_.end()) {
            // The stop names the file, as a read of the file's lines would.
            Stop s(StopKind::runtime, "file error: " + m->second.path.string() + " is missing, there is nothing to read");
            s.in_file(m->second.shown);
            throw s;
        }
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
// The next line of a text from the cursor on, without its CR LF (or LF); moves the cursor.
std::string_view next_line(std::string_view data, size_t& cur) {
    const char* base = data.data();
    const void* nl = std::memchr(base + cur, '\n', data.size() - cur);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - base) : data.size();
    size_t stop = end;
    if (stop > cur && base[stop - 1] == '\r') --stop;
    std::string_view line(base + cur, stop - cur);
    cur = nl ? end + 1 : data.size();
    return line;
}

// The lines from cur on, at most max_lines, each handed to take without its CR LF (or LF);
// a last line without an end is a line too. Moves the cursor past the lines taken.
template <class Take>
void split_Lines(std::string_view data, size_t& cur, size_t max_lines, Take take) {
    for (size_t taken = 0; taken < max_lines && cur < data.size(); ++taken) take(next_line(data, cur));
}

// How many lines split_Lines would find from cur on.
size_t count_Lines(std::string_view data, size_t cur) {
    if (cur >= data.size()) return 0;
    const size_t ends = static_cast<size_t>(std::count(data.begin() + static_cast<std::ptrdiff_t>(cur), data.end(), '\n'));
    return ends + (data.back() != '\n' ? 1 : 0);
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
    std::vector<std::string> lines;
    lines.reserve(std::min(count_Lines(o.data, o.cur), max_lines));
    split_Lines(o.data, o.cur, max_lines, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

void split_Text_Lines(std::string_view text, size_t max_lines, std::vector<std::string_view>& lines) {
    size_t cur = 0;
    lines.reserve(lines.size() + std::min(count_Lines(text, cur), max_lines));
    split_Lines(text, cur, max_lines, [&](std::string_view l) { lines.push_back(l); });
}

TextLines Files::read_Text(int number, size_t max_lines) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    TextLines t;
    t.text = o.text;
    if (max_lines == 0) return t;  // the text alone: no line to count
    t.lines.reserve(std::min(count_Lines(o.data, o.cur), max_lines));
    split_Lines(o.data, o.cur, max_lines, [&](std::string_view l) { t.lines.push_back(l); });
    return t;
}

namespace {
void flush_buf(std::FILE* f, const char* buf, size_t& len, bool& failed) {
    if (len && std::fwrite(buf, 1, len, f) != len) failed = true;
    len = 0;
}

// A complete side file takes the place of the earlier file. The earlier file is moved aside
// first and removed once the new one stands: renaming straight over it would make the file
// system write the new file out before the rename returns, which costs more than the whole
// write. When the side file cannot be put in place the earlier file goes back.
void put_In_Place(const fs::path& side, const fs::path& path, std::error_code& ec) {
    fs::path aside = path;
    aside += ".old~";
    std::error_code e;
    bool moved = false;
    if (!fs::is_directory(path, e)) {  // a folder in the way stays and fails the rename
        fs::rename(path, aside, e);
        moved = !e;
    }
    fs::rename(side, path, ec);
    if (ec) {
        if (moved) fs::rename(aside, path, e);
        return;
    }
    if (moved) fs::remove(aside, e);
}

}  // namespace

void Files::attach(Open& o, int number) {
    w_open_ = &o;
    w_no_ = number;
    w_ = o.buf.get() + o.len;
    w_end_ = o.buf.get() + kOutBuf;
}

void Files::detach() {
    if (w_open_) w_open_->len = static_cast<size_t>(w_ - w_open_->buf.get());
    w_open_ = nullptr;
    w_no_ = -1;
    w_ = w_end_ = nullptr;
}

void Files::write_Line_slow(int number, std::string_view line) {
    Open& o = get(number, "write to");
    if (!o.out) runtime_stop("file error: " + o.shown + " is not open for writing");
    detach();
    if (o.len + line.size() + 2 > kOutBuf) flush_buf(o.out, o.buf.get(), o.len, o.failed);
    if (line.size() + 2 > kOutBuf) {  // a line longer than the buffer goes out as it is
        if (std::fwrite(line.data(), 1, line.size(), o.out) != line.size() ||
            std::fwrite("\r\n", 1, 2, o.out) != 2)
            o.failed = true;
    } else {
        if (!line.empty()) std::memcpy(o.buf.get() + o.len, line.data(), line.size());
        o.len += line.size();
        o.buf[o.len++] = '\r';
        o.buf[o.len++] = '\n';
    }
    attach(o, number);
}

void Files::write_Raw(int number, const void* buf, size_t n) {
    Open& o = get(number, "write to");
    if (!o.out) runtime_stop("file error: " + o.shown + " is not open for writing");
    detach();
    flush_buf(o.out, o.buf.get(), o.len, o.failed);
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
    detach();
    std::unique_ptr<Open> o = std::move(it->second);
    open_.erase(it);
    if (o->out) {
        flush_buf(o->out, o->buf.get(), o->len, o->failed);
        bool bad = o->failed;
        if (std::fflush(o->out) != 0 || std::ferror(o->out)) bad = true;
        if (std::fclose(o->out) != 0) bad = true;
        o->out = nullptr;
        if (!o->side.empty()) {
            std::error_code ec;
            if (!bad) put_In_Place(o->side, o->path, ec);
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
