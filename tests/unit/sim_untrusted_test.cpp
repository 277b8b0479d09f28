// Images from strangers: memory files are read only inside the image's own
// folder and never past what a piece can take, and nothing of a file outside
// reaches the output.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/image/image.h"
#include "host/text/safe_text.h"
#include "platform/exit_codes.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/image_writer.h"

namespace {

const char secret[] = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjEAAAAA";

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void write_gzip(const std::string& path, const std::string& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

// Runs zeplod with `args` on a pseudo-terminal; returns what the terminal got.
std::string on_terminal(const std::string& args)
{
    std::string command = "exec '" + zeplod_path() + "' " + args;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    if (pid < 0)
        return out;
    char chunk[4096];
    ssize_t n;
    while ((n = read(master, chunk, sizeof chunk)) > 0)  // EIO once the command has ended
        out.append(chunk, static_cast<size_t>(n));
    close(master);
    int status;
    waitpid(pid, &status, 0);
    return out;
}

TEST(EscapeControls, LeavesTextAndEscapesEveryControlCode)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text and a DOS path", "C:\\DOS\\MEM.EXE \"x\"", "C:\\DOS\\MEM.EXE \"x\""},
        {"ESC, CR, LF, NUL", std::string("a\x1B[2J\r\n\0b", 9), "a\\x1B[2J\\x0D\\x0A\\x00b"},
        {"DEL", "\x7F", "\\x7F"},
        {"the C1 CSI as UTF-8",
         "\xC2\x9B"
         "31m",
         "\\u009B31m"},
        {"the first letter past C1", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
        {"three and four bytes", "\xE2\x94\x80\xF0\x9F\x98\x80", "\xE2\x94\x80\xF0\x9F\x98\x80"},
        {"a lone CSI byte",
         "\x9B"
         "2J",
         "\\x9B2J"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"a sequence cut short", "\xE2\x94", "\\xE2\\x94"},
        // Characters that reorder or break the lines around them.
        {"right-to-left override and isolates", "\xE2\x80\xAEgpj.exe\xE2\x81\xA6", "\\u202Egpj.exe\\u2066"},
        {"marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200E\\u200F\\u061C"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        {"the letters beside them",
         "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xAA",
         "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_controls(c.text), c.shown);
    }
}

// A folder holding a secret beside the image's folder img/, and in img/ the
// files an attacker's image may name.
class Untrusted : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        top = ::testing::TempDir() + "untrusted" + std::to_string(getpid());
        dir = top + "/img";
        ASSERT_EQ(std::system(("rm -rf '" + top + "' && mkdir -p '" + dir + "/sub' '" + dir + "/folder.mem'").c_str()),
                  0);
        write_file(top + "/outside.secret", secret);
        write_file(dir + "/good.mem", "AB");
        write_file(dir + "/sub/inner.mem", "CD");
        ASSERT_EQ(symlink("good.mem", (dir + "/link.mem").c_str()), 0);
        ASSERT_EQ(symlink("..", (dir + "/up").c_str()), 0);
        ASSERT_EQ(mkfifo((dir + "/fifo.mem").c_str(), 0600), 0);
        // 8 GB that take no room on disk.
        ASSERT_EQ(truncate_new(dir + "/huge.mem", 8ull << 30), 0);
        write_gzip(dir + "/whole.mem.gz", std::string(memory_space_bytes, '\x5A'));
        write_gzip(dir + "/bomb.gz", std::string(16u << 20, '\0'));
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + top + "'").c_str()); }

    static int truncate_new(const std::string& path, unsigned long long size)
    {
        write_file(path, "");
        return truncate(path.c_str(), static_cast<off_t>(size));
    }

    // An image of the given pieces (JSON text of the array's members).
    static std::string image(const std::string& pieces)
    {
        return R"({"zeplod_machine": 1, "psp": "0192", "memory": [)" + pieces + "]}";
    }

    static std::string top, dir;
};
std::string Untrusted::top, Untrusted::dir;

