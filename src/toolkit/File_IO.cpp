#include "toolkit/File_IO.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace fs = std::filesystem;

namespace w4 {

namespace {
constexpr size_t kOutBuf = 1 << 20;  // an output is handed to the file a megabyte at a time

// --- side files, and the table a signal removes them from ---

constexpr std::string_view kSideMark = ".w4-";
constexpr size_t kSuffixLen = 6;
constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A fixed table, so that the signal handler needs neither memory nor a lock: a slot holds the
// path of one side file while its state is kHeld.
enum SlotState : int { kFree, kFilling, kHeld };
constexpr int kSlots = 16;
constexpr size_t kSlotPath = 4096;
struct SideSlot {
    std::atomic<int> state{kFree};
    char path[kSlotPath];
};
static_assert(std::atomic<int>::is_always_lock_free);
SideSlot side_slots[kSlots];

// Enters a side file into the table; -1 when the table is full or the path too long (the
// file is then still removed after a stop, only a signal misses it).
int hold_side(const std::string& path) noexcept {
    if (path.size() >= kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (side_slots[i].state.compare_exchange_strong(free, kFilling)) {
            std::memcpy(side_slots[i].path, path.c_str(), path.size() + 1);
            side_slots[i].state.store(kHeld);
            return i;
        }
    }
    return -1;
}

void release_side(int slot) noexcept {
    if (slot >= 0) side_slots[slot].state.store(kFree);
}

// Only async-signal-safe calls. The handler was reset to the default on entry (SA_RESETHAND):
// the signal raised again is delivered once the handler returns and ends the process.
extern "C" void on_stop_signal(int sig) {
    const int saved = errno;
    for (SideSlot& s : side_slots)
        if (s.state.load() == kHeld) ::unlink(s.path);
    errno = saved;
    ::raise(sig);
}

// An input is read through a mapping of its file. Should another program shorten that file while
// a command reads it, a read past its new end raises SIGBUS: nothing can go on from there, so the
// side files go and the run ends as a run-time stop ends (status 4), with one line to say why.
extern "C" void on_bus_signal(int) {
    for (SideSlot& s : side_slots)
        if (s.state.load() == kHeld) ::unlink(s.path);
    static const char kSays[] =
        "w4: stop: an input file was shortened by another program while it was read; "
        "no output was changed\n";
    [[maybe_unused]] ssize_t n = ::write(2, kSays, sizeof kSays - 1);
    ::_exit(4);
}

// The six random characters of a side file's name.
std::string random_suffix() {
    unsigned char r[kSuffixLen];
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        // no entropy yet: the clock, the process and a counter still make names apart
        static std::atomic<uint64_t> count{0};
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        uint64_t x = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(t.tv_sec) << 30) ^
                     (static_cast<uint64_t>(getpid()) << 20) ^ (count++ * 0x9E3779B97F4A7C15u);
        for (unsigned char& c : r) {
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9u;
            c = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string s(kSuffixLen, ' ');
    for (size_t i = 0; i < kSuffixLen; ++i) s[i] = kSuffixChars[r[i] % (sizeof kSuffixChars - 1)];
    return s;
}

// Creates the side file of path: a name not taken, made here and now. O_EXCL never opens what
// is there already, a link included (dangling or not), so a link planted at a side file's name
// is never followed; a taken name is passed over for another. Gives the descriptor and the
// side file's path, or -1 with errno.
int create_side(const fs::path& path, fs::path& side) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix =
            attempt == 0 && file_seams.first_suffix ? std::string(file_seams.first_suffix) : random_suffix();
        side = path.parent_path() / ("." + path.filename().string() + std::string(kSideMark) + suffix);
        const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// --- stops of the file access ---

[[noreturn]] void file_stop(std::string condition, const std::string& shown) {
    Stop s(StopKind::runtime, "file error: " + std::move(condition));
    s.in_file(shown);
    throw s;
}

[[noreturn]] void write_stop(const fs::path& path, std::string_view why, const std::string& shown) {
    file_stop("could not write " + path.string() + ": " + std::string(why) + "; the earlier file is unchanged", shown);
}

// Ends the run unless fd is a regular file: a folder, a pipe or a device where a file to read
// should be.
void expect_regular(int fd, const fs::path& path, const std::string& shown) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) file_stop("cannot read " + path.string() + ": " + std::strerror(errno), shown);
    if (S_ISDIR(st.st_mode)) file_stop(path.string() + " is a directory", shown);
    if (!S_ISREG(st.st_mode)) file_stop(path.string() + " is not a regular file", shown);
}

