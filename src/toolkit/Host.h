// What a command sees of its front end: the check boxes and Text3 as inputs, Text1/Text2,
// modal messages and "process pending events" as outputs, and the three folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace w4 {

// Receives the modal messages of a command (a box with an OK button in the window,
// one line on standard output in the batch front end).
class Messenger {
public:
    virtual ~Messenger() = default;
    virtual void message(std::string_view text) = 0;
};

struct Folders {
    std::filesystem::path program;  // stage files, instr.out, tabl_adr.*
    std::filesystem::path current;  // BASIC files, list.sub
    std::filesystem::path w4;       // stands for d:\w4\ : firmware, 8C000000.mem, 8C000000.ram
};

class Host : public Messenger {
public:
    virtual bool check1() const = 0;  // "boot": set = boot half
    virtual bool check2() const = 0;  // "2": to basic 5 reads the file named in Text3
    virtual bool check3() const = 0;  // "test": disasm 1 reads the test image
    virtual std::string text3() const = 0;

    virtual void set_text1(std::string_view text) = 0;
    virtual void set_text2(std::string_view text) = 0;
    virtual void process_events() = 0;

    virtual const Folders& folders() const = 0;

    // Text1 shows a progress number, then the window may repaint.
    void progress(long n) {
        set_text1(std::to_string(n));
        process_events();
    }
};

}  // namespace w4