TEST_F(Untrusted, MemoryFilesOnlyInsideTheImageFolder)
{
    struct Case {
        const char* name;
        std::string piece;
        const char* refusal;  // a part of the one-line refusal; "" = read
    };
    const Case cases[] = {
        {"a file beside the image", R"({"at": "0:0", "file": "good.mem"})", ""},
        {"a file in a sub-folder", R"({"at": "0:0", "file": "sub/./inner.mem"})", ""},
        {"an absolute path", R"({"at": "0:0", "file": "/etc/passwd"})", "absolute path"},
        {"standard input", R"({"at": "0:0", "file": "/dev/stdin"})", "absolute path"},
        {"up and out", R"({"at": "0:0", "file": "../outside.secret"})", "\"..\" leads out"},
        {"up and back in", R"({"at": "0:0", "file": "sub/../good.mem"})", "\"..\" leads out"},
        {"a link to a file beside", R"({"at": "0:0", "file": "link.mem"})", "\"link.mem\" is a symbolic link"},
        {"a link on the way", R"({"at": "0:0", "file": "up/outside.secret"})", "\"up\" is a symbolic link"},
        {"a FIFO, which would block", R"({"at": "0:0", "file": "fifo.mem"})", "not a regular file (a FIFO)"},
        {"a folder", R"({"at": "0:0", "file": "folder.mem"})", "not a regular file (a folder)"},
        {"a file on the way", R"({"at": "0:0", "file": "good.mem/x"})", "\"good.mem\" is not a folder"},
        {"a NUL in the name", R"({"at": "0:0", "file": "good.mem\u0000/x"})", "NUL"},
        {"8 GB without a length", R"({"at": "0:0", "file": "huge.mem"})", "runs past the end"},
        {"8 GB with a length past the end", R"({"at": "FFFF:0", "file": "huge.mem", "length": 65537})",
         "memory[0].length: runs past the end"},
        {"8 GB with a length that fits", R"({"at": "FFFF:0", "file": "huge.mem", "length": 65536})", ""},
        {"a gzip bomb", R"({"at": "0:0", "file": "bomb.gz"})", "runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            load_image_text(image(c.piece), "test.json", dir);
            EXPECT_STREQ(c.refusal, "") << "read";
        } catch (const ImageError& e) {
            std::string line = e.what();
            EXPECT_NE(*c.refusal, '\0') << line;
            EXPECT_NE(line.find(c.refusal), std::string::npos) << line;
            EXPECT_EQ(line.rfind("test.json: memory[0].", 0), 0u) << line;
        }
    }
}

// However often an image names a file, the pieces together hold at most
// four address spaces.
TEST_F(Untrusted, ThePiecesTogetherAreBounded)
{
    std::string pieces;
    for (int i = 0; i < 4; ++i)
        pieces += std::string(i ? ", " : "") + R"({"at": "0:0", "file": "whole.mem.gz"})";
    EXPECT_EQ(load_image_text(image(pieces), "test.json", dir).memory.size(), 4u);
    try {
        load_image_text(image(pieces + R"(, {"at": "0:0", "hex": "00"})"), "test.json", dir);
        ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("memory[4]: the pieces hold more than 4456384 bytes in all"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(Untrusted, TheImageItselfIsARegularFileOfBoundedSize)
{
    ASSERT_EQ(truncate_new(dir + "/big.json", 17u << 20), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* refusal;
    };
    const Case cases[] = {
        {"a FIFO", dir + "/fifo.mem", "not a regular file (a FIFO)"},
        {"a folder", dir + "/folder.mem", "not a regular file (a folder)"},
        {"17 MB", dir + "/big.json", "larger than 16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            load_image_file(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path + ": cannot read: " + c.refusal), std::string::npos)
                << e.what();
        }
    }
}

// The two leaks once found: a private key beside the image's folder named
// by 24 pieces, and the environment. Nothing of either is printed.
TEST_F(Untrusted, NothingOfAFileOutsideIsPrinted)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    const char token[] = "zeplod-test-token-91f3c";
    setenv("ZEPLOD_TEST_TOKEN", token, 1);
    std::string key_pieces;
    for (int i = 0; i < 24; ++i)
        key_pieces += std::string(i ? ", " : "") + R"({"at": "0192:)" + std::to_string(1000 + i * 64) +
                      R"(", "file": "../outside.secret"})";
    write_file(dir + "/key.json", image(key_pieces));
    write_file(dir + "/environ.json", image(R"({"at": "0000:0500", "file": "/proc/self/environ"})"));
    for (const char* name : {"key.json", "environ.json"}) {
        SCOPED_TRACE(name);
        for (const char* option : {"/N", "--describe"}) {
            Outcome o = zeplod("--machine '" + dir + "/" + name + "' " + option);
            EXPECT_EQ(o.status, exit_bad_input);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
            for (const std::string& leak : {std::string(secret).substr(0, 16), std::string(token)}) {
                EXPECT_EQ(o.out.find(leak), std::string::npos);
                EXPECT_EQ(o.err.find(leak), std::string::npos) << o.err;
            }
        }
    }
    unsetenv("ZEPLOD_TEST_TOKEN");
}

