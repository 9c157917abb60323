/*
 * Parses one DAU statement "[Z] = aN = ..." and emits it as a single 32-bit instruction word.
 * DauParser takes the caller's optional result operand as the initial Z. Parse then reads the
 * right-hand side and dispatches on its shape: special function, leading tap "(", sum, product or
 * lone operand. Each shape fills a DauWord with the form base, the negate and sign flags, the
 * accumulator and the X, Y and Z operands. Each shape ends in Finish, which checks the memory
 * operands, replaces a repeated pointer with the "same as previous" code, packs every field and
 * emits the word.
 */
#include "assembler/dau_statements.h"

#include <array>
#include <optional>

#include "assembler/statement_support.h"
#include "isa/dau.h"
#include "isa/names.h"
#include "isa/registers.h"

namespace talvor::assembler {
namespace {

// One operand of a DAU word: a register (by its increment-field code) or a
// memory reference.
struct Operand {
    bool memory = false;
    // register_code is meaningful only when memory is false, and ref only when it is true.
    uint32_t register_code = 0;  // a0..a3, ibuf, obuf, pdr
    MemoryReference ref;

    // Accumulators a0..a3 carry codes 0..3, so ibuf, obuf and pdr codes above 3 do not count as
    // accumulators.
    bool IsAccumulator() const { return !memory && register_code <= 3; }
    // A register operand reports pointer 0, which is also what Finish writes into its pointer
    // field.
    int Pointer() const { return memory ? ref.pointer : 0; }
};

Operand RegisterOperand(uint32_t code) {
    return Operand{false, code, {}};
}
Operand MemoryOperand(const MemoryReference& ref) {
    return Operand{true, 0, ref};
}

// Check uses the slot to decide where reverse carry is allowed.
enum class Slot { kX, kY, kZ };

// What one statement becomes before its operands are checked and encoded.
struct DauWord {
    uint32_t base = 0;  // form base, with M already in it
    bool special = false;
    // negate is the leading "-" of the expression; sign is the "+"/"-" between terms, or the
    // product's sign after Product or a tap product moves negate into it.
    bool negate = false;
    bool sign = false;
    int accumulator = 0;
    // x stays empty for a lone operand and for specials, and then Finish writes no X fields.
    std::optional<Operand> x;
    Operand y;
    // An empty z means no result operand, and Finish then puts kDauResultNone in the Z increment
    // field.
    std::optional<Operand> z;
};

constexpr std::array<Keyword, 13> kSpecialFunctions = {{
    {"ic", isa::kFunctionIc},
    {"oc", isa::kFunctionOc},
    {"float", isa::kFunctionFloat},
    {"int", isa::kFunctionInt},
    {"round", isa::kFunctionRound},
    {"ifalt", isa::kFunctionIfalt},
    {"ifaeq", isa::kFunctionIfaeq},
    {"ifagt", isa::kFunctionIfagt},
    {"float24", isa::kFunctionFloat24},
    {"int24", isa::kFunctionInt24},
    {"ieee", isa::kFunctionIeee},
    {"dsp", isa::kFunctionDsp},
    {"seed", isa::kFunctionSeed},
}};

// M is either an accumulator number for a0..a3 or one of the kMultiplicandZero and
// kMultiplicandOne constants.
uint32_t FormBase(uint32_t form_base, uint32_t multiplicand) {
    return form_base | isa::dau::kMultiplicand.Put(multiplicand);
}

class DauParser {
  public:
    DauParser(Context& ctx, const DauResult& result) : ctx_(ctx), scanner_(ctx.scanner) {
        // A kNone result leaves result_ empty, so word_.z stays empty unless a tap supplies it.
        if (result.kind == DauResult::Kind::kRegister) {
            result_ = RegisterOperand(result.register_code);
        } else if (result.kind == DauResult::Kind::kMemory) {
            result_ = MemoryOperand(result.memory);
        }
    }