// Ends the run when the final name of an output is taken by something a file cannot replace
// or should not: a folder, a pipe, a device. A link there is replaced by the file (what it
// points to is left alone); nothing there is fine.
void expect_output_place(const fs::path& path, const std::string& shown) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) file_stop("could not write " + path.string() + ": it is a directory", shown);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        file_stop("could not write " + path.string() + ": it is not a regular file", shown);
}

// Writes all n bytes; gives 0, or the errno of the failure.
int write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Memory for n characters in pages of its own: fd's file mapped privately, or with fd -1
// fresh memory; all its pages at once when populate. nullptr when none could be had.
char* map_pages(size_t n, int fd, bool populate) {
    const int flags = MAP_PRIVATE | (fd < 0 ? MAP_ANONYMOUS : 0) | (populate ? MAP_POPULATE : 0);
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, flags, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}
}  // namespace

FileText::~FileText() {
    if (size_) ::munmap(data_, size_);
}

std::shared_ptr<FileText> FileText::copy_of(std::string_view text) {
    char* p = text.empty() ? nullptr : map_pages(text.size(), -1, false);
    if (!text.empty() && !p) throw std::bad_alloc();
    if (p) std::memcpy(p, text.data(), text.size());
    return std::make_shared<FileText>(p, text.size());
}

bool is_side_file_name(std::string_view name) {
    const size_t tail = kSideMark.size() + kSuffixLen;
    if (name.size() < 2 + tail || name[0] != '.') return false;
    if (name.substr(name.size() - tail, kSideMark.size()) != kSideMark) return false;
    return std::all_of(name.end() - kSuffixLen, name.end(),
                       [](char c) { return std::memchr(kSuffixChars, c, sizeof kSuffixChars - 1) != nullptr; });
}

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void remove_side_files_on_signals() {
    sigset_t three;
    sigemptyset(&three);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&three, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        // Only a signal left to its default: an ignored one (nohup) stays ignored.
        if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler != SIG_DFL || (was.sa_flags & SA_SIGINFO)) continue;
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sa.sa_mask = three;  // one of the others meanwhile waits
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction bus {};  // taken over whatever stood (a sanitizer's report would say less)
    bus.sa_handler = on_bus_signal;
    sigfillset(&bus.sa_mask);
    sigaction(SIGBUS, &bus, nullptr);
}

struct Files::Open {
    std::string mode;
    fs::path path;      // where the file lives
    fs::path side;      // output being written, renamed onto path when closed; empty: none
    int slot = -1;      // side's place in the table a signal removes side files from
    std::string shown;  // name for reports
    int fd = -1;        // output: the side file; binary and input: the file
    // input: the whole content, mapped on the first read, and a read cursor; read_Text
    // shares the content
    std::shared_ptr<FileText> text;
    std::string_view data;
    size_t cur = 0;
    // output / add: text collected here and handed to the file a megabyte at a time
    std::unique_ptr<char[]> buf;
    size_t len = 0;
    int error = 0;  // errno of the first write that failed

    Open() = default;
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    // An output not put in place goes: its earlier file stays as it was.
    ~Open() {
        if (fd >= 0) ::close(fd);
        if (!side.empty()) {
            ::unlink(side.c_str());
            release_side(slot);
        }
    }
    void flush() {
        if (len && !error) error = write_all(fd, buf.get(), len);
        len = 0;
    }
};

Files::Files(Messenger& m, fs::path program_dir) : m_(m), dir_(std::move(program_dir)) {}

Files::~Files() { close_All_after_stop(); }

fs::path Files::path_of(std::string_view name) const {
    std::string p = dir_.string();
    p += "/";
    p += name;
    std::string q = p;
    while (replace_all(q, "//", "/")) {
    }
    return fs::path(q);
}

void Files::open_File(std::string_view name, int number, std::string_view mode) {
    open_As(path_of(name), number, mode, std::string(name), true);
}

void Files::open_Path(const fs::path& path, int number, std::string_view mode, bool report_missing) {
    open_As(path, number, mode, path.filename().string(), report_missing);
}

