/*
 * Type-checks a parsed WGSL module in place: it writes resolved types into the tree, turns untyped
 * number literals into concrete ones, marks swizzles and records which user functions each
 * function calls. check() runs a Checker, which resolves structs, module variables and all
 * function signatures before it looks at any body. Expressions are typed from the leaves up; once
 * the context settles a scalar type, concretize carries it back down. The first violation throws
 * CheckFailure, which check() turns into an error result, so a rejected module is left partly
 * annotated.
 */
#include "platform/gpu/wgsl/checker.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/gpu/wgsl/lexer.h"

namespace qiro::gpu::wgsl {

// Spells types for error messages. The returns after the switches are reached only by a value
// outside the enum.
std::string type_name(const Type& type) {
  auto scalar_name = [](Scalar s) -> std::string {
    switch (s) {
      case Scalar::Bool: return "bool";
      case Scalar::AbstractInt: return "abstract-int";
      case Scalar::AbstractFloat: return "abstract-float";
      case Scalar::I32: return "i32";
      case Scalar::U32: return "u32";
      case Scalar::F32: return "f32";
    }
    return "?";
  };
  switch (type.kind) {
    case Type::Kind::Void: return "void";
    case Type::Kind::Scalar: return scalar_name(type.scalar);
    case Type::Kind::Vector: return "vec" + std::to_string(type.width) + "<" + scalar_name(type.scalar) + ">";
    case Type::Kind::Struct: return type.struct_name;
    case Type::Kind::Texture2D: return "texture_2d<f32>";
    case Type::Kind::Sampler: return "sampler";
  }
  return "?";
}

// Linear search that returns null for an unknown name. The pointer refers to an element of the
// module's vector and holds as long as that vector is not changed.
const StructDecl* find_struct(const Module& module, const std::string& name) {
  for (const auto& s : module.structs)
    if (s.name == name) return &s;
  return nullptr;
}
const Function* find_function(const Module& module, const std::string& name) {
  for (const auto& f : module.functions)
    if (f.name == name) return &f;
  return nullptr;
}
const GlobalVar* find_global(const Module& module, const std::string& name) {
  for (const auto& g : module.globals)
    if (g.name == name) return &g;
  return nullptr;
}

namespace {

// Carries a finished message from any depth of the checker up to check(). It does not derive from
// std::exception, so a handler for that type would not catch it.
struct CheckFailure {
  std::string message;
};

// Being noreturn lets value-returning functions such as resolve end in a call to fail, and lets
// callers use what they just tested without an else.
[[noreturn]] void fail(SourcePos pos, const std::string& message) {
  throw CheckFailure{format_error(pos, message)};
}

bool is_float_scalar(Scalar s) { return s == Scalar::F32 || s == Scalar::AbstractFloat; }
bool is_abstract(Scalar s) { return s == Scalar::AbstractInt || s == Scalar::AbstractFloat; }

// Used when nothing in the context names a type: a lone 1 becomes i32 and a lone 1.5 becomes f32.
Scalar default_scalar(Scalar s) {
  if (s == Scalar::AbstractInt) return Scalar::I32;
  if (s == Scalar::AbstractFloat) return Scalar::F32;
  return s;
}

// Gives an abstract expression (and its abstract parts) a concrete scalar type.
void concretize(Expr& e, Scalar target) {
  // An expression that is already concrete is left alone. Between abstract types, integer to
  // integer returns, float to integer fails, and a target of abstract-float falls through so that
  // the parts below are widened as well.
  if (!e.type.is_abstract() || is_abstract(target)) {
    if (e.type.is_abstract() && e.type.scalar == Scalar::AbstractFloat && target == Scalar::AbstractInt)
      fail(e.pos, "a float value cannot become an integer");
    if (e.type.is_abstract() && target == Scalar::AbstractFloat) e.type.scalar = target;
    else return;
  }
  if (e.type.scalar == Scalar::AbstractFloat && !is_float_scalar(target))
    fail(e.pos, "a float value cannot become " + type_name(Type::scalar_of(target)));
  e.type.scalar = target;
  // These kinds share their scalar type with their operands, so the choice has to reach them too:
  // 1 + 2 * 3 wanted as f32 turns all five nodes into f32. The calls that are still abstract here
  // are bare constructors such as vec2(1, 2), because check_builtin has already made its results
  // concrete.
  if (e.kind == Expr::Kind::Binary || e.kind == Expr::Kind::Unary ||
      (e.kind == Expr::Kind::Call && !e.callee_type)) {
    for (auto& operand : e.operands) concretize(*operand, target);
  }
}

void concretize_default(Expr& e) {
  if (e.type.is_abstract()) concretize(e, default_scalar(e.type.scalar));
}

// The scalar that all operands can share, or fails.
Scalar common_scalar(const std::vector<Expr*>& operands, SourcePos pos) {
  // Reads just the scalar field, which holds F32 by default even in a struct type, so callers must
  // first make sure that the operands are scalars or vectors. Nothing is converted here; callers
  // apply the result with concretize.
  std::optional<Scalar> concrete;
  bool any_float = false;
  for (Expr* e : operands) {
    const Scalar s = e->type.scalar;
    if (is_abstract(s)) {
      any_float |= s == Scalar::AbstractFloat;
    } else if (!concrete) {
      concrete = s;
    } else if (*concrete != s) {
      fail(pos, "mismatched types " + type_name(Type::scalar_of(*concrete)) + " and " +
                    type_name(Type::scalar_of(s)));
    }
  }
  // One concrete operand decides for all: with x of type f32, the operands 1 and x give f32. If x
  // is i32, the operands 2.5 and x fail, because the literal would lose its fraction.
  if (concrete) {
    if (any_float && !is_float_scalar(*concrete))
      fail(pos, "a float value cannot become " + type_name(Type::scalar_of(*concrete)));
    return *concrete;
  }
  // With abstract operands alone the result stays abstract and a single float is enough to widen
  // it: 1 and 2.5 give abstract-float.
  return any_float ? Scalar::AbstractFloat : Scalar::AbstractInt;
}

struct Local {
  Type type;
  // True for var; let and parameters stay read-only, which check_assignable enforces.
  bool mutable_ = false;
};

// Serves both as the list of supported built-ins and as their argument counts. A name added here
// without a rule of its own in check_builtin gets the general one: floats only, arguments of one
// shape, and a result of that shape.
const std::map<std::string, int, std::less<>> kBuiltinArity = {
    {"abs", 1}, {"min", 2}, {"max", 2}, {"clamp", 3}, {"smoothstep", 3}, {"pow", 2},
    {"sqrt", 1}, {"floor", 1}, {"ceil", 1}, {"fract", 1}, {"sin", 1}, {"cos", 1},
    {"exp", 1}, {"exp2", 1}, {"log", 1}, {"log2", 1}, {"sign", 1}, {"step", 2},
    {"normalize", 1}, {"inverseSqrt", 1}, {"trunc", 1}, {"length", 1}, {"distance", 2},
    {"dot", 2}, {"mix", 3}, {"select", 3}, {"textureSample", 3}};

class Checker {
 public:
  explicit Checker(Module& module) : module_(module) {}

