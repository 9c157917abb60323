// Limits on how deeply the recursive parsers may nest, so that absurd input
// (thousands of parentheses or nested blocks) ends in a diagnostic instead of
// running the stack out. The limits are far beyond any real program and far
// below what the stack holds, even with a sanitizer's larger frames.
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

inline constexpr int kMaxExpressionNesting = 256;  // parentheses in one expression
inline constexpr int kMaxStatementNesting = 256;   // statements inside statements

// Counts one level of nesting for as long as it lives; entering a level past
// the limit is an error at the token just consumed.
class NestingLevel {
  public:
    NestingLevel(Context& ctx, int Context::*depth, int limit, const char* message)
        : depth_(ctx.*depth) {
        if (depth_ >= limit) ctx.scanner.Error(message);
        ++depth_;
    }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

  private:
    int& depth_;
};

inline NestingLevel ExpressionLevel(Context& ctx) {
    return NestingLevel(ctx, &Context::expression_depth, kMaxExpressionNesting,
                        "expression nested too deeply (more than 256 parentheses)");
}

inline NestingLevel StatementLevel(Context& ctx) {
    return NestingLevel(ctx, &Context::statement_depth, kMaxStatementNesting,
                        "statements nested too deeply (more than 256 levels)");
}

}  // namespace talvor::assembler
