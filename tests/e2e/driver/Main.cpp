// The end-to-end driver: runs one named scenario against Reelport.exe and
// prints "PASS name" or the failed checks and "FAIL name".
//   driver.exe SCENARIO BUILD_FOLDER [ARGUMENTS...]
#include <cstdio>
#include <cstring>

#include "Scenario.h"
#include "ToolRun.h"

namespace e2e {
std::vector<Scenario>& Scenarios() {
    static std::vector<Scenario> scenarios;
    return scenarios;
}
}  // namespace e2e

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: driver SCENARIO BUILD_FOLDER [ARGUMENTS...]\nscenarios:");
        for (const auto& scenario : e2e::Scenarios()) std::printf(" %s", scenario.name);
        std::printf("\n");
        return 2;
    }
    e2e::g_buildFolder = argv[2];
    std::vector<std::string> arguments(argv + 3, argv + argc);
    for (const auto& scenario : e2e::Scenarios()) {
        if (std::strcmp(scenario.name, argv[1]) != 0) continue;
        scenario.run(arguments);
        std::printf("%s %s\n", e2e::Failures() == 0 ? "PASS" : "FAIL", scenario.name);
        return e2e::Failures() == 0 ? 0 : 1;
    }
    std::printf("unknown scenario %s\n", argv[1]);
    return 2;
}