  void run() {
    // Structs, module variables and functions share one set of names, so a struct and a function
    // cannot have the same name.
    std::set<std::string> names;
    auto declare = [&](const std::string& name, SourcePos pos) {
      if (!names.insert(name).second) fail(pos, "'" + name + "' is declared twice");
    };
    for (auto& s : module_.structs) {
      declare(s.name, s.pos);
      std::set<std::string> members;
      for (auto& m : s.members) {
        if (!members.insert(m.name).second) fail(m.pos, "member '" + m.name + "' is declared twice");
        m.type = resolve(m.type_ref);
        // Refusing nested structs and handles here lets the entry point checks look at a member's
        // scalar field without testing its kind.
        if (m.type.kind != Type::Kind::Scalar && m.type.kind != Type::Kind::Vector)
          fail(m.pos, "struct members must be scalars or vectors");
        if (m.builtin && *m.builtin != "position") fail(m.pos, "unsupported builtin '" + *m.builtin + "'");
        if (m.builtin && m.type != Type::vector_of(Scalar::F32, 4))
          fail(m.pos, "the position builtin must be vec4<f32>");
        if (m.flat && !m.location) fail(m.pos, "only members with a location can be flat");
      }
    }
    // Keyed by group and binding together: a texture at (0, 0) and a sampler at (0, 1) are fine,
    // while two variables at (0, 0) are not.
    std::set<std::pair<int, int>> bindings;
    for (auto& g : module_.globals) {
      declare(g.name, g.pos);
      g.type = resolve(g.type_ref);
      if (g.type.kind != Type::Kind::Texture2D && g.type.kind != Type::Kind::Sampler)
        fail(g.pos, "unsupported construct: module variables other than textures and samplers");
      if (!bindings.insert({g.group, g.binding}).second) fail(g.pos, "binding used twice");
    }
    // All signatures are resolved before the first body is checked, because check_user_call reads
    // the parameter and return types of the callee. Merged into one loop, a call to a function
    // declared further down would see unresolved types.
    for (auto& f : module_.functions) {
      declare(f.name, f.pos);
      for (auto& p : f.params) p.type = resolve(p.type_ref);
      f.return_type = f.return_ref ? resolve(*f.return_ref) : Type::void_type();
    }
    for (auto& f : module_.functions) check_function(f);
  }

