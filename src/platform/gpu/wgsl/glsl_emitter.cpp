/*
 * Translates one entry point of a checked module into a complete GLSL ES 3.00 shader. The
 * texture/sampler pairs are collected first, because both the uniform declarations and the
 * rewritten textureSample calls take their names from that one list. The entry point and the
 * functions it reaches are then printed as ordinary GLSL functions, and a generated main() packs
 * the stage inputs into structs, calls the entry point and unpacks its result. Text accumulates in
 * the stream of an Emitter, which emit_stage also writes to directly, so the order of the writes
 * is the order of the shader.
 */
#include "platform/gpu/wgsl/glsl_emitter.h"

#include <functional>
#include <set>
#include <sstream>

#include "platform/gpu/wgsl/checker.h"

namespace qiro::gpu::wgsl {
namespace {

// Every name of the module gets a prefix, so none collides with a GLSL word
// such as `in`, `out` or `sample`.
std::string mangle(const std::string& name) { return "q_" + name; }

// Vectors combine a scalar prefix with the width, so three U32 components give "uvec3" and two
// floats give "vec2". Abstract scalars map to int or float. A kind that is not scalar, vector or
// struct comes out as "void", which serves functions that return nothing.
std::string glsl_type(const Type& type) {
  auto scalar = [](Scalar s) -> std::string {
    switch (s) {
      case Scalar::Bool: return "bool";
      case Scalar::AbstractInt:
      case Scalar::I32: return "int";
      case Scalar::U32: return "uint";
      default: return "float";
    }
  };
  auto prefix = [](Scalar s) -> std::string {
    switch (s) {
      case Scalar::Bool: return "b";
      case Scalar::AbstractInt:
      case Scalar::I32: return "i";
      case Scalar::U32: return "u";
      default: return "";
    }
  };
  switch (type.kind) {
    case Type::Kind::Scalar: return scalar(type.scalar);
    case Type::Kind::Vector: return prefix(type.scalar) + "vec" + std::to_string(type.width);
    case Type::Kind::Struct: return mangle(type.struct_name);
    default: return "void";
  }
}

// Builds the value of a variable declared without an initialiser. Structs recurse member by member
// in declaration order, as the GLSL constructor takes them positionally: a struct of a vec2f and a
// u32 gives "q_Name(vec2(0.0), 0u)". A vector needs a single zero, since a GLSL vector constructor
// spreads one scalar over its components. The struct name must resolve in the module.
std::string zero_value(const Module& module, const Type& type) {
  if (type.kind == Type::Kind::Struct) {
    std::string text = mangle(type.struct_name) + "(";
    const StructDecl* decl = find_struct(module, type.struct_name);
    for (size_t i = 0; i < decl->members.size(); ++i) {
      text += (i ? ", " : "") + zero_value(module, decl->members[i].type);
    }
    return text + ")";
  }
  const std::string zero = type.scalar == Scalar::Bool ? "false"
                           : (type.scalar == Scalar::F32 || type.scalar == Scalar::AbstractFloat) ? "0.0"
                           : type.scalar == Scalar::U32 ? "0u" : "0";
  return type.kind == Type::Kind::Vector ? glsl_type(type) + "(" + zero + ")" : zero;
}

// Rewrites the literal for its resolved type, not its spelling. The WGSL suffix is dropped first
// and a GLSL one added where needed: "1" typed F32 becomes "1.0", "2f" becomes "2.0", "1e5" stays
// as it is, and "3" typed U32 becomes "3u".
std::string literal(const Expr& e) {
  std::string text = e.text;
  if (text == "true" || text == "false") return text;
  if (text.back() == 'f' || text.back() == 'i' || text.back() == 'u') text.pop_back();
  switch (e.type.scalar) {
    case Scalar::F32:
    case Scalar::AbstractFloat:
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return text;
    case Scalar::U32: return text + "u";
    default: return text;
  }
}

class Emitter {
 public:
  Emitter(const Module& module, std::vector<SamplerPair> pairs) : module_(module), pairs_(std::move(pairs)) {}

