// rondel: the console acquisition program.
#include <chrono>
#include <iostream>
#include <thread>

#include "rondel/program.h"
#include "rondel/zelkan_board.h"

int main(int argc, char** argv) {
    talvor::rondel::ZelkanBoard board;
    talvor::rondel::ConsoleKeys keys;
    talvor::rondel::Environment env{board, keys, std::cout, [](int64_t ms) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                    }};
    return talvor::rondel::RunRondel(std::vector<std::string>(argv + 1, argv + argc), env);
}