 private:
  // Turns a written type into a Type, or fails; it never returns a placeholder. A struct type is
  // made only when the struct has been found in the module, which is why later lookups by
  // struct_name are used without a null test.
  Type resolve(const TypeRef& ref) {
    static const std::map<std::string, Scalar, std::less<>> scalars = {
        {"f32", Scalar::F32}, {"i32", Scalar::I32}, {"u32", Scalar::U32}, {"bool", Scalar::Bool}};
    static const std::map<std::string, std::pair<Scalar, int>, std::less<>> shorthands = {
        {"vec2f", {Scalar::F32, 2}}, {"vec3f", {Scalar::F32, 3}}, {"vec4f", {Scalar::F32, 4}},
        {"vec2i", {Scalar::I32, 2}}, {"vec3i", {Scalar::I32, 3}}, {"vec4i", {Scalar::I32, 4}},
        {"vec2u", {Scalar::U32, 2}}, {"vec3u", {Scalar::U32, 3}}, {"vec4u", {Scalar::U32, 4}}};
    // Names that take no template arguments match only without them, so f32<i32> drops through to
    // the error at the end.
    if (auto it = scalars.find(ref.name); it != scalars.end() && ref.arguments.empty())
      return Type::scalar_of(it->second);
    if (auto it = shorthands.find(ref.name); it != shorthands.end() && ref.arguments.empty())
      return Type::vector_of(it->second.first, it->second.second);
    if ((ref.name == "vec2" || ref.name == "vec3" || ref.name == "vec4") && ref.arguments.size() == 1) {
      const Type element = resolve(ref.arguments[0]);
      if (element.kind != Type::Kind::Scalar) fail(ref.pos, "vector elements must be scalars");
      // The width is the digit in the name: for vec3, '3' - '0' is 3.
      return Type::vector_of(element.scalar, ref.name[3] - '0');
    }
    if (ref.name == "texture_2d" && ref.arguments.size() == 1 && ref.arguments[0].name == "f32")
      return {Type::Kind::Texture2D};
    if (ref.name == "sampler" && ref.arguments.empty()) return {Type::Kind::Sampler};
    if (ref.arguments.empty() && find_struct(module_, ref.name)) {
      Type t{Type::Kind::Struct};
      t.struct_name = ref.name;
      return t;
    }
    fail(ref.pos, "unsupported or unknown type '" + ref.name + "'");
  }

  void check_function(Function& f) {
    // Has to be set before the body is checked: return statements compare against this function's
    // type, and calls are recorded in its callees.
    function_ = &f;
    scopes_.clear();
    // Parameters get a scope of their own, outside the one that check_block opens for the body.
    scopes_.emplace_back();
    for (auto& p : f.params) declare_local(p.name, p.type, false, p.pos);
    check_entry_point(f);
    check_block(f.body);
    if (f.return_type.kind != Type::Kind::Void && !always_returns(f.body))
      fail(f.pos, "function '" + f.name + "' does not return a value on every path");
  }

  void check_entry_point(const Function& f) {
    if (f.stage == Stage::None) {
      if (f.return_location) fail(f.pos, "only a fragment entry point may give its result a location");
      return;
    }
    for (const auto& p : f.params) {
      if (p.type.kind != Type::Kind::Struct)
        fail(p.pos, "entry point parameters must be structs");
      for (const auto& m : find_struct(module_, p.type.struct_name)->members) {
        // A position member without a location is refused here as well, since a vertex stage reads
        // nothing but located attributes.
        if (f.stage == Stage::Vertex && !m.location) fail(m.pos, "vertex inputs need a location");
        if (f.stage == Stage::Vertex && m.flat) fail(m.pos, "vertex inputs cannot be flat");
        if (m.type.scalar != Scalar::F32) fail(m.pos, "stage inputs must be f32 values");
      }
    }
    if (f.stage == Stage::Vertex) {
      if (f.return_type.kind != Type::Kind::Struct)
        fail(f.pos, "a vertex entry point must return a struct");
      bool has_position = false;
      for (const auto& m : find_struct(module_, f.return_type.struct_name)->members) {
        // Any builtin counts, because run() has already refused every one except position.
        has_position |= m.builtin.has_value();
        if (!m.builtin && !m.location) fail(m.pos, "vertex outputs need a location or the position builtin");
        if (m.type.scalar != Scalar::F32) fail(m.pos, "stage outputs must be f32 values");
      }
      if (!has_position) fail(f.pos, "a vertex entry point must write the position builtin");
    } else {
      // Comparing the optional with 0 also catches a missing location, since an empty optional is
      // unequal to any value.
      if (f.return_location != 0 || f.return_type != Type::vector_of(Scalar::F32, 4))
        fail(f.pos, "a fragment entry point must return @location(0) vec4<f32>");
    }
  }