  std::string expr(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: return literal(e);
      case Expr::Kind::Identifier: return mangle(e.text);
      // The parentheses keep a nested minus apart: -(-x) prints as "(-(-q_x))", where bare text
      // would read as the GLSL decrement operator.
      case Expr::Kind::Unary: return "(" + e.text + expr(*e.operands[0]) + ")";
      case Expr::Kind::Binary:
        // The tree keeps no source parentheses, so each binary node prints its own pair. A product
        // whose left operand is a sum becomes "((q_a + q_b) * q_c)" and needs no knowledge of GLSL
        // precedence.
        return "(" + expr(*e.operands[0]) + " " + e.text + " " + expr(*e.operands[1]) + ")";
      case Expr::Kind::Member:
        // Swizzle letters mean the same in GLSL and must stay bare, while struct members carry the
        // prefix they were declared with.
        return expr(*e.operands[0]) + "." + (e.is_swizzle ? e.text : mangle(e.text));
      case Expr::Kind::Call: return call(e);
    }
    return {};
  }

  void block(const Block& statements, int depth) {
    for (const auto& s : statements) statement(*s, depth);
  }

  // Shared with emit_stage, which writes declarations and main() around the function bodies that
  // block() appends here.
  std::ostringstream out;

 private:
  std::string arguments(const Expr& e, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < e.operands.size(); ++i) text += (i > from ? ", " : "") + expr(*e.operands[i]);
    return text;
  }

  // Picks the GLSL spelling of a call, special cases first. The order matters where names could
  // overlap: struct constructors and module functions are tried before the built-in names, and
  // what is left falls through unchanged.
  std::string call(const Expr& e) {
    if (e.text == "textureSample") {
      for (const SamplerPair& pair : pairs_) {
        const GlobalVar* t = find_global(module_, e.operands[0]->text);
        const GlobalVar* s = find_global(module_, e.operands[1]->text);
        // Pairs are matched by group and binding, the same key that collect_pairs_in removes
        // duplicates by, so two uses of one pair reach the same uniform. The first two operands
        // must name module variables, as the lookups are dereferenced directly.
        if (pair.texture_group == t->group && pair.texture_binding == t->binding &&
            pair.sampler_group == s->group && pair.sampler_binding == s->binding) {
          return "texture(" + pair.uniform_name + ", " + expr(*e.operands[2]) + ")";
        }
      }
    }
    if (e.text == "select") {
      // WGSL puts the value for false first and the condition last, so select(a, b, c) turns into
      // "(c ? b : a)".
      return "(" + expr(*e.operands[2]) + " ? " + expr(*e.operands[1]) + " : " + expr(*e.operands[0]) + ")";
    }
    if (e.text == "inverseSqrt") return "inversesqrt(" + arguments(e) + ")";
    // A function returning a struct also has a struct type here, so the called name itself must be
    // a struct for this to be a constructor.
    if (e.type.kind == Type::Kind::Struct && find_struct(module_, e.text)) {
      return mangle(e.text) + "(" + arguments(e) + ")";
    }
    if (find_function(module_, e.text)) return mangle(e.text) + "(" + arguments(e) + ")";
    static const std::set<std::string, std::less<>> constructors = {
        "f32", "i32", "u32", "bool", "vec2", "vec3", "vec4", "vec2f", "vec3f", "vec4f",
        "vec2i", "vec3i", "vec4i", "vec2u", "vec3u", "vec4u"};
    // The resolved type supplies the name, because the written one may not exist in GLSL or may
    // leave the component type open: vec4u becomes "uvec4", and a plain vec2 typed I32 becomes
    // "ivec2".
    if (constructors.count(e.text)) return glsl_type(e.type) + "(" + arguments(e) + ")";
    return e.text + "(" + arguments(e) + ")";
  }

  void statement(const Statement& s, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    switch (s.kind) {
      case Statement::Kind::Let:
      case Statement::Kind::Var:
        // WGSL zero-initialises a var without a value, whereas a GLSL local would start undefined,
        // so the zero is written out.
        out << indent << glsl_type(s.type) << " " << mangle(s.name) << " = "
            << (s.value ? expr(*s.value) : zero_value(module_, s.type)) << ";\n";
        break;
      case Statement::Kind::Assign:
        out << indent << expr(*s.target) << " " << s.op << " " << expr(*s.value) << ";\n";
        break;
      case Statement::Kind::If:
        out << indent << "if (" << expr(*s.value) << ") {\n";
        block(s.body, depth + 1);
        // An else-if arrives as a lone If statement inside otherwise, so it prints as an if nested
        // in the else braces.
        if (!s.otherwise.empty()) {
          out << indent << "} else {\n";
          block(s.otherwise, depth + 1);
        }
        out << indent << "}\n";
        break;
      case Statement::Kind::Return:
        out << indent << "return" << (s.value ? " " + expr(*s.value) : "") << ";\n";
        break;
      case Statement::Kind::Call:
        out << indent << expr(*s.value) << ";\n";
        break;
      case Statement::Kind::Block:
        out << indent << "{\n";
        block(s.body, depth + 1);
        out << indent << "}\n";
        break;
    }
  }

