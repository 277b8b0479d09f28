// The runner: one fresh simulated machine per run, the command tail laid into
// the PSP as DOS stores it, and the program's exit caught as a result.
#include "host/sim/sim_run.h"

#include "host/sim/sim_machine.h"
#include "layout/psp.h"
#include "platform/program.h"

namespace {

// Bytes 81h..FFh of the PSP: the text and the carriage return after it.
constexpr size_t tail_text_max = 126;

// Makes the machine current for exactly one run, also when the run throws.
struct CurrentMachine {
    explicit CurrentMachine(SimMachine* m) { sim_set_current(m); }
    ~CurrentMachine() { sim_set_current(nullptr); }
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;
};

}  // namespace

std::string command_tail(const std::vector<std::string>& switches)
{
    std::string tail;
    for (const std::string& s : switches)
        tail += " " + s;
    if (tail.size() > tail_text_max)
        throw std::invalid_argument("the switches make a command line of " + std::to_string(tail.size()) +
                                    " characters; DOS takes " + std::to_string(tail_text_max));
    return tail;
}

void sim_lay_tail(SimMachine& m)
{
    if (m.options.switches.empty())
        return;
    // Length byte at 80h, the text from 81h, a carriage return after it.
    std::string tail = command_tail(m.options.switches);
    uint32_t at = m.image.psp * 16u + psp_command_tail_offset;
    m.memory[at] = static_cast<uint8_t>(tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        m.memory[at + 1 + i] = static_cast<uint8_t>(tail[i]);
    m.memory[at + 1 + tail.size()] = 0x0D;
}

RunResult sim_result(SimMachine& m)
{
    m.result.device_info = m.device_info;
    return std::move(m.result);
}

RunResult
run_program(const MachineImage& image, const std::function<void()>& program, const RunOptions& options)
{
    SimMachine m(image, options);
    sim_lay_tail(m);
    CurrentMachine guard(&m);
    try {
        program();
        throw ProgramFault("the program returned without exiting");
    } catch (const SimExit& e) {
        m.result.exit_code = e.code;
    } catch (const SimStop& s) {
        m.result.exit_code = s.code;
        m.result.stop_message = s.message;
    }
    return sim_result(m);
}

RunResult run_image(const MachineImage& image, const RunOptions& options)
{
    return run_program(
        image, [] { run_report(); }, options);
}

RunResult run_image_file(const std::string& path, const RunOptions& options)
{
    return run_image(load_image_file(path), options);
}