  // Judges by structure alone, without evaluating conditions. An if counts only when it has an
  // else and both sides return, so if (true) { return x; } is not enough. An else-if chain is
  // handled by the recursion into otherwise.
  static bool always_returns(const Block& block) {
    for (const auto& s : block) {
      if (s->kind == Statement::Kind::Return) return true;
      if (s->kind == Statement::Kind::Block && always_returns(s->body)) return true;
      if (s->kind == Statement::Kind::If && !s->otherwise.empty() && always_returns(s->body) &&
          always_returns(s->otherwise))
        return true;
    }
    return false;
  }

  // Looks at the innermost scope only, so a nested block may reuse and hide a name from an outer
  // one.
  void declare_local(const std::string& name, const Type& type, bool is_mutable, SourcePos pos) {
    if (scopes_.back().count(name)) fail(pos, "'" + name + "' is declared twice in this scope");
    scopes_.back()[name] = Local{type, is_mutable};
  }

  // Searches from the innermost scope outwards, so the nearest declaration wins. The pointer is
  // into a scope's map and must not be kept past the end of that scope.
  const Local* find_local(const std::string& name) const {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (auto found = it->find(name); found != it->end()) return &found->second;
    }
    return nullptr;
  }

  void check_block(Block& block) {
    scopes_.emplace_back();
    for (auto& s : block) check_statement(*s);
    scopes_.pop_back();
  }

  // Adapts an abstract value of the same shape, then insists on an exact match. The literal 1
  // passes as f32, but an i32 variable does not, and neither does a scalar where a vec2<f32> is
  // wanted: nothing is spread out or converted implicitly between concrete types.
  void require_type(Expr& e, const Type& wanted) {
    if (e.type.is_abstract() && (wanted.kind == Type::Kind::Scalar || wanted.kind == Type::Kind::Vector) &&
        e.type.kind == wanted.kind && e.type.width == wanted.width) {
      concretize(e, wanted.scalar);
    }
    if (e.type != wanted) fail(e.pos, "expected " + type_name(wanted) + ", found " + type_name(e.type));
  }

  void check_statement(Statement& s) {
    switch (s.kind) {
      case Statement::Kind::Let:
      case Statement::Kind::Var: {
        std::optional<Type> declared;
        if (s.declared) declared = resolve(*s.declared);
        if (declared && declared->kind != Type::Kind::Scalar && declared->kind != Type::Kind::Vector &&
            declared->kind != Type::Kind::Struct)
          fail(s.pos, "locals must hold values");
        if (s.value) {
          check_expr(*s.value);
          // A declared type reaches into the value: in let x: f32 = 1 the literal becomes f32,
          // whereas in let x = 1 it becomes i32.
          if (declared) require_type(*s.value, *declared);
          else concretize_default(*s.value);
          s.type = s.value->type;
        } else if (declared) {
          s.type = *declared;
        } else {
          fail(s.pos, "a var needs a type or a value");
        }
        // Without a declared type the value decides, so a call to a function that returns nothing
        // is caught here.
        if (s.type.kind == Type::Kind::Void || s.type.kind == Type::Kind::Texture2D ||
            s.type.kind == Type::Kind::Sampler)
          fail(s.pos, "locals must hold values");
        // The name is declared after its value has been checked, so in let x = x + 1 the
        // right-hand x is the one from an outer scope.
        declare_local(s.name, s.type, s.kind == Statement::Kind::Var, s.pos);
        break;
      }
      case Statement::Kind::Assign: {
        check_expr(*s.target);
        // Must follow check_expr on the target, which sets the is_swizzle mark read here.
        check_assignable(*s.target);
        check_expr(*s.value);
        if (s.op == "=") {
          require_type(*s.value, s.target->type);
        } else {
          if (!s.target->type.is_numeric()) fail(s.pos, "compound assignment needs numbers");
          // A scalar on the right needs only the element type, so v *= 2.0 works on a vec3<f32>. A
          // vector on the right must match the target exactly, which rules out x += v for a scalar
          // x.
          if (s.value->type.kind == Type::Kind::Scalar) require_type(*s.value, Type::scalar_of(s.target->type.scalar));
          else require_type(*s.value, s.target->type);
        }
        break;
      }
      case Statement::Kind::If:
        check_expr(*s.value);
        require_type(*s.value, Type::scalar_of(Scalar::Bool));
        check_block(s.body);
        check_block(s.otherwise);
        break;
      // Both directions are checked: a value missing where one is due, and a value given where the
      // function returns nothing.
      case Statement::Kind::Return:
        if (!s.value) {
          if (function_->return_type.kind != Type::Kind::Void) fail(s.pos, "missing return value");
          break;
        }
        check_expr(*s.value);
        if (function_->return_type.kind == Type::Kind::Void) fail(s.pos, "this function returns nothing");
        require_type(*s.value, function_->return_type);
        break;
      case Statement::Kind::Call:
        check_expr(*s.value);
        break;
      case Statement::Kind::Block:
        check_block(s.body);
        break;
    }
  }

