// quillon: assembles one source file of the DSP's assembly language.
#include <iostream>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const int status = talvor::assembler::RunQuillon(args, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