    void Parse(int accumulator) {
        word_.accumulator = accumulator;
        // Z starts as the operand written before "aN ="; a later tap may replace it, but
        // ParseTapAssignment rejects a tap once z is set.
        word_.z = result_;
        if (!scanner_.MatchText("=")) scanner_.SyntaxError("[Z] = aN = [-] ... dau expession");
        // signed_start makes a special function after either "+" or "-" an error, but only "-"
        // sets negate.
        bool signed_start = false;
        if (scanner_.MatchText("-")) {
            word_.negate = true;
            signed_start = true;
        } else if (scanner_.MatchText("+")) {
            signed_start = true;
        }
        if (const std::optional<int> function = scanner_.MatchKeyword(kSpecialFunctions)) {
            if (signed_start) scanner_.SyntaxError("[Z] = aN = special( A)");
            return ParseSpecial(static_cast<uint32_t>(*function));
        }
        if (scanner_.MatchChar('(')) return ParseTapFirst();
        const std::optional<Operand> a = ParseSource();
        if (!a) scanner_.SyntaxError("[Z] = aN = [-] {A,(,special} ...");
        if (const std::optional<bool> minus = MatchSign()) return ParseSum(*a, *minus);
        if (scanner_.MatchText("*")) {
            const std::optional<Operand> b = ParseSource();
            if (!b) scanner_.SyntaxError("[Z] = aN = [-] A*B");
            return Product(*a, *b);
        }
        // A lone source "aN = A" becomes form A with multiplicand zero, A in Y and no X operand.
        word_.base = FormBase(isa::kDauFormABase, isa::kMultiplicandZero);
        word_.y = *a;
        Finish();
    }

  private:
    // "+" or "-": whether it was the minus.
    std::optional<bool> MatchSign() {
        if (scanner_.MatchText("+")) return false;
        if (scanner_.MatchText("-")) return true;
        return std::nullopt;
    }

    // A source operand: a memory reference, an accumulator or "ibuf".
    std::optional<Operand> ParseSource() {
        // A memory operand carries its own "*", so in "a1 * *r2" the first "*" is the product and
        // the second starts the reference.
        if (scanner_.MatchText("*")) {
            const std::optional<MemoryReference> ref = ParseMemoryReference(ctx_);
            if (!ref) scanner_.SyntaxError("*rP++rI XY type memory reference");
            return MemoryOperand(*ref);
        }
        if (const std::optional<int> a = ParseAccumulator(ctx_)) {
            return RegisterOperand(static_cast<uint32_t>(*a));
        }
        // ibuf is accepted only as a source; obuf and pdr are accepted only as tap destinations in
        // ParseTap.
        if (scanner_.MatchText("ibuf")) return RegisterOperand(isa::kDauSourceIbuf);
        return std::nullopt;
    }

    // The Z operand inside a tap: a memory reference, "obuf" or "pdr".
    std::optional<Operand> ParseTap(std::string_view accumulator_message) {
        if (scanner_.MatchText("*")) {
            const std::optional<MemoryReference> ref = ParseMemoryReference(ctx_);
            if (!ref) return std::nullopt;
            return MemoryOperand(*ref);
        }
        if (scanner_.MatchText("obuf")) return RegisterOperand(isa::kDauResultObuf);
        if (scanner_.MatchText("pdr")) return RegisterOperand(isa::kDauResultPdr);
        // An accumulator in the tap position gets the caller's specific message instead of the
        // generic missing-tap syntax error.
        if (ParseAccumulator(ctx_)) scanner_.Error(accumulator_message);
        return std::nullopt;
    }

    // "(" T "=" source ")", after the "(".
    std::pair<Operand, Operand> ParseTapAssignment(std::string_view accumulator_message,
                                                   std::string_view no_tap,
                                                   std::string_view incomplete) {
        // Z may be given once, either before "aN =" or as a tap.
        if (word_.z) scanner_.Error("Z field specified twice");
        const std::optional<Operand> tap = ParseTap(accumulator_message);
        if (!tap) scanner_.SyntaxError(no_tap);
        if (!scanner_.MatchText("=")) scanner_.SyntaxError(incomplete);
        const std::optional<Operand> source = ParseSource();
        if (!source || !scanner_.MatchChar(')')) scanner_.SyntaxError(incomplete);
        return {*tap, *source};
    }

    // aN = [-] (T = A) {+,-,*} B
    void ParseTapFirst() {
        const auto [tap, a] = ParseTapAssignment("Z tap cannot be an accumulator",
                                                 "aN = [-] (Ztap ...", "aN = [-] (Ztap=A) ...");
        word_.z = tap;
        word_.y = a;
        if (const std::optional<bool> minus = MatchSign()) {
            const std::optional<Operand> b = ParseSource();
            if (!b) scanner_.SyntaxError("aN = [-] (Ztap=A) {+,-} B");
            // In form D the operator between the tap and B becomes sign, and a leading "-" stays
            // in negate.
            word_.base = isa::kDauFormDBase;
            word_.sign = *minus;
            word_.x = *b;
        } else if (scanner_.MatchText("*")) {
            const std::optional<Operand> b = ParseSource();
            if (!b) scanner_.SyntaxError("aN = [-] (Ztap=A)*B");
            word_.base = FormBase(isa::kDauFormBBase, isa::kMultiplicandZero);
            // For a product the leading "-" belongs to the product, so it moves from negate into
            // sign, as in Product.
            word_.sign = word_.negate;
            word_.negate = false;
            word_.x = *b;
        } else {
            scanner_.SyntaxError("aN = [-] (Ztap=A) {+,-,*} ...");
        }
        Finish();
    }