  // Follows the member chain down to its root, so out.color.x is judged by out. The root must be a
  // local declared with var; module variables are not found among the locals and fail with the
  // same message.
  void check_assignable(const Expr& e) {
    const Expr* root = &e;
    while (root->kind == Expr::Kind::Member) root = root->operands[0].get();
    if (root->kind != Expr::Kind::Identifier) fail(e.pos, "cannot assign to this expression");
    const Local* local = find_local(root->text);
    if (!local || !local->mutable_) fail(e.pos, "cannot assign to '" + root->text + "'");
    // v.x = 1.0 is accepted and an assignment to v.xy is not. Struct members with longer names
    // pass because is_swizzle stays false for them.
    if (e.kind == Expr::Kind::Member && e.is_swizzle && e.text.size() > 1)
      fail(e.pos, "cannot assign to a swizzle of several components");
  }

  void check_expr(Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: check_literal(e); break;
      case Expr::Kind::Identifier: {
        // Locals are tried first and therefore hide module variables of the same name.
        if (const Local* local = find_local(e.text)) {
          e.type = local->type;
        } else if (const GlobalVar* global = find_global(module_, e.text)) {
          e.type = global->type;
        } else {
          fail(e.pos, "unknown name '" + e.text + "'");
        }
        break;
      }
      case Expr::Kind::Unary: {
        Expr& operand = *e.operands[0];
        check_expr(operand);
        if (e.text == "-") {
          if (!operand.type.is_numeric() || operand.type.scalar == Scalar::U32)
            fail(e.pos, "'-' needs a signed number");
        } else if (operand.type != Type::scalar_of(Scalar::Bool)) {
          fail(e.pos, "'!' needs a bool");
        }
        // Keeps an abstract operand abstract, so -1 can still become f32 when the context asks for
        // it.
        e.type = operand.type;
        break;
      }
      case Expr::Kind::Binary: check_binary(e); break;
      case Expr::Kind::Member: check_member(e); break;
      case Expr::Kind::Call: check_call(e); break;
    }
    // Runs after every kind of expression, so a handle that appears anywhere outside the arguments
    // of textureSample is refused at the point of use.
    if ((e.type.kind == Type::Kind::Texture2D || e.type.kind == Type::Kind::Sampler) && !allow_handle_)
      fail(e.pos, "textures and samplers may only be passed to textureSample");
  }

  // The suffix decides first, then the spelling: 2f is f32 and 2u is u32, while 2.5 and 1e3 are
  // abstract floats and 7 is an abstract integer. The text must not be empty, since its last
  // character is read.
  void check_literal(Expr& e) {
    const std::string& t = e.text;
    if (t == "true" || t == "false") { e.type = Type::scalar_of(Scalar::Bool); return; }
    const char last = t.back();
    const bool is_float = t.find_first_of(".eE") != std::string::npos || last == 'f';
    if (last == 'f') e.type = Type::scalar_of(Scalar::F32);
    else if (last == 'i') e.type = Type::scalar_of(Scalar::I32);
    else if (last == 'u') e.type = Type::scalar_of(Scalar::U32);
    else e.type = Type::scalar_of(is_float ? Scalar::AbstractFloat : Scalar::AbstractInt);
  }

