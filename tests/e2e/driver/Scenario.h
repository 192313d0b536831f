// The scenarios the driver can run, registered by name.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Scenario {
    const char* name;
    void (*run)(const std::vector<std::string>& arguments);
};

std::vector<Scenario>& Scenarios();

// Used for its constructor: a static object of this type adds its scenario to the list during
// static initialization.
struct RegisterScenario {
    RegisterScenario(const char* name, void (*run)(const std::vector<std::string>&)) {
        Scenarios().push_back({name, run});
    }
};

// E2E_SCENARIO(about_box) declares the function, registers it as "about_box" and ends at the
// function's header, so the braces that follow are its body.
#define E2E_SCENARIO(name)                                              \
    static void name(const std::vector<std::string>& arguments);        \
    static ::e2e::RegisterScenario register_##name(#name, name);        \
    static void name([[maybe_unused]] const std::vector<std::string>& arguments)

}  // namespace e2e