  // Held by reference, so the module must outlive the emitter.
  const Module& module_;
  std::vector<SamplerPair> pairs_;
};

// Used for both the prototype and the definition, which keeps the two identical as GLSL requires.
std::string signature(const Function& f) {
  std::string text = glsl_type(f.return_type) + " " + mangle(f.name) + "(";
  for (size_t i = 0; i < f.params.size(); ++i) {
    text += (i ? ", " : "") + glsl_type(f.params[i].type) + " " + mangle(f.params[i].name);
  }
  return text + ")";
}

// Visits operands before the call itself, so a sample nested in another's coordinates is numbered
// first. A new pair is named after the current list size, giving q_sampler0, q_sampler1 and so on
// without gaps; a pair with the same four numbers is not added again.
void collect_pairs_in(const Module& module, const Expr& e, std::vector<SamplerPair>& pairs) {
  for (const auto& o : e.operands) collect_pairs_in(module, *o, pairs);
  if (e.kind != Expr::Kind::Call || e.text != "textureSample") return;
  const GlobalVar* t = find_global(module, e.operands[0]->text);
  const GlobalVar* s = find_global(module, e.operands[1]->text);
  for (const auto& p : pairs) {
    if (p.texture_group == t->group && p.texture_binding == t->binding && p.sampler_group == s->group &&
        p.sampler_binding == s->binding)
      return;
  }
  pairs.push_back({"q_sampler" + std::to_string(pairs.size()), t->group, t->binding, s->group, s->binding});
}

// Which of value and target is set depends on the statement kind, hence the null checks. Nested
// bodies and else branches are walked too.
void collect_pairs_in(const Module& module, const Block& block, std::vector<SamplerPair>& pairs) {
  for (const auto& s : block) {
    if (s->value) collect_pairs_in(module, *s->value, pairs);
    if (s->target) collect_pairs_in(module, *s->target, pairs);
    collect_pairs_in(module, s->body, pairs);
    collect_pairs_in(module, s->otherwise, pairs);
  }
}

}  // namespace

// Walks functions in module order, whether or not a stage reaches them, so repeated runs give the
// same names. A vertex shader thus declares a sampler that just the fragment code uses.
std::vector<SamplerPair> collect_sampler_pairs(const Module& module) {
  std::vector<SamplerPair> pairs;
  for (const auto& f : module.functions) collect_pairs_in(module, f.body, pairs);
  return pairs;
}