  void check_binary(Expr& e) {
    Expr& l = *e.operands[0];
    Expr& r = *e.operands[1];
    check_expr(l);
    check_expr(r);
    const std::string& op = e.text;
    if (op == "&&" || op == "||") {
      require_type(l, Type::scalar_of(Scalar::Bool));
      require_type(r, Type::scalar_of(Scalar::Bool));
      e.type = Type::scalar_of(Scalar::Bool);
      return;
    }
    if (!l.type.is_numeric() || !r.type.is_numeric()) fail(e.pos, "'" + op + "' needs numbers");
    const Scalar s = common_scalar({&l, &r}, e.pos);
    if (!is_abstract(s)) {
      concretize(l, s);
      concretize(r, s);
    } else {
      // Both sides are still abstract, as in 1 + 2.5, which becomes abstract-float. Only the two
      // operand nodes are relabelled here; a later concretize on the whole expression reaches the
      // nodes below them.
      l.type.scalar = r.type.scalar = s;
    }
    const bool comparison = op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
    if (comparison) {
      if (l.type.kind != Type::Kind::Scalar || r.type.kind != Type::Kind::Scalar)
        fail(e.pos, "unsupported construct: comparison of vectors");
      e.type = Type::scalar_of(Scalar::Bool);
      // The result is bool, so no later concretize would descend into the operands. They take
      // their defaults now: 1 < 2 compares two i32 values.
      if (is_abstract(s)) { concretize_default(l); concretize_default(r); }
      return;
    }
    if (op == "%" && is_float_scalar(s)) fail(e.pos, "unsupported construct: '%' on floats");
    if (l.type.kind == Type::Kind::Vector && r.type.kind == Type::Kind::Vector && l.type.width != r.type.width)
      fail(e.pos, "vectors of different sizes");
    // A vector combined with a scalar gives the vector's shape: vec3<f32> * 2 is a vec3<f32>, with
    // the literal already turned into f32.
    e.type = l.type.kind == Type::Kind::Vector ? l.type : r.type;
    e.type.scalar = s;
  }

  void check_member(Expr& e) {
    Expr& base = *e.operands[0];
    check_expr(base);
    if (base.type.kind == Type::Kind::Struct) {
      // Returns before the swizzle code, leaving is_swizzle false so that a field can be told from
      // a component selection.
      for (const auto& m : find_struct(module_, base.type.struct_name)->members) {
        if (m.name == e.text) { e.type = m.type; return; }
      }
      fail(e.pos, type_name(base.type) + " has no member '" + e.text + "'");
    }
    if (base.type.kind != Type::Kind::Vector) fail(e.pos, "'." + e.text + "' on a " + type_name(base.type));
    static const std::string xyzw = "xyzw", rgba = "rgba";
    // The first letter picks the alphabet for the whole swizzle, so a mixture such as .xg fails in
    // the loop below.
    const std::string& set = xyzw.find(e.text[0]) != std::string::npos ? xyzw : rgba;
    if (e.text.size() > 4) fail(e.pos, "invalid swizzle '" + e.text + "'");
    for (char c : e.text) {
      const size_t index = set.find(c);
      // The position in the alphabet must lie within the vector: .z has index 2 and fails on a
      // vec2. Repeated letters such as .xx are allowed.
      if (index == std::string::npos || static_cast<int>(index) >= base.type.width)
        fail(e.pos, "invalid swizzle '" + e.text + "'");
    }
    e.is_swizzle = true;
    const int n = static_cast<int>(e.text.size());
    e.type = n == 1 ? Type::scalar_of(base.type.scalar) : Type::vector_of(base.type.scalar, n);
  }

  std::vector<Expr*> operand_pointers(Expr& e) {
    std::vector<Expr*> result;
    for (auto& o : e.operands) result.push_back(o.get());
    return result;
  }

  void check_call(Expr& e) {
    if (e.text == "textureSample") {
      // Handles are let through while the arguments are typed; check_builtin then verifies that
      // they stand in the right places.
      allow_handle_ = true;
      for (auto& o : e.operands) check_expr(*o);
      allow_handle_ = false;
    } else {
      for (auto& o : e.operands) check_expr(*o);
    }
    // The order sets the precedence: type names, then user functions, then built-ins. A module
    // function called min is therefore used instead of the built-in one.
    if (e.callee_type || is_type_name(e.text)) { check_constructor(e); return; }
    if (const Function* callee = find_function(module_, e.text)) { check_user_call(e, *callee); return; }
    auto arity = kBuiltinArity.find(e.text);
    if (arity == kBuiltinArity.end()) fail(e.pos, "unknown or unsupported function '" + e.text + "'");
    // check_builtin indexes its arguments without testing their number, so this check has to come
    // first.
    if (static_cast<int>(e.operands.size()) != arity->second)
      fail(e.pos, "'" + e.text + "' takes " + std::to_string(arity->second) + " arguments");
    check_builtin(e);
  }

