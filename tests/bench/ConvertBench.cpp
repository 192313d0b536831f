// Converts one recording as the tool and ktr2avi do (probed once, its first
// bytes reused, written as OUTPUT.converting and put in place) and prints the
// time, the processor time and the process's peak memory.
//   convert_bench INPUT OUTPUT [avi|mp4|mkv]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "transcoda/pipeline/FileConversion.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    ConversionOptions options;
    if (argc == 4) options.output = FindOutputFormat(argv[3]);
    if (options.output == nullptr) return 2;
    const auto start = std::chrono::steady_clock::now();
    FileConversion conversion;
    const FileConversion::Opened opened = conversion.Open(argv[1], argv[2]);
    if (opened != FileConversion::Opened::Ready || !conversion.Run(options).Complete()) {
        std::printf("conversion failed (%s)\n", opened == FileConversion::Opened::Ready ? "converting" : "opening");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("seconds %.3f\ncpu_seconds %.3f\npeak_rss_mb %.1f\n", seconds, cpu, usage.ru_maxrss / 1024.0);
    return 0;
}
