// Running the built `zeplod` command as its user does, for the tests of the
// command line: exit status, standard output and standard error.
#pragma once
#include <string>

// The command beside the test binary's folder (build/zeplod, build/tests/zeplod_tests).
std::string zeplod_path();

// A whole file, bytes as they are; empty when it cannot be read.
std::string slurp(const std::string& path);

// Writes `text` as the whole file `path` (a test's fixture); fails the test
// when the file cannot be made.
void put_file(const std::string& path, const std::string& text);

struct Outcome {
    int status;       // exit status, -1 when the command did not exit
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs zeplod with `args` (already quoted for the shell), no standard input;
// `shell_first` is run by the same shell before it (a limit, a trap).
Outcome zeplod(const std::string& args, const std::string& shell_first = "");