  // Names the types that can be called as constructors. A shorthand added to resolve must be
  // listed here too, or calls to it are looked up as functions. Textures and samplers are left out
  // because they cannot be constructed.
  bool is_type_name(const std::string& name) const {
    static const std::set<std::string, std::less<>> names = {
        "f32", "i32", "u32", "bool", "vec2", "vec3", "vec4", "vec2f", "vec3f", "vec4f",
        "vec2i", "vec3i", "vec4i", "vec2u", "vec3u", "vec4u"};
    return names.count(name) || find_struct(module_, name);
  }

  void check_constructor(Expr& e) {
    if (find_struct(module_, e.text) && !e.callee_type) {
      const StructDecl& decl = *find_struct(module_, e.text);
      // A struct constructor takes one value per member, in declaration order.
      if (e.operands.size() != decl.members.size())
        fail(e.pos, "'" + e.text + "' needs " + std::to_string(decl.members.size()) + " values");
      for (size_t i = 0; i < decl.members.size(); ++i) require_type(*e.operands[i], decl.members[i].type);
      e.type = Type{Type::Kind::Struct};
      e.type.struct_name = e.text;
      return;
    }
    if (e.text == "vec2" || e.text == "vec3" || e.text == "vec4") {
      if (!e.callee_type && e.operands.empty()) fail(e.pos, "'" + e.text + "()' needs its element type");
      const int width = e.text[3] - '0';
      Type target;
      if (e.callee_type) {
        target = resolve(*e.callee_type);
      } else {
        for (auto* o : operand_pointers(e))
          if (!o->type.is_numeric() && o->type != Type::scalar_of(Scalar::Bool))
            fail(o->pos, "vector values must be scalars or vectors");
        // With no element type written, the arguments supply it: vec2(1, x) with an f32 x is
        // vec2<f32>, while vec2(1, 2.5) stays abstract until its context settles it.
        target = Type::vector_of(common_scalar(operand_pointers(e), e.pos), width);
      }
      check_vector_arguments(e, target);
      e.type = target;
      return;
    }
    Type target;
    {
      TypeRef ref;
      ref.pos = e.pos;
      ref.name = e.text;
      target = resolve(ref);
    }
    if (target.kind == Type::Kind::Vector) { check_vector_arguments(e, target); e.type = target; return; }
    if (e.operands.size() != 1 || e.operands[0]->type.kind != Type::Kind::Scalar)
      fail(e.pos, "'" + e.text + "' converts one scalar");
    // A conversion does not push its own type into the argument: in u32(3) the literal becomes i32
    // and is then converted to u32.
    concretize_default(*e.operands[0]);
    e.type = target;
  }

  void check_vector_arguments(Expr& e, const Type& target) {
    // No arguments means the zero value; the bare form, which has no element type, was refused
    // before this call.
    if (e.operands.empty()) return;
    // A single concrete vector of the same width may have another element type, as when vec3<f32>
    // is built from a vec3<i32>. Abstract vectors go on to the loop and are adapted there instead.
    if (e.operands.size() == 1 && e.operands[0]->type.kind == Type::Kind::Vector &&
        e.operands[0]->type.width == target.width && !e.operands[0]->type.is_abstract()) {
      return;  // conversion between element types
    }
    int components = 0;
    for (auto& o : e.operands) {
      if (o->type.kind != Type::Kind::Scalar && o->type.kind != Type::Kind::Vector)
        fail(o->pos, "vector values must be scalars or vectors");
      // For an abstract target the elements are left as they are, and concretize descends into
      // them later.
      if (!is_abstract(target.scalar)) require_element(*o, target.scalar);
      components += o->type.width;
    }
    // Counts components, not arguments: vec4<f32>(v.xy, 0, 1) supplies 2 + 1 + 1 = 4. A lone
    // scalar is also accepted and fills the whole vector.
    if (!(components == target.width || (components == 1 && e.operands.size() == 1)))
      fail(e.pos, type_name(target) + " needs " + std::to_string(target.width) + " components");
  }

