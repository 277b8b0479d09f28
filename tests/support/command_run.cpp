// Runs the built `zeplod` command through the shell and collects what it wrote.
#include "support/command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::string zeplod_path()
{
    char self[PATH_MAX] = {};
    // readlink writes no terminating zero, so the length it returns bounds the string. Without
    // /proc the path comes back empty.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    std::string dir(self, static_cast<size_t>(n));
    // Two cuts: build/tests/zeplod_tests gives build/tests, then build.
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/zeplod";
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

Outcome zeplod(const std::string& args, const std::string& shell_first)
{
    // Tests run in parallel processes: the files are this process's own.
    std::string base = ::testing::TempDir() + "zeplod_cli" + std::to_string(getpid());
    // After `shell_first`, exec puts zeplod in the shell's own process: a limit set there still
    // holds, and a death by signal comes back as status -1 instead of the shell's 128 plus the
    // signal number.
    std::string cmd = (shell_first.empty() ? "" : shell_first + "; exec ") + "'" + zeplod_path() + "' " +
                      args + " </dev/null >'" + base + ".out' 2>'" + base + ".err'";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(base + ".out"), slurp(base + ".err")};
}
