/*
 * Parses WGSL source into a Module by recursive descent, for a subset of the language. parse()
 * tokenizes the text and hands the tokens to a Parser, whose methods share one forward-moving
 * index: each is entered at the first token of its construct and leaves the index just after the
 * last. Type names are merely recorded as TypeRef, not resolved. The first error throws
 * ParseFailure from any depth, and parse() turns it into an error result, so a caller gets a whole
 * module or a message.
 */
#include "platform/gpu/wgsl/parser.h"

#include <set>

#include "platform/gpu/wgsl/lexer.h"

namespace qiro::gpu::wgsl {
namespace {

// Thrown only inside this file and turned into an error text by parse().
struct ParseFailure {
  // Already carries the line and column, since fail() formats it before throwing.
  std::string message;
};

// Words refused by name, so the message says "unsupported construct" and not a vaguer syntax
// error. expect_identifier checks this set as well, so none of them can serve as a variable,
// function or type name.
const std::set<std::string, std::less<>> kUnsupportedKeywords = {
    "for", "while", "loop", "switch", "break", "continue", "discard", "const", "override",
    "alias", "enable", "requires", "fn_ptr", "ptr", "array", "atomic", "mat2x2", "mat3x3",
    "mat4x4", "const_assert", "diagnostic", "case", "default", "continuing"};

// Names after which "<" in an expression opens type arguments. After other names it is the
// less-than operator, so a new templated constructor has to be added here.
const std::set<std::string, std::less<>> kTemplatedTypes = {"vec2", "vec3", "vec4", "texture_2d"};

// Holds the token list and a cursor. The list must not be empty, because look-ahead is clamped to
// its last element, the End token.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Module module() {
    Module result;
    while (!at_end()) {
      // Attributes come before the keyword that shows what they belong to, so they are read first
      // and passed on for the declaration's parser to judge.
      std::vector<Attribute> attributes = parse_attributes();
      const Token& t = peek();
      if (is_word("struct")) {
        if (!attributes.empty()) fail(attributes.front().pos, "attributes are not allowed on a struct");
        result.structs.push_back(parse_struct());
      } else if (is_word("var")) {
        result.globals.push_back(parse_global(attributes));
      } else if (is_word("fn")) {
        result.functions.push_back(parse_function(attributes));
      } else {
        unsupported(t);
      }
    }
    return result;
  }

 private:
  const Token& peek(size_t ahead = 0) const {
    // Clamping makes look-ahead past the end yield the End token again.
    return tokens_[std::min(index_ + ahead, tokens_.size() - 1)];
  }
  bool at_end() const { return peek().kind == Token::Kind::End; }
  bool is_punct(std::string_view text, size_t ahead = 0) const {
    return peek(ahead).kind == Token::Kind::Punct && peek(ahead).text == text;
  }
  bool is_word(std::string_view text) const {
    return peek().kind == Token::Kind::Identifier && peek().text == text;
  }
  // Returns a copy, so the token stays usable after the cursor moves on. The cursor may run past
  // the list; peek() still answers with End then.
  Token take() { return tokens_[std::min(index_++, tokens_.size() - 1)]; }

  [[noreturn]] void fail(SourcePos pos, const std::string& message) {
    throw ParseFailure{format_error(pos, message)};
  }
  // Chooses the clearest message for a token that fits nowhere: end of input, a known but
  // unsupported word, or plain unexpected text.
  [[noreturn]] void unsupported(const Token& t) {
    if (t.kind == Token::Kind::End) fail(t.pos, "unexpected end of input");
    if (t.kind == Token::Kind::Identifier && kUnsupportedKeywords.count(t.text))
      fail(t.pos, "unsupported construct '" + t.text + "'");
    fail(t.pos, "unexpected '" + t.text + "'");
  }
  void expect(std::string_view text) {
    if (!is_punct(text)) {
      const Token& t = peek();
      if (t.kind == Token::Kind::End) fail(t.pos, "expected '" + std::string(text) + "' before end of input");
      fail(t.pos, "expected '" + std::string(text) + "', found '" + t.text + "'");
    }
    take();
  }
  Token expect_identifier() {
    const Token& t = peek();
    if (t.kind != Token::Kind::Identifier) {
      if (t.kind == Token::Kind::End) fail(t.pos, "expected a name before end of input");
      fail(t.pos, "expected a name, found '" + t.text + "'");
    }
    if (kUnsupportedKeywords.count(t.text)) unsupported(t);
    return take();
  }

