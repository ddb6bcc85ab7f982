// A built program run as a user runs it, without a shell in between.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    // Lines of standard error.
    std::vector<std::string> error_lines() const;
};

// Runs the program with these arguments and waits for it; a sanitizer report on its standard
// error fails the test.
RunResult run_program(const std::string &program, const std::vector<std::string> &arguments);
