// Runs a fuzz target over the files of its saved corpus (the normal build's regression test).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    size_t n = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(argv[i]);
        }
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // An empty file arrives with size 0, so the target must test size before reading
            // data[0]; it still counts.
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(d.data()), d.size());
            ++n;
        }
    }
    std::printf("replayed %zu inputs\n", n);
    // No arguments, or only empty directories, give exit code 1, so a run that replayed nothing
    // cannot pass.
    return n ? 0 : 1;
}