  // Checks that the name is a known one and keeps at most one argument, an identifier or an
  // integer, as text. Whether an attribute is allowed in its place is decided by the caller. An
  // empty list means there were none.
  std::vector<Attribute> parse_attributes() {
    std::vector<Attribute> attributes;
    while (is_punct("@")) {
      Attribute attribute;
      attribute.pos = take().pos;
      attribute.name = expect_identifier().text;
      static const std::set<std::string, std::less<>> known = {"location", "builtin", "group",      "binding",
                                                               "vertex",   "fragment", "interpolate"};
      if (!known.count(attribute.name)) fail(attribute.pos, "unsupported attribute '@" + attribute.name + "'");
      if (is_punct("(")) {
        take();
        const Token value = take();
        if (value.kind != Token::Kind::Identifier && value.kind != Token::Kind::Integer)
          fail(value.pos, "expected an attribute value");
        attribute.argument = value.text;
        expect(")");
      }
      attributes.push_back(attribute);
    }
    return attributes;
  }

  static int attribute_int(const Attribute& attribute) {
    std::string digits = attribute.argument;
    // Integer tokens keep their suffix, so "2u" is cut to "2" before conversion. An attribute
    // without an argument yields -1.
    if (!digits.empty() && (digits.back() == 'i' || digits.back() == 'u')) digits.pop_back();
    return digits.empty() ? -1 : std::stoi(digits);
  }

  // Calls itself for type arguments, so texture_2d<f32> becomes a reference named "texture_2d"
  // with one argument named "f32".
  TypeRef parse_type() {
    TypeRef ref;
    const Token name = expect_identifier();
    ref.pos = name.pos;
    ref.name = name.text;
    if (is_punct("<")) {
      take();
      ref.arguments.push_back(parse_type());
      while (is_punct(",")) {
        take();
        ref.arguments.push_back(parse_type());
      }
      expect(">");
    }
    return ref;
  }

  StructDecl parse_struct() {
    StructDecl decl;
    decl.pos = take().pos;
    decl.name = expect_identifier().text;
    expect("{");
    while (!is_punct("}")) {
      std::vector<Attribute> attributes = parse_attributes();
      StructMember member;
      const Token name = expect_identifier();
      member.pos = name.pos;
      member.name = name.text;
      expect(":");
      member.type_ref = parse_type();
      for (const Attribute& a : attributes) {
        if (a.name == "location") member.location = attribute_int(a);
        else if (a.name == "builtin") member.builtin = a.argument;
        else if (a.name == "interpolate" && a.argument == "flat") member.flat = true;
        else if (a.name == "interpolate") fail(a.pos, "unsupported interpolation '" + a.argument + "'");
        else fail(a.pos, "attribute '@" + a.name + "' is not allowed on a member");
      }
      decl.members.push_back(std::move(member));
      // A comma may follow the last member: the loop then sees the closing brace and stops.
      // Without a comma the list has to end here.
      if (!is_punct(",")) break;
      take();
    }
    expect("}");
    if (is_punct(";")) take();
    return decl;
  }

  // Accepts a plain var with a type, both binding attributes and no initialiser, since the
  // semicolon must follow the type directly.
  GlobalVar parse_global(const std::vector<Attribute>& attributes) {
    GlobalVar var;
    var.pos = take().pos;
    if (is_punct("<")) fail(peek().pos, "unsupported construct: address spaces (uniform and storage buffers)");
    var.name = expect_identifier().text;
    expect(":");
    var.type_ref = parse_type();
    // Tracked apart from the numbers, as 0 is an ordinary group or binding and cannot signal that
    // the attribute is absent.
    bool has_group = false, has_binding = false;
    for (const Attribute& a : attributes) {
      if (a.name == "group") { var.group = attribute_int(a); has_group = true; }
      else if (a.name == "binding") { var.binding = attribute_int(a); has_binding = true; }
      else fail(a.pos, "attribute '@" + a.name + "' is not allowed on a variable");
    }
    if (!has_group || !has_binding) fail(var.pos, "a module variable needs @group and @binding");
    expect(";");
    return var;
  }

