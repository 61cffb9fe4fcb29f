/*
 * Scans WGSL text once from left to right into a flat token list and formats the positioned
 * messages that the parser uses too. Each round skips a space or comment, or measures one token
 * without moving and then advances over it, so a token's position is that of its first character.
 * The scan stops at the first error. On success the list ends with an End token, which lets the
 * parser look ahead without running out.
 */
#include "platform/gpu/wgsl/lexer.h"

#include <array>
#include <cctype>

namespace qiro::gpu::wgsl {

std::string format_error(SourcePos pos, const std::string& message) {
  return "line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column) + ": " +
         message;
}

namespace {

// There is no ">>" here, so nested type arguments close with two separate ">" tokens.
constexpr std::array<std::string_view, 13> kTwoCharPuncts = {
    "->", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "++", "--"};
constexpr std::string_view kOneCharPuncts = "(){}[]<>,;:.=+-*/%!&|@^~?";

// The cast matters for bytes above 127: passing a negative char to the cctype functions is
// undefined.
bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  size_t i = 0;
  SourcePos pos;
  // Moves the index and the position together, so i must not be changed elsewhere. Columns count
  // bytes.
  auto advance = [&](size_t count) {
    for (size_t k = 0; k < count && i < source.size(); ++k, ++i) {
      if (source[i] == '\n') {
        ++pos.line;
        pos.column = 1;
      } else {
        ++pos.column;
      }
    }
  };
  while (i < source.size()) {
    const char c = source[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      advance(1);
      continue;
    }
    if (source.substr(i, 2) == "//") {
      while (i < source.size() && source[i] != '\n') advance(1);
      continue;
    }
    if (source.substr(i, 2) == "/*") {
      // Kept so that an unterminated comment is reported where it opens, not at the end of the
      // text.
      const SourcePos start = pos;
      advance(2);
      while (i < source.size() && source.substr(i, 2) != "*/") advance(1);
      if (i >= source.size()) return make_error(format_error(start, "unterminated comment"));
      advance(2);
      continue;
    }
    Token token;
    token.pos = pos;
    size_t length = 0;
    if (is_ident_start(c)) {
      while (i + length < source.size() && is_ident_char(source[i + length])) ++length;
      token.kind = Token::Kind::Identifier;
    } else if (is_digit(c) || (c == '.' && i + 1 < source.size() && is_digit(source[i + 1]))) {
      bool is_float = false;
      while (i + length < source.size()) {
        const char d = source[i + length];
        if (is_digit(d)) {
          ++length;
        } else if (d == '.' && !is_float) {
          is_float = true;
          ++length;
        } else if ((d == 'e' || d == 'E')) {
          is_float = true;
          ++length;
          if (i + length < source.size() && (source[i + length] == '+' || source[i + length] == '-')) ++length;
        } else {
          break;
        }
      }
      // The suffix stays in the token text and settles the kind: "2f" is a Float, "2u" an Integer,
      // and "2.0u" is refused.
      if (i + length < source.size() && (source[i + length] == 'f' || source[i + length] == 'h')) {
        if (source[i + length] == 'h')
          return make_error(format_error(pos, "f16 literals are not supported"));
        is_float = true;
        ++length;
      } else if (i + length < source.size() && (source[i + length] == 'i' || source[i + length] == 'u')) {
        if (is_float) return make_error(format_error(pos, "malformed number"));
        ++length;
      }
      // Catches letters glued to a number, so "12ab" is an error instead of two tokens;
      // hexadecimal such as "0x10" ends here too.
      if (i + length < source.size() && is_ident_char(source[i + length]))
        return make_error(format_error(pos, "malformed number"));
      token.kind = is_float ? Token::Kind::Float : Token::Kind::Integer;
    } else {
      token.kind = Token::Kind::Punct;
      // Longer operators win, so "<=" never splits into "<" and "=".
      for (auto two : kTwoCharPuncts) {
        if (source.substr(i, 2) == two) length = 2;
      }
      if (length == 0 && kOneCharPuncts.find(c) != std::string_view::npos) length = 1;
      if (length == 0)
        return make_error(format_error(pos, std::string("unexpected character '") + c + "'"));
    }
    token.text = std::string(source.substr(i, length));
    advance(length);
    tokens.push_back(std::move(token));
  }
  Token end;
  end.kind = Token::Kind::End;
  end.pos = pos;
  tokens.push_back(end);
  return tokens;
}

}  // namespace qiro::gpu::wgsl
