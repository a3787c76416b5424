// Shared by the cost tools (vantor-stepcost, vantor-jumpcost), which are built
// natively and for node: their clock and their one optional number.
#pragma once
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Node's process: WebAssembly has no CPU clock of its own for the thread.
// clang-format off
EM_JS(double, cpu_ms, (), {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1000;
});
// clang-format on
#else
// CPU time, so that other programs on a shared machine disturb it little.
inline double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
#endif

// "tool [NAME]": NAME, when given, a whole number from low to high, else
// fallback. False (after the usage or one line on standard error) when the
// command line is not that.
inline bool cost_tool_number(int argc, char** argv, const char* tool, const char* name, long low,
                             long high, int fallback, int* value) {
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--help") == 0)) {
        std::fprintf(stderr, "usage: %s [%s]\n", tool, name);
        return false;
    }
    *value = fallback;
    if (argc < 2) return true;
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (!*argv[1] || *end || n < low || n > high) {
        std::fprintf(stderr, "%s: %s must be a number from %ld to %ld, not '%s'\n", tool, name, low,
                     high, argv[1]);
        return false;
    }
    *value = static_cast<int>(n);
    return true;
}