  // Without a stage attribute the stage keeps its default, and without "->" the return type stays
  // unset, so helpers and entry points share this path.
  Function parse_function(const std::vector<Attribute>& attributes) {
    Function function;
    function.pos = take().pos;
    for (const Attribute& a : attributes) {
      if (a.name == "vertex") function.stage = Stage::Vertex;
      else if (a.name == "fragment") function.stage = Stage::Fragment;
      else fail(a.pos, "attribute '@" + a.name + "' is not allowed on a function");
    }
    function.name = expect_identifier().text;
    expect("(");
    while (!is_punct(")")) {
      std::vector<Attribute> param_attributes = parse_attributes();
      if (!param_attributes.empty())
        fail(param_attributes.front().pos, "unsupported construct: attributes on parameters (use a struct)");
      Param param;
      const Token name = expect_identifier();
      param.pos = name.pos;
      param.name = name.text;
      expect(":");
      param.type_ref = parse_type();
      function.params.push_back(std::move(param));
      if (!is_punct(",")) break;
      take();
    }
    expect(")");
    if (is_punct("->")) {
      take();
      for (const Attribute& a : parse_attributes()) {
        if (a.name == "location") function.return_location = attribute_int(a);
        else fail(a.pos, "attribute '@" + a.name + "' is not allowed on a return type");
      }
      function.return_ref = parse_type();
    }
    function.body = parse_block();
    return function;
  }

  Block parse_block() {
    expect("{");
    Block block;
    while (!is_punct("}")) {
      // Without this test a missing brace would surface as a complaint about a missing name, not
      // as the end of input.
      if (at_end()) unsupported(peek());
      block.push_back(parse_statement());
    }
    take();
    return block;
  }

  // Keywords decide the statement kind first. Anything else is read as an expression, and the
  // token after it tells an assignment from a call. Block and if return early because no semicolon
  // follows them.
  StatementPtr parse_statement() {
    auto statement = std::make_unique<Statement>();
    statement->pos = peek().pos;
    if (is_punct("{")) {
      statement->kind = Statement::Kind::Block;
      statement->body = parse_block();
      return statement;
    }
    if (is_word("let") || is_word("var")) {
      statement->kind = peek().text == "let" ? Statement::Kind::Let : Statement::Kind::Var;
      take();
      if (is_punct("<")) fail(peek().pos, "unsupported construct: address spaces");
      statement->name = expect_identifier().text;
      if (is_punct(":")) {
        take();
        statement->declared = parse_type();
      }
      if (is_punct("=")) {
        take();
        statement->value = parse_expression();
      } else if (statement->kind == Statement::Kind::Let) {
        fail(peek().pos, "a let needs a value");
      }
      expect(";");
      return statement;
    }
    if (is_word("if")) {
      take();
      statement->kind = Statement::Kind::If;
      statement->value = parse_expression();
      statement->body = parse_block();
      if (is_word("else")) {
        take();
        // An else-if becomes a single If statement in otherwise, so a chain nests one level per
        // link and needs no statement kind of its own.
        if (is_word("if")) statement->otherwise.push_back(parse_statement());
        else statement->otherwise = parse_block();
      }
      return statement;
    }
    if (is_word("return")) {
      take();
      statement->kind = Statement::Kind::Return;
      // A bare return leaves value null.
      if (!is_punct(";")) statement->value = parse_expression();
      expect(";");
      return statement;
    }
    if (peek().kind == Token::Kind::Identifier && kUnsupportedKeywords.count(peek().text)) unsupported(peek());
    ExprPtr expression = parse_expression();
    // The lexer delivers "+=" as one token that has no precedence, so in "v.x += 1.0" the
    // expression ends after v.x and the operator is found here.
    static const std::set<std::string, std::less<>> assignments = {"=", "+=", "-=", "*=", "/="};
    if (peek().kind == Token::Kind::Punct && assignments.count(peek().text)) {
      statement->kind = Statement::Kind::Assign;
      statement->op = take().text;
      statement->target = std::move(expression);
      statement->value = parse_expression();
    } else if (expression->kind == Expr::Kind::Call) {
      statement->kind = Statement::Kind::Call;
      statement->value = std::move(expression);
    } else {
      // An expression that is neither assigned nor a call, such as "a + b;", is reported at the
      // token after it.
      unsupported(peek());
    }
    expect(";");
    return statement;
  }

  // Higher numbers bind tighter. Two results are not levels: -1 ends the expression, and 0 marks
  // an operator that parse_expression refuses.
  static int precedence(const Token& t) {
    if (t.kind != Token::Kind::Punct) return -1;
    const std::string& op = t.text;
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") return 3;
    if (op == "+" || op == "-") return 4;
    if (op == "*" || op == "/" || op == "%") return 5;
    if (op == "&" || op == "|" || op == "^") return 0;  // bit operations are outside the subset
    return -1;
  }

