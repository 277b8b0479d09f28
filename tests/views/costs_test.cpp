// What a run of zeplod costs follows the image, not its author: images of
// less than a megabyte that once took seconds and gigabytes (a machine full
// of line feeds, objects with tens of thousands of keys) run or are refused
// in under two seconds and 100 MB.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "host/image/image_save.h"
#include "host/sim/sim_run.h"
#include "support/command_run.h"
#include "support/image_builder.h"

namespace {

// Programs one after another, each with an environment of 64 KB, in a
// machine full of line feeds: the report looks for each
// one's program name through 64 KB of line feeds. (The environments' headers
// stand one paragraph apart at C000h; their blocks overlap.)
constexpr int line_feed_programs = 300;

MachineImage line_feed_machine()
{
    std::vector<Block> chain = default_chain();
    chain.pop_back();
    for (int i = 0; i < line_feed_programs; ++i)
        chain.push_back(program_block("P" + std::to_string(i), 0x10));
    chain.push_back(own_block("ZEPLOD"));
    ImageBuilder builder;
    builder.with_chain(chain);
    const std::vector<uint8_t> line_feeds(0xFFFF, '\n');
    builder.with_bytes(0xC000, 0, line_feeds).with_bytes(0xD000, 0, line_feeds);
    // The programs' PSPs follow the default chain's blocks (03D4h), 11h paragraphs apart.
    for (int i = 0; i < line_feed_programs; ++i) {
        const uint16_t psp = static_cast<uint16_t>(0x03D4 + i * 0x11),
                       env = static_cast<uint16_t>(0xC001 + i);
        builder.with_word(psp, 0x2C, env).with_word(env - 1, 1, psp).with_word(env - 1, 3, 0x0FFF);
    }
    return builder.build();
}

// The record of line feeds read is the tests' (a check of the report's line
// ends); a run that did not ask for it keeps none.
TEST(Costs, LineFeedsReadAreNotKeptUnlessAsked)
{
    RunOptions options;
    options.to_file = true;
    RunResult run = run_image(line_feed_machine(), options);
    EXPECT_NE(run.output.find(" 03D3     03D4      256    0305   TSR            P0"), std::string::npos);
    EXPECT_GT(run.memory_reads, 18000000u);
    EXPECT_TRUE(run.line_feeds_read.empty());
}

// What one run of zeplod took.
struct Cost {
    int status = -1;
    double seconds = 0;  // of the processor's time: what a busy machine does not add to
    long max_kb = 0;     // the most memory it held at once
};

// The high-water mark of zeplod's memory, in KB: 0 before the child has
// become zeplod (the fork is a copy of the test) and once it has ended.
long memory_high_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool zeplod = false;
    while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0)
            zeplod = line.find("zeplod") != std::string::npos && line.find("zeplod_") == std::string::npos;
        if (line.rfind("VmHWM:", 0) == 0)
            return zeplod ? std::atol(line.c_str() + 6) : 0;
    }
    return 0;
}

// Runs zeplod and watches it. Its memory is read from /proc while it runs:
// the resource usage of a child counts what the test process held when it
// forked.
Cost run_measured(const std::vector<std::string>& args)
{
    const std::string path = zeplod_path();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    Cost cost;
    int raw = 0;
    struct rusage usage {};
    pid_t done = 0;
    while (child > 0 && (done = wait4(child, &raw, WNOHANG, &usage)) == 0) {
        cost.max_kb = std::max(cost.max_kb, memory_high_kb(child));
        usleep(2000);
    }
    if (done == child) {
        cost.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        cost.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return cost;
}

// A list of `count` JSON texts made by `one` (given the index).
template <typename Make>
std::string many(size_t count, Make one)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? "," : "") + one(i);
    return text;
}

TEST(Costs, SmallImagesRunInBoundedTimeAndMemory)
{
    const std::string dir = ::testing::TempDir() + "costs-" + std::to_string(getpid()) + "-";
    const std::string head = R"({"zeplod_machine": 1, "psp": "0192", "memory": [])";
    struct Case {
        const char* name;
        std::string text;  // the image file
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // Before, every line feed read was kept: 20 million of them, 275 MB.
        {"a machine full of line feeds", image_json(line_feed_machine()), {"/N"}, 0},
        {"--json of it", image_json(line_feed_machine()), {"--json"}, 0},
        // An object's keys once went in at a cost that grew with the keys
        // already there: 11 s to refuse 80,000.
        {"80,000 keys in one object",
         head + ", \"cmos\": {" +
             many(80000, [](size_t i) { return "\"" + std::to_string(i) + "\":\"0\""; }) + "}}",
         {"/N"},
         2},
        {"80,000 typed keys",
         head + ", \"keys\": {\"typed\": [" + many(80000, [](size_t) { return std::string("\"0D\""); }) +
             "]}}",
         {"--describe"},
         0},
        {"25,000 calls",
         head + ", \"calls\": [" +
             many(25000,
                  [](size_t i) {
                      return "{\"int\":\"21\",\"in\":{\"dx\":\"" + std::to_string(i % 10000) + "\"}}";
                  }) +
             "]}",
         {"--describe"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir + "image.json";
        put_file(image, c.text);
        ASSERT_LT(c.text.size(), 1u << 20);
        std::vector<std::string> args{"--machine", image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Cost cost = run_measured(args);
        EXPECT_EQ(cost.status, c.status);
        EXPECT_LT(cost.seconds, 2.0);
        EXPECT_LT(cost.max_kb, 100 * 1024);
        std::remove(image.c_str());
    }
}

// --one-file writes no image the loader would refuse (once it turned an
// image of 15.9 MB into one of 36.6 MB).
TEST(Costs, OneFileNeverWritesWhatCannotBeRead)
{
    MachineImage image = ImageBuilder().build();
    image.description = std::string(image_text_bytes_max, 'x');
    const std::string out = ::testing::TempDir() + "one-file-" + std::to_string(getpid()) + ".json";
    try {
        save_one_file(image, out);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("more than the 16 MB an image may have"), std::string::npos)
            << e.what();
    }
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
