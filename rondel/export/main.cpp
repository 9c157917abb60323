// rondel-export: a recorded data file as CSV, described by its header file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "rondel/export/header_reader.h"

namespace {

constexpr char kUsage[] =
    "usage: rondel-export HEADER DATA [OUTPUT.csv]\n"
    "  Writes the samples of DATA (a .OUT file) as CSV, one row per sample time,\n"
    "  one column per channel, with the times and channel titles from HEADER\n"
    "  (RONDEL.HDR or SCOPE.HDR). Without OUTPUT the CSV goes to standard output.\n";

bool ReadFile(const std::string& name, std::string* out) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc < 3 || argc > 4) {
        std::cerr << kUsage;
        return 2;
    }
    std::string header_bytes, data;
    if (!ReadFile(argv[1], &header_bytes)) {
        std::cerr << "rondel-export: cannot read " << argv[1] << "\n";
        return 1;
    }
    if (!ReadFile(argv[2], &data)) {
        std::cerr << "rondel-export: cannot read " << argv[2] << "\n";
        return 1;
    }
    std::string error;
    const auto header = talvor::rondel::ParseHeader(header_bytes, &error);
    if (!header) {
        std::cerr << "rondel-export: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    if (argc == 3) {
        if (!talvor::rondel::WriteCsv(*header, data, std::cout, &error)) {
            std::cerr << "rondel-export: " << argv[2] << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    // Into a side file first, so a failed export leaves no partial CSV.
    const std::string output = argv[3];
    const std::string side = output + ".part";
    {
        std::ofstream out(side, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "rondel-export: cannot create " << output << "\n";
            return 1;
        }
        if (!talvor::rondel::WriteCsv(*header, data, out, &error) || !out.flush()) {
            std::cerr << "rondel-export: " << (error.empty() ? "cannot write " + output : error)
                      << "\n";
            out.close();
            std::remove(side.c_str());
            return 1;
        }
    }
    if (std::rename(side.c_str(), output.c_str()) != 0) {
        std::remove(side.c_str());
        std::cerr << "rondel-export: cannot create " << output << "\n";
        return 1;
    }
    return 0;
}
