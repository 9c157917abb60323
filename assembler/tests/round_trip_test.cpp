// The decoder reads every emitted word back as the statement that produced
// it. The corpus is generated from tables of registers, operators, operand
// notations and statement shapes; each statement is assembled on its own.
//
// The comparison ignores blanks and reads numbers by value. It allows for
// what the decoder writes differently by design: the letter that marks the
// size code of a transfer after its register (the "e" of 24-bit CAU
// destinations among them), "++rIr" for the reverse-carry "##rI", "if" for
// "iff", and the "(r14)" after calls and returns. Sizes themselves are
// pinned by the word tables of the statement tests.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/tests/test_support.h"
#include "talvor.h"

namespace talvor::assembler::testing {
namespace {

// Builds a register name from its number, e.g. Reg(14) gives "r14".
std::string Reg(int n) {
    return std::string("r").append(std::to_string(n));
}
// Another register than rN, deterministically spread over r1..r22.
int Other(int n, int shift) {
    // The shift is applied from a zero base and wrapped at 22, so the result stays in 1..22 and
    // differs from n for every shift used here (3, 5, 8, 11). For example, Other(20, 5) = (19 + 5)
    // % 22 + 1 = 3.
    return (n - 1 + shift) % 22 + 1;
}

// The conditions a CAU word carries, by the names the decoder prints.
constexpr std::array<const char*, 14> kFlags = {"pl", "mi", "ne", "eq", "vc", "vs", "cc",
                                                "cs", "ge", "lt", "gt", "le", "hi", "ls"};

// Works through one destination at a time, r1..r22. Other picks sources that differ from the
// destination and from each other. Each binary operator appears twice: once with a separate first
// source and once with the destination as its own first source.
std::vector<std::string> CauCorpus() {
    std::vector<std::string> corpus;
    const std::array<const char*, 7> binary = {"+", "-", "&", "|", "^", "#", "&~"};
    const std::array<const char*, 6> compound = {"-=", "&=", "|=", "^=", "#=", "&~="};
    const std::array<const char*, 5> one_step = {">> 1", ">>> 1", "<<< 1", "* 2", "/ 2"};
    for (int d = 1; d <= 22; ++d) {
        const std::string rd = Reg(d);
        const std::string rs = Reg(Other(d, 3));
        const std::string rt = Reg(Other(d, 8));
        for (const char* op : binary) {
            corpus.push_back(rd + " = " + rs + " " + op + " " + rt);
            corpus.push_back(rd + " = " + rd + " " + op + " " + rt);
        }
        for (const char* op : compound) corpus.push_back(rd + " " + op + " 0x10");
        for (const char* op : one_step) corpus.push_back(rd + " = " + rs + " " + op);
        corpus.push_back(rd + " = " + rs);
        corpus.push_back(rd + " = - " + rs);
        corpus.push_back(rd + "++");
        corpus.push_back(rd + "--");
        corpus.push_back(rd + " - " + rs);
        corpus.push_back(rd + " & " + rs);
        corpus.push_back(rd + " - 0x1234");
        corpus.push_back(rd + " & 0xFFFF");
        corpus.push_back(rd + " = " + rs + " + 0x10");
        corpus.push_back(rd + " = pc + 0x8");
        corpus.push_back(rd + " = 0x123456");
        corpus.push_back(rd + " = 0x10 - " + rd);
        // As d goes from 1 to 22, d % 14 runs through indices 1..13 and then 0..8, so every
        // condition in kFlags is tried at least once.
        corpus.push_back("iff (" + std::string(kFlags[d % kFlags.size()]) + ") " + rd + " = " + rs +
                         " + " + rt);
    }
    return corpus;
}

// Each pointer register r1..r22 is used with all six reference notations, both as a load source
// and as a store destination. Other chooses the index and data registers so that neither equals
// the pointer.
std::vector<std::string> TransferCorpus() {
    std::vector<std::string> corpus;
    for (int p = 1; p <= 22; ++p) {
        const std::string rp = Reg(p);
        const std::string ri = Reg(Other(p, 5));
        const std::vector<std::string> references = {
            "*" + rp,        "*" + rp + "++",      "*" + rp + "--",
            "*" + rp + "##", "*" + rp + "++" + ri, "*" + rp + "##" + ri,
        };
        const std::string rn = Reg(Other(p, 11));
        for (const std::string& ref : references) {
            corpus.push_back(rn + " = " + ref);
            corpus.push_back(ref + " = " + rn);
        }
    }
    const std::array<const char*, 7> io = {"ibuf", "obuf", "pdr", "piop", "pdr2", "pir", "pcw"};
    for (const char* reg : io) {
        const std::string name = reg;
        // obuf is only ever written and ibuf only ever read, so each is left out of the direction
        // it lacks; the other five names appear in both.
        const bool source = name != "obuf";
        const bool destination = name != "ibuf";
        // The size suffix ends the statement, so Canonical cuts it off again as the last two
        // characters. The comparison therefore checks the operand notation, not the size.
        for (const char* size : {"", ".b", ".w", ".l"}) {
            if (destination) {
                corpus.push_back(name + " = r7" + size);
                corpus.push_back(name + " = *r3++r16" + size);
            }
            if (source) {
                corpus.push_back("r20 = " + name + size);
                corpus.push_back("*r9-- = " + name + size);
            }
        }
    }
    corpus.push_back("r1 = *0x100");
    corpus.push_back("*0xFFFF = r22.b");
    corpus.push_back("ioc = 0x12345");
    corpus.push_back("dauc = 0x1F");
    return corpus;
}

// First builds fourteen memory operands, one per pointer r1..r14, with the increment chosen by p %
// 8: r1 gets "++", r8 none and r9 "++" again. Row i joins operand i with the operands three and
// seven places later, wrapping at 14, and pairs accumulator i % 4 with the next one. For i = 0
// that gives a = "*r1++", b = "*r4++r16", c = "*r8", so the multiply-accumulate row reads "obuf =
// a0 = a1 + *r4++r16 * *r8".
std::vector<std::string> DauCorpus() {
    std::vector<std::string> memory;
    const std::array<const char*, 8> increments = {"",      "++",    "--",    "++r15",
                                                   "++r16", "++r17", "++r18", "++r19"};
    for (int p = 1; p <= 14; ++p)
        memory.push_back(std::string("*").append(Reg(p)).append(increments[p % 8]));
    std::vector<std::string> corpus;
    const std::array<const char*, 4> acc = {"a0", "a1", "a2", "a3"};
    const std::array<const char*, 3> results = {"obuf = ", "pdr = ", "*r5++r17 = "};
    const std::array<const char*, 13> functions = {"ic",    "oc",    "float", "int",     "round",
                                                   "ifalt", "ifaeq", "ifagt", "float24", "int24",
                                                   "ieee",  "dsp",   "seed"};
    for (std::size_t i = 0; i < memory.size(); ++i) {
        const std::string& a = memory[i];
        const std::string& b = memory[(i + 3) % memory.size()];
        const std::string& c = memory[(i + 7) % memory.size()];
        const std::string an = acc[i % 4];
        const std::string am = acc[(i + 1) % 4];
        const std::string z = results[i % 3];
        corpus.push_back(an + " = " + a);
        corpus.push_back(an + " = - " + a + " + " + b);
        corpus.push_back(z + an + " = " + a + " - " + b);
        corpus.push_back(z + an + " = " + am + " + " + b + " * " + c);
        corpus.push_back(an + " = " + a + " - " + am + " * " + c);
        corpus.push_back(z + an + " = - " + a + " * " + b);
        corpus.push_back(an + " = + " + a + " * ibuf");
        corpus.push_back(an + " = (" + c + " = " + a + ") + " + b);
        corpus.push_back(an + " = - (obuf = " + a + ") - " + am);
        corpus.push_back(an + " = + (pdr = " + a + ") * " + b);
        corpus.push_back(an + " = - " + am + " - (" + c + " = " + a + ") * " + b);
        // Over the 14 rows, i % 13 covers every entry of functions, with the first entry used
        // twice. The second function line is offset by 5, so one row decodes two different
        // functions.
        corpus.push_back(z + an + " = " + functions[i % functions.size()] + "( " + a + ")");
        corpus.push_back(an + " = " + functions[(i + 5) % functions.size()] + "( " + am + ")");
    }
    corpus.push_back("a3 = ibuf");
    corpus.push_back("a2 = - a1");
    return corpus;
}

std::vector<std::string> ControlCorpus() {
    return {"goto r5 + 0x10", "goto pc", "goto 0x100", "call r5", "call r22 + 0x10",
            "call 0x1000",    "return",  "ireturn",    "nop"};
}

// Letters, digits and underscore form the runs that Canonical judges as single words, such as
// "r5e" or "0x10".
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Only names that can carry a size letter pass: "r" followed by at least one digit and nothing
// else, or one of the I/O register names. Conditions such as "le" fail this test, so their final
// letter is never stripped.
bool IsRegisterName(std::string_view name) {
    if (name.size() >= 2 && name[0] == 'r') {
        return name.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
    }
    for (std::string_view io : {"ibuf", "obuf", "pdr", "piop", "pdr2", "pir", "pcw"}) {
        if (name == io) return true;
    }
    return false;
}

// One word of the text as compared: a register without its size letter,
// a "0x" number by value.
std::string CanonicalWord(std::string_view word) {
    // A "0x" word is parsed as hexadecimal and printed back in lowercase without leading zeros, so
    // "0x0010" equals "0x10" and "0xFFFF" equals "0xffff". Words without the prefix, decimal
    // numbers included, pass through unchanged.
    if (word.size() > 2 && word.substr(0, 2) == "0x") {
        char value[16];
        std::snprintf(value, sizeof value, "0x%lx",
                      std::stoul(std::string(word.substr(2)), nullptr, 16));
        return value;
    }
    const char last = word.empty() ? 0 : word.back();
    // The letter is removed only when what remains is a register name: "r5e" and "pdre" lose it,
    // while "ne" keeps it.
    if ((last == 'e' || last == 'h' || last == 'l') &&
        IsRegisterName(word.substr(0, word.size() - 1))) {
        word.remove_suffix(1);
    }
    return std::string(word);
}

// The text as compared: no blanks, numbers by value, the decoder's and the
// source's notations brought together as the file comment describes.
std::string Canonical(const std::string& text) {
    // Words are canonicalized before blanks are removed. Packing first would turn "call 0x1000"
    // into the single word "call0x1000", which no longer starts with "0x" and would escape the
    // number rule.
    std::string words;
    for (std::size_t i = 0; i < text.size();) {
        if (!IsWordChar(text[i])) {
            words += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) ++end;
        words += CanonicalWord(std::string_view(text).substr(i, end - i));
        i = end;
    }
    std::string packed;
    for (char c : words) {
        if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
    }
    // A dot plus one character is cut only at the very end of the packed text, e.g. "*0xFFFF =
    // r22.b" becomes "*0xffff=r22".
    if (packed.size() > 2 && packed[packed.size() - 2] == '.') packed.resize(packed.size() - 2);
    // Only a leading "iff(" is rewritten, by dropping its second "f", so it meets the decoder's
    // "if(".
    if (packed.rfind("iff(", 0) == 0) packed.erase(2, 1);
    // Every "(r14)" is removed wherever it stands.
    for (std::size_t at; (at = packed.find("(r14)")) != std::string::npos;) packed.erase(at, 5);
    // "##rI" reads "++rIr", "##" alone "++r".
    for (std::size_t at; (at = packed.find("##")) != std::string::npos;) {
        // Tracing "*r2##r15": end steps over "r15", and the splice gives "*r2++r15r". Each pass
        // replaces one "##" and adds none, so the loop ends.
        std::size_t end = at + 2;
        if (end < packed.size() && packed[end] == 'r') {
            ++end;
            while (end < packed.size() && std::isdigit(static_cast<unsigned char>(packed[end]))) {
                ++end;
            }
        }
        packed = packed.substr(0, at) + "++" + packed.substr(at + 2, end - at - 2) + "r" +
                 packed.substr(end);
    }
    return packed;
}

std::string Decoded(uint32_t word) {
    char buffer[64];
    return TALVOR_Decode(word, buffer);
}

// Each statement is wrapped alone in a function f, so the first code word is the one that
// statement produced. ASSERT stops the whole corpus at the first statement that fails to assemble
// or yields no code. Text mismatches are only recorded, so the remaining statements still run.
void ExpectRoundTrip(const std::vector<std::string>& corpus) {
    for (const std::string& statement : corpus) {
        const Result result = Assemble("f { " + statement + "; }");
        ASSERT_TRUE(result.ok) << statement << "\n" << result.console;
        const std::vector<uint32_t> code = result.Code();
        ASSERT_FALSE(code.empty()) << statement;
        EXPECT_EQ(Canonical(Decoded(code[0])), Canonical(statement))
            << statement << " -> " << Decoded(code[0]);
        // The words around: the automatic nop after a transfer, a jump or a
        // return; the return address in r14 after a call.
        for (std::size_t i = 1; i < code.size(); ++i) {
            const std::string expected =
                statement.rfind("call", 0) == 0 ? "r14=0x" + std::to_string(8) : std::string("nop");
            EXPECT_EQ(Canonical(Decoded(code[i])), expected) << statement;
        }
    }
}

TEST(RoundTrip, CauExpressions) {
    ExpectRoundTrip(CauCorpus());
}
TEST(RoundTrip, Transfers) {
    ExpectRoundTrip(TransferCorpus());
}
TEST(RoundTrip, FloatingPoint) {
    ExpectRoundTrip(DauCorpus());
}
TEST(RoundTrip, JumpsAndCalls) {
    ExpectRoundTrip(ControlCorpus());
}

TEST(RoundTrip, CanonicalFormBringsTheNotationsTogether) {
    EXPECT_EQ(Canonical("r5e = *r2++r15r"), Canonical("r5 = *r2##r15.l"));
    EXPECT_EQ(Canonical("call r5 + 0x0010 (r14)"), "callr5+0x10");
    EXPECT_EQ(Canonical("if ( eq ) r3e = r1 + r2"), Canonical("iff (eq) r3 = r1 + r2"));
    // Operands are never reordered, so swapped sources stay different even after the size letter
    // of r3e is dropped.
    EXPECT_NE(Canonical("r3e = r1 + r2"), Canonical("r3 = r2 + r1"));
    EXPECT_NE(Canonical("r1 = 0x0011"), Canonical("r1 = 0x10"));
    EXPECT_EQ(Canonical("pdre = *r3++r16r"), Canonical("pdr = *r3##r16.l"));
    // The "e" of "le" stays, because "l" alone is not a register name.
    EXPECT_EQ(Canonical("a0 = le"), "a0=le");
}

}  // namespace
}  // namespace talvor::assembler::testing