void Files::open_As(const fs::path& path, int number, std::string_view mode, const std::string& shown,
                    bool report_missing) {
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (mode != "input" && mode != "output" && mode != "binary" && mode != "add") return;
    // A number still open from an earlier file is closed first, also when the new input is
    // missing: its reads must not go on in the earlier file.
    if (open_.count(number)) close(number);
    if (mode == "input" && !exists) {
        if (report_missing) m_.message("no File=" + path.string());
        missing_[number] = {path, shown};
        return;
    }
    missing_.erase(number);
    auto o = std::make_unique<Open>();
    o->mode = std::string(mode);
    o->path = path;
    o->shown = shown;
    if (mode == "input") {
        if (is_side_file_name(path.filename().string()))
            file_stop(path.string() + " is a side file left by an unfinished write, not an input", shown);
        // O_NONBLOCK: a pipe at that name must not hold the open up; it is refused below.
        o->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (o->fd < 0) file_stop("cannot read " + path.string() + ": " + std::strerror(errno), shown);
        expect_regular(o->fd, path, shown);
    } else if (mode == "output" || mode == "add") {
        expect_output_place(path, shown);
        o->buf = std::make_unique_for_overwrite<char[]>(kOutBuf);  // before the side file: nothing to undo
        fs::path side;
        const int fd = create_side(path, side);
        if (fd < 0) write_stop(path, std::strerror(errno), shown);
        o->fd = fd;
        o->side = std::move(side);  // from here on the side file goes with o
        o->slot = hold_side(o->side.native());
        if (mode == "add" && exists) {
            // The side file starts as a copy of the earlier file.
            const int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (in < 0) write_stop(path, std::strerror(errno), shown);
            struct stat st {};
            int e = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : -1;
            for (ssize_t r = 0; e == 0;) {
                r = ::read(in, o->buf.get(), kOutBuf);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    e = r < 0 ? errno : 0;
                    break;
                }
                e = write_all(o->fd, o->buf.get(), static_cast<size_t>(r));
            }
            ::close(in);
            if (e < 0) write_stop(path, "it is not a regular file", shown);
            if (e > 0) write_stop(path, std::strerror(e), shown);
        }
    } else {  // binary
        // O_NONBLOCK: a pipe at that name must not hold the open up; it is refused below.
        o->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (o->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR))
            o->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a read-only image still reads
        if (o->fd < 0) file_stop("cannot open " + path.string() + ": " + std::strerror(errno), shown);
        expect_regular(o->fd, path, shown);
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
            // The stop names the file, as a read of the file's lines would.
            file_stop(m->second.path.string() + " is missing, there is nothing to read", m->second.shown);
        runtime_stop(std::string("file error: ") + what + " file number " + std::to_string(number) +
                     ", which is not open");
    }
    return *it->second;
}

// The text of an input, mapped on the first read: privately, so that nothing is copied until
// a character is changed, and then only that page. for_change: every page is copied at once,
// for a text whose characters are nearly all to be changed.
std::string_view Files::text_of(Open& o, bool for_change) {
    if (o.text) return o.data;
    struct stat st {};
    if (::fstat(o.fd, &st) != 0) file_stop("cannot read " + o.path.string() + ": " + std::strerror(errno), o.shown);
    const size_t n = static_cast<size_t>(st.st_size);
    char* p = n ? map_pages(n, o.fd, for_change) : nullptr;
    if (n && !p) file_stop("cannot read " + o.path.string() + ": " + std::strerror(errno), o.shown);
    o.text = std::make_shared<FileText>(p, n);
    o.data = o.text->view();
    return o.data;
}

bool Files::eof(int number) {
    Open& o = get(number, "end-of-file test on");
    return o.mode != "input" || o.cur >= text_of(o, false).size();
}

namespace {
// Room for the lines from cur on, at most max_lines: as many as there can be, one a
// character, without counting them. Only the part the lines fill is ever touched.
template <class Lines>
void reserve_lines(Lines& lines, std::string_view data, size_t cur, size_t max_lines) {
    lines.reserve(lines.size() + std::min(data.size() - std::min(cur, data.size()), max_lines));
}
}  // namespace

std::string Files::read_Line(int number) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    if (o.cur >= text_of(o, false).size()) runtime_stop("file error: read past the end of " + o.shown);
    std::string line;
    split_Lines(o.data, o.cur, 1, [&](std::string_view l) { line = l; });
    return line;
}

