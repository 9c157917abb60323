/*
 * Prints a modelled DSP processor's state to a stdio stream, reading it only through a const
 * processor. PrintRegisters shows, in turn, the pc and instruction count, the CAU registers, both
 * flag sets, the four accumulators and the control registers. PrintMemory shows one range either
 * as 32-bit words with their DSP-float value, or as a hexadecimal byte dump.
 */
#include "board/sim/report.h"

#include "board/dsp_float_model.h"
#include "isa/registers.h"

namespace talvor::board::sim {

void PrintRegisters(std::FILE* out, const DspProcessor& dsp) {
    const DspCore& core = dsp.core();
    const DspState& s = core.state();
    std::fprintf(out, "pc 0x%06X   instructions %llu\n", s.pc,
                 static_cast<unsigned long long>(core.instructions()));
    for (int n = isa::kFirstCauRegister; n <= isa::kLastCauRegister; ++n) {
        const uint32_t value = s.reg[isa::CauRegisterCode(n)];
        // Every number in the range has a name; "?" keeps %s away from null.
        const isa::Name name = isa::CauRegisterName(isa::CauRegisterCode(n));
        // A line ends after each register number divisible by 6, and after the last register, so
        // each full line holds six registers.
        std::fprintf(out, "%-4s0x%06X%s", isa::IsInvalid(name) ? "?" : name, value,
                     n % 6 == 0 || n == isa::kLastCauRegister ? "\n" : "   ");
    }
    std::fprintf(out, "CAU N%d Z%d V%d C%d   DAU N%d Z%d V%d U%d\n", s.n, s.z, s.v, s.c, s.dn, s.dz,
                 s.dv, s.du);
    for (int k = 0; k < 4; ++k) {
        // When bit k of acc_word_valid is set, the stored word is shown; otherwise the word is
        // derived from the double with DoubleToDspWord.
        const uint32_t word =
            (s.acc_word_valid & (1u << k)) ? s.acc_word[k] : DoubleToDspWord(s.acc[k]).word;
        std::fprintf(out, "a%d %-16.9g (0x%08X)%s", k, s.acc[k], word, k % 2 ? "\n" : "   ");
    }
    std::fprintf(
        out,
        "pir 0x%04X  pdr 0x%08X  pdr2 0x%08X  piop 0x%08X  pcw 0x%04X  ioc 0x%06X  dauc 0x%04X\n",
        dsp.pir, s.pdr, s.pdr2, s.piop, s.pcw, s.ioc, s.dauc);
}

void PrintMemory(std::FILE* out, const DspProcessor& dsp, uint32_t address,
                 const MemoryRange& range) {
    if (range.floats) {
        // For --floats the length was already multiplied by 4, so N floats give N words, with one
        // word read every 4 bytes.
        for (uint32_t at = 0; at < range.length; at += 4) {
            const uint32_t word = dsp.read32(address + at);
            // Only the printed address is masked to 24 bits; the read uses the unmasked sum.
            std::fprintf(out, "%06X  0x%08X  %.9g\n", (address + at) & DspProcessor::kAddressMask,
                         word, DspWordToDouble(word));
        }
        return;
    }
    // Sixteen bytes go on each line, and the last line may be shorter. For example, length 0x28
    // prints lines at +0, +0x10 and +0x20, the last with 8 bytes.
    for (uint32_t line = 0; line < range.length; line += 16) {
        std::fprintf(out, "%06X ", (address + line) & DspProcessor::kAddressMask);
        for (uint32_t k = line; k < line + 16 && k < range.length; ++k) {
            std::fprintf(out, " %02X", dsp.read8(address + k));
        }
        std::fputc('\n', out);
    }
}

}  // namespace talvor::board::sim
