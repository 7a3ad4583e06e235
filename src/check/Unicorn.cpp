#include "check/Unicorn.h"

#include <dlfcn.h>

#include <string>

#include "toolkit/Stop.h"

namespace w4::check {

namespace {

[[noreturn]] void not_installed(const std::string& why) {
    runtime_stop("the MIPS emulator Unicorn (libunicorn2) is not installed: " + why);
}

// One function of the open library, or a stop naming it (the library is closed again).
template <class F>
void take(void* handle, const char* library, const char* name, F& f) {
    void* p = dlsym(handle, name);
    if (!p) {
        dlclose(handle);
        not_installed(std::string(library) + " has no " + name);
    }
    f = reinterpret_cast<F>(p);
}

}  // namespace

UnicornApi load_unicorn(const char* library) {
    void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        not_installed(why ? why : library);
    }
    UnicornApi api{};
    take(h, library, "uc_open", api.open);
    take(h, library, "uc_close", api.close);
    take(h, library, "uc_strerror", api.strerror);
    take(h, library, "uc_mem_map_ptr", api.mem_map_ptr);
    take(h, library, "uc_mem_write", api.mem_write);
    take(h, library, "uc_reg_read", api.reg_read);
    take(h, library, "uc_reg_read_batch", api.reg_read_batch);
    take(h, library, "uc_reg_write_batch", api.reg_write_batch);
    take(h, library, "uc_hook_add", api.hook_add);
    take(h, library, "uc_emu_start", api.emu_start);
    take(h, library, "uc_emu_stop", api.emu_stop);
    take(h, library, "uc_context_alloc", api.context_alloc);
    take(h, library, "uc_context_save", api.context_save);
    take(h, library, "uc_context_restore", api.context_restore);
    take(h, library, "uc_context_free", api.context_free);
    return api;
}

const UnicornApi& unicorn() {
    // a failed load is tried again at the next call
    static const UnicornApi api = load_unicorn(kUnicornLibrary);
    return api;
}

}  // namespace w4::check