  // Compares the element type only, so scalars and vectors can be mixed; the caller adds up their
  // widths.
  void require_element(Expr& o, Scalar s) {
    if (o.type.is_abstract()) concretize(o, s);
    if (o.type.scalar != s) fail(o.pos, "expected " + type_name(Type::scalar_of(s)) + " values");
  }

  void check_user_call(Expr& e, const Function& callee) {
    if (callee.stage != Stage::None) fail(e.pos, "entry points cannot be called");
    if (&callee == function_) fail(e.pos, "recursion is not supported");
    if (e.operands.size() != callee.params.size())
      fail(e.pos, "'" + e.text + "' takes " + std::to_string(callee.params.size()) + " arguments");
    for (size_t i = 0; i < callee.params.size(); ++i) require_type(*e.operands[i], callee.params[i].type);
    e.type = callee.return_type;
    auto& callees = function_->callees;
    // Lists each callee once, in the order of first call, however often it is called.
    if (std::find(callees.begin(), callees.end(), callee.name) == callees.end()) callees.push_back(callee.name);
  }

  void check_builtin(Expr& e) {
    const std::string& name = e.text;
    auto args = operand_pointers(e);
    if (name == "textureSample") {
      if (args[0]->kind != Expr::Kind::Identifier || args[0]->type.kind != Type::Kind::Texture2D)
        fail(args[0]->pos, "textureSample needs a module texture");
      if (args[1]->kind != Expr::Kind::Identifier || args[1]->type.kind != Type::Kind::Sampler)
        fail(args[1]->pos, "textureSample needs a module sampler");
      // The coordinates may still be abstract, so vec2(0.5, 1) is turned into vec2<f32> here.
      require_type(*args[2], Type::vector_of(Scalar::F32, 2));
      e.type = Type::vector_of(Scalar::F32, 4);
      return;
    }
    for (Expr* a : args)
      if (!a->type.is_numeric() && !(name == "select" && a == args[2]))
        fail(a->pos, "'" + name + "' needs numbers");
    if (name == "select") {
      require_type(*args[2], Type::scalar_of(Scalar::Bool));
      // The condition is dropped before the common scalar is sought, since its bool would clash
      // with the numeric values.
      args.pop_back();
    }
    // mix(vecN, vecN, scalar) is the one mixed form.
    Expr* trailing_scalar = nullptr;
    if (name == "mix" && args[0]->type.kind == Type::Kind::Vector && args[2]->type.kind == Type::Kind::Scalar) {
      trailing_scalar = args[2];
    }
    // These are the arguments that must agree in shape. The scalar weight of mix is left out here
    // but stays in args, so it still takes part in choosing the element type.
    std::vector<Expr*> same = args;
    if (trailing_scalar) same.pop_back();
    for (Expr* a : same)
      if (a->type.kind != same[0]->type.kind || a->type.width != same[0]->type.width)
        fail(a->pos, "'" + name + "' needs arguments of one type");
    // Shapes agree by now, and this settles the element type: in max(x, 1) with an f32 x the
    // literal follows x.
    Scalar s = common_scalar(args, e.pos);
    // The names listed here also work on integers; a new built-in that should accept them has to
    // be added.
    const bool float_only = name != "select" && name != "abs" && name != "min" && name != "max" && name != "clamp";
    if (float_only) {
      // An abstract integer is accepted because it can still become f32, so sqrt(4) is valid while
      // an i32 variable is refused.
      if (!is_float_scalar(s) && s != Scalar::AbstractInt) fail(e.pos, "'" + name + "' needs floats");
      s = Scalar::F32;
    } else {
      s = default_scalar(s);
    }
    // Makes every argument concrete, so the result of a built-in is never abstract and needs no
    // further descent.
    for (Expr* a : args) concretize(*a, s);
    // These reduce their arguments to one scalar. length and distance also take plain scalars,
    // whereas dot insists on vectors.
    if (name == "length" || name == "distance" || name == "dot") {
      if (name == "dot" && same[0]->type.kind != Type::Kind::Vector) fail(e.pos, "'dot' needs vectors");
      e.type = Type::scalar_of(s);
    } else {
      e.type = same[0]->type;
      e.type.scalar = s;
    }
  }

  Module& module_;
  Function* function_ = nullptr;
  // Innermost scope last; the first entry holds the parameters of the current function.
  std::vector<std::map<std::string, Local>> scopes_;
  bool allow_handle_ = false;
};

}  // namespace

Result<void> check(Module& module) {
  try {
    Checker(module).run();
    return {};
  } catch (const CheckFailure& failure) {
    return make_error(failure.message);
  }
}

}  // namespace qiro::gpu::wgsl