  // Precedence climbing: takes operators of at least min_precedence and leaves weaker ones to the
  // caller. In "a + b * c" the plus has level 4, so its right side is parsed with minimum 5 and
  // takes b * c whole.
  ExprPtr parse_expression(int min_precedence = 1) {
    ExprPtr left = parse_unary();
    while (true) {
      const Token& t = peek();
      const int p = precedence(t);
      // Must come before the comparison below, which would treat 0 as a weak operator and quietly
      // end the expression.
      if (p == 0) fail(t.pos, "unsupported operator '" + t.text + "'");
      if (p < min_precedence) break;
      auto binary = std::make_unique<Expr>();
      binary->kind = Expr::Kind::Binary;
      binary->pos = t.pos;
      binary->text = take().text;
      binary->operands.push_back(std::move(left));
      // Asking for p + 1 makes equal operators group to the left: in "a - b - c" the right side of
      // the first minus stops at b, and the loop then builds (a - b) - c.
      binary->operands.push_back(parse_expression(p + 1));
      left = std::move(binary);
    }
    return left;
  }

  // Prefix operators bind tighter than binary ones and looser than member access: "-a.x * b"
  // parses as (-(a.x)) * b. The recursion allows stacked operators such as "!!a".
  ExprPtr parse_unary() {
    if (is_punct("-") || is_punct("!")) {
      auto unary = std::make_unique<Expr>();
      unary->kind = Expr::Kind::Unary;
      unary->pos = peek().pos;
      unary->text = take().text;
      unary->operands.push_back(parse_unary());
      return unary;
    }
    if (is_punct("&") || is_punct("*") || is_punct("~")) fail(peek().pos, "unsupported operator '" + peek().text + "'");
    return parse_postfix(parse_primary());
  }

  ExprPtr parse_primary() {
    const Token& t = peek();
    auto expression = std::make_unique<Expr>();
    expression->pos = t.pos;
    if (t.kind == Token::Kind::Integer || t.kind == Token::Kind::Float) {
      expression->kind = Expr::Kind::Literal;
      expression->text = take().text;
      return expression;
    }
    if (is_word("true") || is_word("false")) {
      expression->kind = Expr::Kind::Literal;
      expression->text = take().text;
      return expression;
    }
    if (is_punct("(")) {
      take();
      ExprPtr inner = parse_expression();
      expect(")");
      // No node records the parentheses; the shape of the tree carries the grouping. As the caller
      // applies parse_postfix to this result, "(a + b).xy" works.
      return inner;
    }
    const Token name = expect_identifier();
    if (kTemplatedTypes.count(name.text) && is_punct("<")) {
      // Steps back over the name so that parse_type reads it again along with its arguments. One
      // step is exact, because the name was the last token taken.
      --index_;
      expression->callee_type = parse_type();
      expression->kind = Expr::Kind::Call;
      expression->text = name.text;
      parse_arguments(*expression);
      return expression;
    }
    // Also the path for constructors without type arguments, such as vec3(...), which leave
    // callee_type unset.
    expression->text = name.text;
    if (is_punct("(")) {
      expression->kind = Expr::Kind::Call;
      parse_arguments(*expression);
      return expression;
    }
    expression->kind = Expr::Kind::Identifier;
    return expression;
  }

  // Appends operands in source order, which the emitter depends on when it picks them by index. An
  // empty list and a trailing comma are both accepted.
  void parse_arguments(Expr& call) {
    expect("(");
    while (!is_punct(")")) {
      call.operands.push_back(parse_expression());
      if (!is_punct(",")) break;
      take();
    }
    expect(")");
  }

  // Wraps the base once per member access, so in "a.b.c" the outer node is c, its operand is b,
  // and a lies innermost. Swizzles and struct members look alike at this point.
  ExprPtr parse_postfix(ExprPtr base) {
    while (true) {
      if (is_punct(".")) {
        take();
        auto member = std::make_unique<Expr>();
        member->kind = Expr::Kind::Member;
        const Token name = expect_identifier();
        member->pos = name.pos;
        member->text = name.text;
        member->operands.push_back(std::move(base));
        base = std::move(member);
      } else if (is_punct("[")) {
        fail(peek().pos, "unsupported construct: indexing");
      } else {
        return base;
      }
    }
  }

  // Not modified after construction, so references returned by peek() stay valid while the cursor
  // moves.
  std::vector<Token> tokens_;
  size_t index_ = 0;
};

}  // namespace

Result<Module> parse(std::string_view source) {
  auto tokens = tokenize(source);
  // Lexer errors already contain their position and pass through unchanged.
  if (!tokens) return make_error(tokens.error());
  try {
    Parser parser(std::move(tokens.value()));
    return parser.module();
  } catch (const ParseFailure& failure) {
    return make_error(failure.message);
  }
}

}  // namespace qiro::gpu::wgsl
