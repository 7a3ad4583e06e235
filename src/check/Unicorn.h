// Unicorn's functions, taken from its shared library when the check first needs them.
//
// A program that never checks does not load Unicorn (19 MB, many relocations) at start: the
// library is opened with dlopen at the first use and its functions are looked up by name.
// The header gives their types and Unicorn's constants; the library is not linked.
#pragma once

#include <unicorn/unicorn.h>

namespace w4::check {

// The shared library of Debian's libunicorn2.
inline constexpr const char* kUnicornLibrary = "libunicorn.so.2";

struct UnicornApi {
    decltype(&uc_open) open;
    decltype(&uc_close) close;
    decltype(&uc_strerror) strerror;
    decltype(&uc_mem_map_ptr) mem_map_ptr;
    decltype(&uc_mem_write) mem_write;
    decltype(&uc_reg_read) reg_read;
    decltype(&uc_reg_read_batch) reg_read_batch;
    decltype(&uc_reg_write_batch) reg_write_batch;
    decltype(&uc_hook_add) hook_add;
    decltype(&uc_emu_start) emu_start;
    decltype(&uc_emu_stop) emu_stop;
    decltype(&uc_context_alloc) context_alloc;
    decltype(&uc_context_save) context_save;
    decltype(&uc_context_restore) context_restore;
    decltype(&uc_context_free) context_free;
};

// Opens the shared library of that name and takes the functions from it. A run-time stop,
// "the MIPS emulator Unicorn (libunicorn2) is not installed: ...", when the library or one of
// the functions is missing. The library stays open for the rest of the process.
UnicornApi load_unicorn(const char* library);

// The functions from kUnicornLibrary, loaded at the first call.
const UnicornApi& unicorn();

}  // namespace w4::check
