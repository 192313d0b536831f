// Converts many small recordings one after another through the library's
// entry points, as the tool does (create, RV_KTRtoAVI, poll until 100), or
// with "copy" copies them through 1 MiB buffers instead ("copy-reserved":
// into space reserved for each first, as our writer reserves it ahead), and
// prints the total time.
//   many_files_bench SOURCE_FOLDER OUTPUT_FOLDER COUNT [copy|copy-reserved]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "converter/EntryPoints.h"

extern "C" {
int32_t RV_AVICreatorCreate(void);
int32_t RV_KTRtoAVI(int32_t handle, const char* sourcePath, const char* outputPath);
int32_t RV_AVIGetSwitchPercent(int32_t handle);
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const int count = std::atoi(argv[3]);
    const std::string mode = argc == 5 ? argv[4] : "";
    const bool copy = mode == "copy" || mode == "copy-reserved";
    static char buffer[1 << 20];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string source = std::string(argv[1]) + "/" + std::to_string(i) + ".ktr";
        const std::string output = std::string(argv[2]) + "/" + std::to_string(i) + ".avi";
        if (copy) {
            const int in = open(source.c_str(), O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            struct stat info;
            if (mode == "copy-reserved" && (fstat(in, &info) != 0 || fallocate(out, FALLOC_FL_KEEP_SIZE, 0, info.st_size) != 0))
                return 1;
            for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
                if (write(out, buffer, static_cast<size_t>(n)) != n) return 1;
            close(in);
            close(out);
            continue;
        }
        const int32_t handle = RV_AVICreatorCreate();
        if (RV_KTRtoAVI(handle, source.c_str(), output.c_str()) != 0) return 1;
        int32_t percent = 0;
        while ((percent = RV_AVIGetSwitchPercent(handle)) >= 0 && percent < 100) std::this_thread::yield();
        if (percent != 100) return 1;
    }
    std::printf("seconds %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
