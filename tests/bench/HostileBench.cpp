// The hostile-input benchmark's two halves (tests/bench/hostile-bench.sh):
//   hostile_bench shapes                               lists the shapes
//   hostile_bench make SEED.h264 SHAPE MEGABYTES OUT   writes one shape
//   hostile_bench convert LIBRARY SOURCE OUTPUT        converts it through the
//       nine entry points and prints "started R percent P seconds S"
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "converter/EntryPoints.h"
#include "tests/transcoda/support/HostileShapes.h"

namespace {

int Make(const char* seedPath, const std::string& shape, uint64_t megabytes, const char* out) {
    std::ifstream seedFile(seedPath, std::ios::binary);
    const hostile::Seed seed = hostile::SplitSeed(std::vector<uint8_t>(std::istreambuf_iterator<char>(seedFile), {}));
    if (seed.pictures.size() < 2 || seed.secondSlice.empty()) return 3;
    std::ofstream file(out, std::ios::binary);
    const bool known = hostile::WriteShape(shape, seed, megabytes << 20, [&](const uint8_t* data, size_t size) {
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    });
    return known && file.good() ? 0 : 4;
}

int Convert(const char* library, const char* source, const char* output) {
    void* module = dlopen(library, RTLD_NOW);
    if (module == nullptr) return 3;
    auto create = reinterpret_cast<RV_AVICreatorCreate_Fn>(dlsym(module, "RV_AVICreatorCreate"));
    auto convert = reinterpret_cast<RV_KTRtoAVI_Fn>(dlsym(module, "RV_KTRtoAVI"));
    auto percent = reinterpret_cast<RV_AVIGetSwitchPercent_Fn>(dlsym(module, "RV_AVIGetSwitchPercent"));
    const auto start = std::chrono::steady_clock::now();
    const int32_t handle = create();
    const int32_t started = convert(handle, source, output);
    int32_t last = 0;
    while (started == 0 && last >= 0 && last < 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        last = percent(handle);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("started %d percent %d seconds %.3f\n", started, last, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "shapes") {
        for (const std::string& shape : hostile::Shapes()) std::printf("%s\n", shape.c_str());
        return 0;
    }
    if (verb == "make" && argc == 6) return Make(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), argv[5]);
    if (verb == "convert" && argc == 5) return Convert(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: hostile_bench make SEED SHAPE MEGABYTES OUT | convert LIBRARY SOURCE OUTPUT\n");
    return 2;
}
