#include "toolkit/Stop.h"

namespace w4 {

Stop::Stop(StopKind kind, std::string condition) : kind_(kind), condition_(std::move(condition)) { rebuild(); }

Stop& Stop::at(std::string_view file, long line, std::string_view text) {
    if (!located()) {
        file_ = std::string(file);
        line_ = line;
        // Keep reports readable when a line is huge.
        text_ = std::string(text.substr(0, 200));
        if (text.size() > 200) text_ += "...";
        rebuild();
    }
    return *this;
}

Stop& Stop::in_file(std::string_view file) {
    // A file named here leaves line_ at 0, and a later at() can no longer add the line.
    if (!located()) {
        file_ = std::string(file);
        rebuild();
    }
    return *this;
}

std::string Stop::where_and_what() const {
    std::string s;
    if (!file_.empty()) {
        s += file_;
        if (line_ > 0) s += ":" + std::to_string(line_);
        s += ": ";
    }
    s += condition_;
    if (line_ > 0) s += ": \"" + text_ + "\"";
    return s;
}

// what() points into full_, so this must follow every change, and pointers taken earlier may
// dangle.
void Stop::rebuild() { full_ = std::string(kind_word()) + ": " + where_and_what(); }

void halt(std::string condition) { throw Stop(StopKind::halt, std::move(condition)); }
void runtime_stop(std::string condition) { throw Stop(StopKind::runtime, std::move(condition)); }

}  // namespace w4
