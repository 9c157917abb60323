// rondel: the console acquisition program.
#include <chrono>
#include <iostream>
#include <thread>

#include "rondel/program.h"
#include "rondel/zelkan_board.h"
#include "talvor_version.h"

int main(int argc, char** argv) {
    // A version request exits 0 and an unknown long option exits 1, both before the board object
    // is created.
    if (talvor_version_requested(argc, argv, "rondel")) return 0;
    if (talvor_unknown_long_option(argc, argv, "rondel")) return 1;
    talvor::rondel::ZelkanBoard board;
    talvor::rondel::ConsoleKeys keys;
    talvor::rondel::Environment env{board, keys, std::cout, [](int64_t ms) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                    }};
    // argv[0] is left out; RunRondel's result becomes the exit status.
    return talvor::rondel::RunRondel(std::vector<std::string>(argv + 1, argv + argc), env);
}