    // After "A +" or "A -".
    void ParseSum(const Operand& a, bool minus) {
        word_.sign = minus;
        if (scanner_.MatchChar('(')) return ParseTapProduct(a);
        const std::optional<Operand> b = ParseSource();
        if (!b) scanner_.SyntaxError("[Z] = aN = [-] A {+,-} {B,(} ...");
        if (scanner_.MatchText("*")) {
            const std::optional<Operand> c = ParseSource();
            if (!c) scanner_.SyntaxError("[Z] = aN = [-] A {+,-} B*C");
            // One of the three must be the multiplicand accumulator.
            if (a.IsAccumulator()) {
                // The first accumulator among A, B and C becomes M. "a0 = a1 + *r1 * *r2" gives
                // form C with M = a1, Y = *r1 and X = *r2. "a0 = *r1 + a2 * *r3" gives form A with
                // M = a2, Y = *r1 and X = *r3.
                word_.base = FormBase(isa::kDauFormCBase, a.register_code);
                word_.y = *b;
                word_.x = *c;
            } else if (b->IsAccumulator()) {
                word_.base = FormBase(isa::kDauFormABase, b->register_code);
                word_.y = a;
                word_.x = *c;
            } else if (c->IsAccumulator()) {
                word_.base = FormBase(isa::kDauFormABase, c->register_code);
                word_.y = a;
                word_.x = *b;
            } else {
                scanner_.Error("too many memory references");
            }
        } else {
            // Plain "A ± B" uses form A with the multiplicand constant kMultiplicandOne, A in Y
            // and B in X.
            word_.base = FormBase(isa::kDauFormABase, isa::kMultiplicandOne);
            word_.y = a;
            word_.x = *b;
        }
        Finish();
    }

    // aN = [-] aM {+,-} (T = B) * C, after the "(".
    void ParseTapProduct(const Operand& m) {
        // aM must be an accumulator: a memory reference gets its own error, and ibuf gets a syntax
        // error.
        if (m.memory) scanner_.Error("aN = aM + ( ... required in tap update");
        if (!m.IsAccumulator()) scanner_.SyntaxError("aN = [-] aM {+,-} (Ztap=B)*C");
        const auto [tap, b] =
            ParseTapAssignment("Z tap cannot be an accumlator", "aN = [-] aM {+,-} (Ztap ...",
                               "aN = [-] aM {+,-} (Ztap=B) ...");
        if (!scanner_.MatchText("*")) scanner_.SyntaxError("aN = [-] aM {+,-} (Ztap=B)*C");
        const std::optional<Operand> c = ParseSource();
        if (!c) scanner_.SyntaxError("aN = [-] aM {+,-} (Ztap=B)*C");
        // aM becomes form B's multiplicand, with the tap in Z, B in Y and C in X; sign was already
        // set by ParseSum.
        word_.base = FormBase(isa::kDauFormBBase, m.register_code);
        word_.z = tap;
        word_.y = b;
        word_.x = *c;
        Finish();
    }

    // [Z] = aN = [-] A * B (form C with M 0.0): the "-" is the sign of the product.
    void Product(const Operand& a, const Operand& b) {
        word_.base = FormBase(isa::kDauFormCBase, isa::kMultiplicandZero);
        word_.sign = word_.negate;
        word_.negate = false;
        word_.y = a;
        word_.x = b;
        Finish();
    }

    // A special takes exactly one operand, placed in Y, with no X. The function code goes into the
    // function field of the special base.
    void ParseSpecial(uint32_t function) {
        if (!scanner_.MatchChar('(')) scanner_.SyntaxError("[Z] = aN = special( A)");
        const std::optional<Operand> a = ParseSource();
        if (!a || !scanner_.MatchChar(')')) scanner_.SyntaxError("[Z] = aN = special( A)");
        word_.special = true;
        word_.base = isa::kDauSpecialBase | isa::dau::kFunction.Put(function);
        word_.y = *a;
        Finish();
    }

