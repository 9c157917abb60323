#pragma once
// The command table and the execution of one command line.
#include <string>

namespace talvor::monitor {

struct Monitor;

// Finds the command by the prefix rule, reads its arguments and acts.
void execute_command(Monitor& m, const std::string& line);

// The commands, each given the text after its name.
void command_display(Monitor& m, const char* arguments);
void command_enter(Monitor& m, const char* arguments);
void command_clear(Monitor& m, const char* arguments);
void command_unassemble(Monitor& m, const char* arguments);
void command_load(Monitor& m, const char* arguments);
void command_go(Monitor& m, const char* arguments);
void command_step(Monitor& m, const char* arguments);
void command_halt(Monitor& m, const char* arguments);

// Offers a file to the KV loader, the symbol reader and the COFF loader in
// turn: 1 program, 2 symbol table, 0 nothing accepted it.
enum class Loaded { nothing, program, symbols };
Loaded load_file(Monitor& m, const std::string& file_name);

}  // namespace talvor::monitor