// Files that would block or never end, named by an image: refused at once,
// by the command as by the loader, with --describe too.
TEST_F(Untrusted, TheCommandRefusesSpecialFilesAtOnce)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    for (const char* file : {"fifo.mem", "/dev/stdin", "/dev/zero", "huge.mem"}) {
        SCOPED_TRACE(file);
        write_file(dir + "/special.json", image(R"({"at": "0000:0000", "file": ")" + std::string(file) + "\"}"));
        for (const char* option : {"/N", "--describe"}) {
            Outcome o = zeplod("--machine '" + dir + "/special.json' " + option);
            EXPECT_EQ(o.status, exit_bad_input);
            EXPECT_NE(o.err.find("special.json: memory[0].file: "), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        }
    }
}

// An image's bytes that would drive a terminal: a command tail shown raw
// with /C that sets the title and clears the screen (a clipboard write,
// OSC 52, is the same ESC ]), and a description that hides what follows (ESC[8m).
TEST_F(Untrusted, TheTerminalSeesNoRawControlCode)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    const std::string attack = "\x1B]0;X\x07\x1B[2J\x9B\x01";
    std::vector<Block> chain = default_chain();
    chain.insert(chain.end() - 2, program_block("EVIL", 0x40, "COMMAND", " " + attack));
    MachineImage machine = ImageBuilder().with_chain(chain).with_description("\x1B[8mhidden").build();
    std::string json = dir + "/attack.json";
    save_image(machine, json, "attack.mem", true);

    // Into a pipe the bytes stay the DOS bytes.
    Outcome piped = zeplod("--machine '" + json + "' /N /C");
    ASSERT_EQ(piped.status, exit_ok) << piped.err;
    ASSERT_NE(piped.out.find("EVIL " + attack), std::string::npos) << piped.out;

    // On the terminal: the glyphs of the DOS screen, in UTF-8. ESC is the
    // arrow U+2190, 01h the face U+263A, 9Bh the cent sign; BEL stays BEL.
    std::string screen = on_terminal("--machine '" + json + "' /N /C");
    EXPECT_EQ(screen.find('\x1B'), std::string::npos) << screen;
    EXPECT_NE(screen.find("EVIL \u2190]0;X\a\u2190[2J\u00A2\u263A"), std::string::npos)
        << screen;
    // The report's own line drawing and text are the same glyphs as on DOS.
    EXPECT_NE(screen.find("  MCB     Owner    Size    Parent"), std::string::npos) << screen;

    std::string described = on_terminal("--machine '" + json + "' --describe");
    EXPECT_EQ(described.find('\x1B'), std::string::npos) << described;
    EXPECT_NE(described.find("description: \\x1B[8mhidden"), std::string::npos) << described;
}

// Every view that prints a string of an image or a document, on a
// terminal: no ESC, C1 code, DEL, bidirectional control or line separator
// of theirs reaches it (the report's own CR, BS and BEL of a /C tail stay,
// as DOS's console acts on them).
TEST_F(Untrusted, NoViewPassesDataControlsToTheTerminal)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    const std::string attack = "\x1B]0;t\x07\xC2\x9B"
                               "2J\x7F\xE2\x80\xAE\xE2\x80\xA8\xE2\x81\xA6\xD8\x9C";
    MachineImage machine = ImageBuilder().with_description("d" + attack).build();
    const std::string json = dir + "/bidi.json";
    save_image(machine, json, "bidi.mem", true);
    // A document of the same machine whose names carry the same codes.
    Outcome facts = zeplod("--machine '" + json + "' --json");
    ASSERT_EQ(facts.status, exit_ok) << facts.err;
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(facts.out);
    ASSERT_FALSE(doc["rows"].empty());
    doc["rows"][0]["owner_name"] = "n" + attack;
    doc["rows"][0]["type"] = "t" + attack;
    const std::string document = dir + "/doc" + attack.substr(0, 6) + ".json";
    write_file(document, doc.dump());
    const std::string forbidden[] = {
        "\x1B", "\xC2\x9B", "\x7F", "\xE2\x80\xAE", "\xE2\x80\xA8", "\xE2\x81\xA6", "\xD8\x9C"};
    for (const std::string& args : {"--machine '" + json + "' --describe",
                                    "--machine '" + json + "' --json",
                                    "--machine '" + json + "' --trace /N",
                                    "diff '" + json + "' '" + document + "'",
                                    "diff --json '" + json + "' '" + document + "'",
                                    "--machine '" + document + "' /N"}) {
        SCOPED_TRACE(args);
        const std::string screen = on_terminal(args);
        EXPECT_GT(screen.size(), 40u);
        for (const std::string& code : forbidden)
            EXPECT_EQ(screen.find(code), std::string::npos) << escape_controls(screen.substr(0, 2000));
    }
}

}  // namespace
