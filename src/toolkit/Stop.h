// Typed stops of a command.
//
// A halt: the command met input it was not built for (a line of a shape no rule knows,
// a label where none may stand...). A run-time stop: overflow in constant arithmetic, an
// index beyond a line array, a read from a file that failed to open, a failed write.
// Either one ends the running command at once; the front end reports the condition and
// the place (file, line number, line text) and stays usable.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace w4 {

enum class StopKind { halt, runtime };

class Stop : public std::exception {
public:
    Stop(StopKind kind, std::string condition);

    StopKind kind() const { return kind_; }
    const std::string& condition() const { return condition_; }
    const std::string& file() const { return file_; }
    long line() const { return line_; }  // 1-based line number in file; 0: not known
    const std::string& text() const { return text_; }
    bool located() const { return !file_.empty(); }

    // Names the place, unless an inner caller already did.
    Stop& at(std::string_view file, long line, std::string_view text);
    Stop& in_file(std::string_view file);

    // "halt" or "stop".
    std::string_view kind_word() const { return kind_ == StopKind::halt ? "halt" : "stop"; }
    // "10000.asm.3:1234: <condition>: <text>"
    std::string where_and_what() const;
    const char* what() const noexcept override { return full_.c_str(); }

private:
    void rebuild();
    StopKind kind_;
    std::string condition_, file_, text_, full_;
    long line_ = 0;
};

[[noreturn]] void halt(std::string condition);
[[noreturn]] void runtime_stop(std::string condition);

// Runs f for one line of a sweep; a stop raised inside is tagged with that line.
template <class F>
inline void at_line(std::string_view file, long line, std::string_view text, F&& f) {
    try {
        f();
    } catch (Stop& s) {
        s.at(file, line, text);
        throw;
    }
}

}  // namespace w4