Result<StageProgram> emit_stage(const Module& module, Stage stage, const std::string& entry_point) {
  const Function* entry = find_function(module, entry_point);
  const char* stage_name = stage == Stage::Vertex ? "vertex" : "fragment";
  if (!entry || entry->stage != stage)
    return make_error(std::string("no ") + stage_name + " entry point named '" + entry_point + "'");

  StageProgram program;
  program.sampler_pairs = collect_sampler_pairs(module);
  Emitter emitter(module, program.sampler_pairs);
  auto& out = emitter.out;
  // GLSL ES demands the version directive on the very first line, and its fragment stage has no
  // default precision for float.
  out << "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
  for (const auto& s : module.structs) {
    out << "struct " << mangle(s.name) << " {\n";
    for (const auto& m : s.members) out << "  " << glsl_type(m.type) << " " << mangle(m.name) << ";\n";
    out << "};\n";
  }
  for (const auto& pair : program.sampler_pairs) out << "uniform sampler2D " << pair.uniform_name << ";\n";

  std::vector<const Function*> reachable;
  // Depth-first walk over the callees. A function is recorded before its callees are visited, so
  // the search through the list both removes duplicates and ends any cycle. If the entry calls a
  // then b, and both call c, the list is entry, a, c, b.
  std::function<void(const Function*)> visit = [&](const Function* f) {
    for (const auto* r : reachable)
      if (r == f) return;
    reachable.push_back(f);
    for (const auto& name : f->callees) visit(find_function(module, name));
  };
  visit(entry);
  // The walk puts callers ahead of callees, and GLSL needs a function declared before its use, so
  // the prototypes come before the bodies.
  for (const Function* f : reachable) out << signature(*f) << ";\n";
  for (const Function* f : reachable) {
    out << signature(*f) << " {\n";
    emitter.block(f->body, 1);
    out << "}\n";
  }

  // Builds the entry point's argument list, one struct constructor per parameter; member_source
  // supplies the text for a member. With locations 0 and 1 in a struct In, the vertex stage gets
  // "q_In(q_attribute0, q_attribute1)". The parameters must be of struct type.
  auto build_params = [&](auto&& member_source) {
    std::string text;
    for (size_t i = 0; i < entry->params.size(); ++i) {
      const StructDecl* decl = find_struct(module, entry->params[i].type.struct_name);
      text += (i ? ", " : "") + mangle(decl->name) + "(";
      for (size_t k = 0; k < decl->members.size(); ++k) text += (k ? ", " : "") + member_source(decl->members[k]);
      text += ")";
    }
    return text;
  };

  if (stage == Stage::Vertex) {
    // One set spans the parameters, so two structs that both claim location 0 are refused as well
    // as a repeat within one struct.
    std::set<int> locations;
    for (const auto& p : entry->params) {
      for (const auto& m : find_struct(module, p.type.struct_name)->members) {
        if (!locations.insert(*m.location).second)
          return make_error("vertex input location " + std::to_string(*m.location) + " is used twice");
        out << "layout(location = " << *m.location << ") in " << glsl_type(m.type) << " q_attribute"
            << *m.location << ";\n";
        program.vertex_inputs.push_back({*m.location, m.type});
      }
    }
    const StructDecl* result = find_struct(module, entry->return_type.struct_name);
    for (const auto& m : result->members) {
      // GLSL ES 3.00 links varyings by name, so both stages derive the name from the location;
      // member names may differ between them.
      if (m.location) out << (m.flat ? "flat out " : "out ") << glsl_type(m.type) << " q_varying" << *m.location << ";\n";
    }
    out << "void main() {\n  " << mangle(result->name) << " result = " << mangle(entry->name) << "("
        << build_params([](const StructMember& m) { return "q_attribute" + std::to_string(*m.location); })
        << ");\n";
    for (const auto& m : result->members) {
      // A builtin in the vertex result is written as the clip position. The depth formula runs
      // before the division by w: z = 0.5 with w = 2 becomes -1, which divides to -0.5, the same
      // as 0.25 * 2 - 1.
      if (m.builtin) {
        // Render targets keep their top row first, as WebGPU has it: flip y,
        // and map WebGPU's 0..1 depth onto GL's -1..1.
        out << "  gl_Position = result." << mangle(m.name) << ";\n"
            << "  gl_Position.y = -gl_Position.y;\n"
            << "  gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n";
      } else {
        out << "  q_varying" << *m.location << " = result." << mangle(m.name) << ";\n";
      }
    }
    out << "}\n";
  } else {
    for (const auto& p : entry->params) {
      for (const auto& m : find_struct(module, p.type.struct_name)->members) {
        // Builtin inputs get no declaration, as main() reads them from gl_FragCoord, which GLSL
        // predeclares.
        if (m.location) out << (m.flat ? "flat in " : "in ") << glsl_type(m.type) << " q_varying" << *m.location << ";\n";
      }
    }
    // The fragment entry point's return value is assigned whole to this one output, so it has to
    // be a vec4.
    out << "layout(location = 0) out vec4 q_fragment0;\n";
    out << "void main() {\n  q_fragment0 = " << mangle(entry->name) << "("
        << build_params([](const StructMember& m) {
             return m.builtin ? std::string("gl_FragCoord") : "q_varying" + std::to_string(*m.location);
           })
        << ");\n}\n";
  }
  program.glsl = out.str();
  return program;
}

}  // namespace qiro::gpu::wgsl
