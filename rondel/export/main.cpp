// rondel-export: a recorded data file as CSV or WAV, described by its header.
#include <unistd.h>

#include <iostream>

#include "rondel/export/export_program.h"
#include "talvor_version.h"

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "rondel-export")) return 0;
    return talvor::rondel::RunExport(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                     std::cerr, isatty(STDOUT_FILENO) != 0);
}
