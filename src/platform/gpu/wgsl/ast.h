#pragma once
// Syntax tree of the WGSL subset the translator accepts. The checker fills in
// the types; the emitter reads them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qiro::gpu::wgsl {

struct SourcePos {
  int line = 1;
  int column = 1;
};

enum class Scalar { Bool, AbstractInt, AbstractFloat, I32, U32, F32 };

struct Type {
  enum class Kind { Void, Scalar, Vector, Struct, Texture2D, Sampler };
  Kind kind = Kind::Void;
  Scalar scalar = Scalar::F32;  // Scalar and Vector
  int width = 1;                // Vector: 2 to 4
  std::string struct_name;      // Struct

  static Type void_type() { return {}; }
  static Type scalar_of(Scalar s) { return {Kind::Scalar, s, 1, {}}; }
  static Type vector_of(Scalar s, int n) { return {Kind::Vector, s, n, {}}; }
  bool is_numeric() const {
    return (kind == Kind::Scalar || kind == Kind::Vector) && scalar != Scalar::Bool;
  }
  bool is_abstract() const {
    return (kind == Kind::Scalar || kind == Kind::Vector) &&
           (scalar == Scalar::AbstractInt || scalar == Scalar::AbstractFloat);
  }
  bool operator==(const Type&) const = default;
};

std::string type_name(const Type& type);

// A type as written: a name with optional template arguments (vec4<f32>).
struct TypeRef {
  SourcePos pos;
  std::string name;
  std::vector<TypeRef> arguments;
};

struct Expr {
  enum class Kind { Literal, Identifier, Binary, Unary, Call, Member };
  Kind kind = Kind::Literal;
  SourcePos pos;
  std::string text;  // literal spelling, identifier, operator, callee or member name
  std::optional<TypeRef> callee_type;  // Call: a type constructor such as vec4<f32>(...)
  std::vector<std::unique_ptr<Expr>> operands;
  Type type;                 // set by the checker
  bool is_swizzle = false;   // Member: set by the checker
};
using ExprPtr = std::unique_ptr<Expr>;

struct Statement;
using StatementPtr = std::unique_ptr<Statement>;
using Block = std::vector<StatementPtr>;

struct Statement {
  enum class Kind { Let, Var, Assign, If, Return, Call, Block };
  Kind kind = Kind::Let;
  SourcePos pos;
  std::string name;                 // Let, Var
  std::optional<TypeRef> declared;  // Let, Var
  Type type;                        // Let, Var: set by the checker
  std::string op;                   // Assign: "=", "+=", "-=", "*=", "/="
  ExprPtr target;                   // Assign
  ExprPtr value;                    // Let, Var initialiser, Assign, If condition, Return, Call
  Block body;                       // If (then), Block
  Block otherwise;                  // If (else; an else-if is one If statement inside)
};

struct Attribute {
  SourcePos pos;
  std::string name;
  std::string argument;  // the identifier or integer inside the parentheses, if any
};

struct StructMember {
  SourcePos pos;
  std::string name;
  TypeRef type_ref;
  Type type;
  std::optional<int> location;
  std::optional<std::string> builtin;
  bool flat = false;  // @interpolate(flat): every fragment gets the provoking vertex's value
};

struct StructDecl {
  SourcePos pos;
  std::string name;
  std::vector<StructMember> members;
};

struct GlobalVar {
  SourcePos pos;
  std::string name;
  TypeRef type_ref;
  Type type;
  int group = 0;
  int binding = 0;
};

struct Param {
  SourcePos pos;
  std::string name;
  TypeRef type_ref;
  Type type;
};

enum class Stage { None, Vertex, Fragment };

struct Function {
  SourcePos pos;
  std::string name;
  Stage stage = Stage::None;
  std::vector<Param> params;
  std::optional<TypeRef> return_ref;
  Type return_type;
  std::optional<int> return_location;  // fragment output location
  Block body;
  std::vector<std::string> callees;  // user functions called, set by the checker
};

struct Module {
  std::vector<StructDecl> structs;
  std::vector<GlobalVar> globals;
  std::vector<Function> functions;
};

}  // namespace qiro::gpu::wgsl