std::vector<std::string> Files::read_Lines(int number, size_t max_lines) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    std::vector<std::string> lines;
    reserve_lines(lines, text_of(o, false), o.cur, max_lines);
    split_Lines(o.data, o.cur, max_lines, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

void split_Text_Lines(std::string_view text, size_t max_lines, std::vector<std::string_view>& lines) {
    size_t cur = 0;
    reserve_lines(lines, text, cur, max_lines);
    split_Lines(text, cur, max_lines, [&](std::string_view l) { lines.push_back(l); });
}

TextLines Files::read_Text(int number, size_t max_lines, bool for_change) {
    Open& o = get(number, "read from");
    if (o.mode != "input") runtime_stop("file error: " + o.shown + " is not open for reading");
    text_of(o, for_change);
    TextLines t;
    t.text = o.text;
    if (max_lines == 0) return t;  // the text alone: no line to count
    reserve_lines(t.lines, o.data, o.cur, max_lines);
    split_Lines(o.data, o.cur, max_lines, [&](std::string_view l) { t.lines.push_back(l); });
    return t;
}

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
    if (o.side.empty()) runtime_stop("file error: " + o.shown + " is not open for writing");
    detach();
    if (o.len + line.size() + 2 > kOutBuf) o.flush();
    if (line.size() + 2 > kOutBuf) {  // a line longer than the buffer goes out as it is
        if (!o.error) o.error = write_all(o.fd, line.data(), line.size());
        if (!o.error) o.error = write_all(o.fd, "\r\n", 2);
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
    if (o.side.empty()) runtime_stop("file error: " + o.shown + " is not open for writing");
    detach();
    o.flush();
    if (!o.error) o.error = write_all(o.fd, static_cast<const char*>(buf), n);
}

size_t Files::read_Bytes(int number, uint64_t pos, void* buf, size_t n) {
    Open& o = get(number, "read from");
    if (o.mode != "binary") runtime_stop("file error: " + o.shown + " is not open for byte access");
    if (pos < 1) halt("byte position below 1");
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(o.fd, static_cast<char*>(buf) + got, n - got, static_cast<off_t>(pos - 1 + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) file_stop("cannot read " + o.path.string() + ": " + std::strerror(errno), o.shown);
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

uint64_t Files::size(int number) {
    Open& o = get(number, "size of");
    if (o.mode == "binary") {
        struct stat st {};
        return ::fstat(o.fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    std::error_code ec;
    auto s = fs::file_size(o.path, ec);
    return ec ? 0 : s;
}

void Files::write_Bytes(int number, uint64_t pos, const void* buf, size_t n) {
    Open& o = get(number, "write to");
    if (o.mode != "binary") runtime_stop("file error: " + o.shown + " is not open for byte access");
    if (pos < 1) halt("byte position below 1");
    const char* p = static_cast<const char*>(buf);
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(o.fd, p + done, n - done, static_cast<off_t>(pos - 1 + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) file_stop("cannot write " + o.path.string() + ": " + std::strerror(errno), o.shown);
        done += static_cast<size_t>(w);
    }
}

namespace {

// Moves a complete side file to its final name; the name always holds either the earlier
// file or the new one. The two are swapped and the earlier file removed after: renaming over
// an existing file makes ext4 write the new file out at once (its guard for files replaced by
// rename), which costs a few milliseconds per megabyte. No earlier file, or a file system that
// cannot swap: a plain rename.
int put_in_place(const fs::path& side, const fs::path& path) {
    if (::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(side.c_str());  // now the earlier file
        return 0;
    }
    if (errno != ENOENT && errno != EINVAL) return errno;
    return ::rename(side.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void Files::close(int number) {
    auto it = open_.find(number);
    if (it == open_.end()) return;
    detach();
    std::unique_ptr<Open> o = std::move(it->second);
    open_.erase(it);
    if (o->side.empty()) return;  // an input or a binary file: o closes it
    // An output: flushed, closed, and renamed over its final name in one step. On any
    // failure o removes the side file as it goes, and the earlier file stays.
    o->flush();
    int error = o->error;
    if (::close(o->fd) != 0 && !error) error = errno;
    o->fd = -1;
    if (!error) {
        if (file_seams.before_rename) file_seams.before_rename(o->side.c_str(), o->path.c_str());
        error = put_in_place(o->side, o->path);
    }
    if (error) write_stop(o->path, std::strerror(error), o->shown);
    release_side(o->slot);
    o->side.clear();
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
    detach();
    open_.clear();  // each output removes its side file
}

void Files::close_All_after_stop(const Stop& s) {
    if (s.kind() == StopKind::halt)
        close_All();
    else
        close_All_after_stop();
}

}  // namespace w4