    // Register operands pass unchecked. A memory pointer must have a DAU pointer code (r1–r14),
    // and an index must be 0 or a DAU increment register (r15–r19). Reverse carry is accepted only
    // in Z and only outside special statements.
    void Check(const Operand& operand, Slot slot) {
        if (!operand.memory) return;
        const MemoryReference& ref = operand.ref;
        if (isa::DauPointerCode(ref.pointer) == isa::kNoCode) {
            scanner_.Error("all dau rP must be r1-r14");
        }
        if (ref.index != 0 && isa::DauIncrementRegisterCode(ref.index) == isa::kNoCode) {
            scanner_.Error("all dau rI must be r15-r19");
        }
        if (!ref.reverse) return;
        if (word_.special && slot != Slot::kX) {
            scanner_.Error("no reverse carry allowed on Z or Y");
        }
        if (slot != Slot::kZ) scanner_.Error("no reverse carry allowed on X or Y");
    }

    // For a register operand the increment field holds its code. For memory it holds the
    // post-modify: none, decrement, a plain step for "++", or the index register's code, so
    // "*r3++r16" gives DauIncrementRegisterCode(16).
    static uint32_t IncrementCode(const Operand& operand) {
        if (!operand.memory) return operand.register_code;
        const MemoryReference& ref = operand.ref;
        switch (ref.modify) {
            case PostModify::kNone:
                return isa::kDauIncrementNone;
            case PostModify::kDecrement:
                return isa::kDauIncrementDecrement;
            case PostModify::kIncrement:
                break;
        }
        return ref.index != 0 ? static_cast<uint32_t>(isa::DauIncrementRegisterCode(ref.index))
                              : isa::kDauIncrementStep;
    }

    void Finish() {
        if (word_.x) Check(*word_.x, Slot::kX);
        Check(word_.y, Slot::kY);
        if (word_.z) Check(*word_.z, Slot::kZ);

        const int x_pointer = word_.x ? word_.x->Pointer() : 0;
        const int y_pointer = word_.y.Pointer();
        const int z_pointer = word_.z ? word_.z->Pointer() : 0;
        // Pointer sharing: Z against Y first, then Y against X, each with
        // the pointers as written.
        uint32_t z_pointer_field = static_cast<uint32_t>(z_pointer);
        uint32_t y_pointer_field = static_cast<uint32_t>(y_pointer);
        // "*r2 = a0 = *r2 + *r2" sets both the Z and the Y pointer fields to the same-as-previous
        // code, and X keeps r2.
        if (word_.z && word_.z->memory && word_.y.memory && z_pointer == y_pointer) {
            z_pointer_field = isa::kDauPointerSameAsPrevious;
        }
        if (!word_.special && word_.x && word_.y.memory && word_.x->memory &&
            y_pointer == x_pointer) {
            y_pointer_field = isa::kDauPointerSameAsPrevious;
        }

        uint32_t word =
            word_.base | isa::dau::kAccumulator.Put(static_cast<uint32_t>(word_.accumulator));
        if (word_.negate) word |= isa::dau::kNegate.Put(1);
        if (word_.sign) word |= isa::dau::kSign.Put(1);
        if (word_.x) {
            // The X pointer is always written as given and is never replaced by the shared code.
            word |= isa::dau::kXPointer.Put(static_cast<uint32_t>(x_pointer)) |
                    isa::dau::kXIncrement.Put(IncrementCode(*word_.x));
        }
        word |= isa::dau::kYPointer.Put(y_pointer_field) |
                isa::dau::kYIncrement.Put(IncrementCode(word_.y));
        if (word_.z) {
            word |= isa::dau::kZPointer.Put(z_pointer_field) |
                    isa::dau::kZIncrement.Put(IncrementCode(*word_.z));
            if (word_.z->memory && word_.z->ref.reverse) word |= isa::dau::kZReverse.Put(1);
        } else {
            // Without Z the pointer field stays zero and only the increment field marks the
            // absence.
            word |= isa::dau::kZIncrement.Put(isa::kDauResultNone);
        }
        ctx_.output.EmitWord(word);
    }

    Context& ctx_;
    Scanner& scanner_;
    std::optional<Operand> result_;
    DauWord word_;
};

}  // namespace

bool ParseDauStatement(Context& ctx, const DauResult& result) {
    const std::optional<int> accumulator = ParseAccumulator(ctx);
    if (!accumulator) return false;
    // A fresh DauParser for each statement means word_ starts with every field cleared.
    DauParser(ctx, result).Parse(*accumulator);
    return true;
}

}  // namespace talvor::assembler
