#!/usr/bin/env python3
"""Turns the catalogue of product structure classes into C++.

Usage: generate_catalogue.py <catalogue> <header out> <source out>

The header declares every class; the source defines their generated member functions, their
serializable descriptors and the list of all descriptors. The data format is described at
the top of the catalogue file.
"""

import copy
import re
import sys

SCALARS = {
    # kind: (C++ type, type code, field flags, 32-bit size)
    "u8": ("uint8_t", "qor::type_codes::uint8", "field_flags::none", 1),
    "u16": ("uint16_t", "qor::type_codes::uint16", "field_flags::none", 2),
    "u32": ("uint32_t", "qor::type_codes::uint32", "field_flags::none", 4),
    "flags": ("uint32_t", "qor::type_codes::uint32", "field_flags::none", 4),
    "i32": ("int32_t", "qor::type_codes::uint32", "qor::field_flags::signed_integer", 4),
    "u64": ("uint64_t", "qor::type_codes::uint64", "field_flags::none", 8),
    "i64": ("int64_t", "qor::type_codes::uint64", "qor::field_flags::signed_integer", 8),
}
FRAMEWORK = {
    # kind: (C++ type, type code, 32-bit size)
    "framework_string8": ("qor::string8_t", "qor::type_codes::string8", 32),
    "framework_string16": ("qor::string16_t", "qor::type_codes::string16", 32),
    "framework_schedule": ("qor::scheduler::Schedule", "type_codes::framework_schedule", 144),
}
STRING_SIZE32 = 12
VECTOR_SIZE32 = 12
POINTER_SIZE32 = 4
FRAMEWORK_VECTOR_SIZE32 = 16
OPTIONAL_U32_SIZE32 = 8  # the value, then an 8-bit present flag
POLICY_BITS_SIZE32 = 16
CLASS_HEAD_SIZE32 = 8  # class table and header word
MAX_NUMBERED_FIELDS = 128
CUSTOM_PARTS = {"constructor", "destructor", "assign", "reset", "notify", "record"}
MEMBER_FLAGS = {"unnumbered", "sensitive", "opaque"}


class CatalogueError(Exception):
    pass


class Member:
    def __init__(self, kind, name, line):
        self.kind = kind
        self.name = name
        self.line = line
        self.offset32 = None
        self.default = None
        self.init = None
        self.align32 = None
        self.unnumbered = False
        self.sensitive = False
        self.opaque = False  # a record counted as one numbered field, not walked into
        self.descriptor_name = None

    @property
    def field_name(self):
        if self.descriptor_name is not None:
            return self.descriptor_name
        return self.name[2:] if self.name.startswith("m_") else self.name


class Struct:
    def __init__(self, name, ser_id, size32, based, alias, line, plain=False, stand_in=False):
        self.plain = plain  # no class head, no id, no descriptor: a record held inside others
        self.stand_in = stand_in  # the product's own id is not known
        self.wrapping = False  # field numbers from 128 on share the bits of the first ones
        self.like = None  # the class whose members this one repeats under its own id
        self.name = name
        self.ser_id = ser_id
        self.size32 = size32
        self.based = based
        self.alias = alias
        self.line = line
        self.members = []
        self.custom = set()
        self.declarations = []
        self.base = None  # the Struct of the C++ base, or None for cSerStruct
        self.extra_based = []  # ids between this class and its C++ base that have no class
        self.align32 = 4


def parse_int(text, line):
    try:
        return int(text, 0)
    except ValueError:
        raise CatalogueError(f"line {line}: not a number: {text}")


def parse(path):
    structs = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].rstrip()
            if not text.strip():
                continue
            if not text[0].isspace():
                words = text.split()
                if words[0] == "plain" and len(words) == 3 and words[2].startswith("size32="):
                    current = Struct(words[1], None, parse_int(words[2][len("size32="):], number), [], None, number,
                                     plain=True)
                    structs.append(current)
                    continue
                if words[0] != "struct" or len(words) < 4:
                    raise CatalogueError(f"line {number}: expected 'struct <class> <id> size32=<n> ...' "
                                         "or 'plain <class> size32=<n>'")
                stand_in = "stand-in" in words[3:]
                wrapping = "wrapping" in words[3:]
                options = dict(w.split("=", 1) for w in words[3:] if "=" in w)
                unknown = set(options) - {"size32", "based", "alias", "like"}
                if unknown or len(options) != len(words) - 3 - stand_in - wrapping:
                    raise CatalogueError(f"line {number}: unknown struct options {sorted(unknown)}")
                if "size32" not in options:
                    raise CatalogueError(f"line {number}: size32 missing")
                based = [parse_int(b, number) for b in options["based"].split(",")] if "based" in options else []
                current = Struct(words[1], parse_int(words[2], number), parse_int(options["size32"], number), based,
                                 options.get("alias"), number, stand_in=stand_in)
                current.wrapping = wrapping
                current.like = options.get("like")
                structs.append(current)
                continue
            if current is None:
                raise CatalogueError(f"line {number}: member outside a struct")
            body = text.strip()
            if current.plain and (body.startswith("custom ") or body.startswith("declare ")):
                raise CatalogueError(f"line {number}: plain records have no custom parts or declarations")
            if body.startswith("custom "):
                parts = set(body.split()[1:])
                if not parts <= CUSTOM_PARTS:
                    raise CatalogueError(f"line {number}: unknown custom parts {sorted(parts - CUSTOM_PARTS)}")
                current.custom |= parts
                continue
            if body.startswith("declare "):
                current.declarations.append(body[len("declare "):].strip())
                continue
            current.members.append(parse_member(body, number))
    return structs


def parse_member(body, line):
    default = None
    if " = " in body:
        body, rest = body.split(" = ", 1)
        rest_words = rest.split()
        default, extra = rest_words[0], rest_words[1:]
        body = " ".join([body] + extra)
    words = body.split()
    if len(words) < 2:
        raise CatalogueError(f"line {line}: expected '<kind> <member> ...'")
    member = Member(words[0], words[1], line)
    member.default = default
    for word in words[2:]:
        if word.startswith("@"):
            member.offset32 = parse_int(word[1:], line)
        elif word.startswith("init="):
            member.init = word[len("init="):]
        elif word.startswith("align="):
            member.align32 = parse_int(word[len("align="):], line)
        elif word.startswith("name="):
            member.descriptor_name = word[len("name="):]
        elif word in MEMBER_FLAGS:
            setattr(member, word, True)
        else:
            raise CatalogueError(f"line {line}: unknown member attribute {word}")
    return member


def split_kind(kind):
    """'vector<ptr<X>>' -> ('vector', 'ptr<X>'); 'u32[7]' -> ('array', ('u32', 7)); 'u32' -> ('u32', None)."""
    m = re.fullmatch(r"(\w+)<(.+)>", kind)
    if m:
        return m.group(1), m.group(2)
    m = re.fullmatch(r"(\w+)\[(\d+)\]", kind)
    if m:
        return "array", (m.group(1), int(m.group(2)))
    return kind, None


class Catalogue:
    def __init__(self, structs):
        self.structs = structs
        self.by_name = {}
        self.by_id = {}
        for s in structs:
            self.by_name.setdefault(s.name, s)
        for s in structs:
            self.take_shape(s)
        self.by_name = {}
        for s in structs:
            if s.name in self.by_name:
                raise CatalogueError(f"line {s.line}: class {s.name} defined twice")
            self.by_name[s.name] = s
            if s.plain:
                continue
            if s.ser_id in self.by_id:
                raise CatalogueError(f"line {s.line}: structure id 0x{s.ser_id:X} used twice")
            self.by_id[s.ser_id] = s
        for s in structs:
            self.resolve_base(s)
        self.order = self.sort()
        for s in self.order:
            self.check_members(s)
            self.check_layout(s)
        for s in self.order:
            count = self.numbered_fields(s)
            if count > MAX_NUMBERED_FIELDS and not s.wrapping:
                raise CatalogueError(f"line {s.line}: {s.name} has {count} numbered fields; "
                                     f"policy bits number at most {MAX_NUMBERED_FIELDS}")

    def take_shape(self, s):
        """A struct with like=<class> has the members of that class under its own id."""
        like = s.like
        if like is None:
            return
        shape = self.by_name.get(like)
        if shape is None or shape.plain or shape.like is not None:
            raise CatalogueError(f"line {s.line}: like={like} names no struct that has members of its own")
        if s.members or s.custom or s.declarations:
            raise CatalogueError(f"line {s.line}: a struct with like= has no members, parts or declarations of its own")
        s.members = [copy.copy(m) for m in shape.members]

    def resolve_base(self, s):
        for i, ser_id in enumerate(s.based):
            base = self.by_id.get(ser_id)
            if base is None:
                continue
            s.base = base
            s.extra_based = s.based[:i]
            rest = s.based[i + 1:]
            if rest != self.based_chain(base)[1:]:
                raise CatalogueError(f"line {s.line}: {s.name} is based on {base.name}, whose own bases are "
                                     f"{[hex(b) for b in self.based_chain(base)[1:]]}, not {[hex(b) for b in rest]}")
            return
        s.extra_based = list(s.based)

    def based_chain(self, s):
        return [s.ser_id] + s.based

    def class_of(self, name, line):
        s = self.by_name.get(name)
        if s is None:
            raise CatalogueError(f"line {line}: unknown class {name}")
        return s

    def dependencies(self, s):
        deps = []
        if s.base:
            deps.append(s.base)
        for m in s.members:
            kind, arg = split_kind(m.kind)
            if kind == "record":
                deps.append(self.class_of(arg, m.line))
            elif kind in ("vector", "framework_vector") and arg in self.by_name and arg != s.name:
                deps.append(self.by_name[arg])
        return deps

    def sort(self):
        order, state = [], {}

        def visit(s, path):
            if state.get(s.name) == "done":
                return
            if state.get(s.name) == "visiting":
                raise CatalogueError(f"line {s.line}: classes contain each other: {' -> '.join(path + [s.name])}")
            state[s.name] = "visiting"
            for d in self.dependencies(s):
                visit(d, path + [s.name])
            state[s.name] = "done"
            order.append(s)

        for s in self.structs:
            visit(s, [])
        return order

    def check_members(self, s):
        for m in s.members:
            self.cpp_type(m.kind, m.line)
            if m.sensitive and m.kind not in SENSITIVE_KINDS:
                raise CatalogueError(f"line {m.line}: only strings and byte vectors can be sensitive")
            kind, arg = split_kind(m.kind)
            if s.plain and not (is_plain(m.kind) or kind in PLAIN_RECORD_KINDS or is_plain_record(self, m.kind)):
                raise CatalogueError(f"line {m.line}: plain records hold values that copy themselves: scalars, arrays, "
                                     "optional values, framework strings and vectors, plain records")
            if s.plain and m.sensitive:
                raise CatalogueError(f"line {m.line}: plain records hold no secrets")
            if kind == "record" and self.by_name[arg].plain and m.init is not None:
                raise CatalogueError(f"line {m.line}: plain records take no init")
            if m.opaque and not (kind == "record" and not self.by_name[arg].plain):
                raise CatalogueError(f"line {m.line}: opaque is for records of a class with an id")
            if m.init is not None and split_kind(m.kind)[0] != "record":
                raise CatalogueError(f"line {m.line}: init is for records")
        if "destructor" in s.custom and any(m.sensitive for m in s.members):
            raise CatalogueError(f"line {s.line}: a hand-written destructor must not meet sensitive members")

    def cpp_type(self, kind, line):
        base, arg = split_kind(kind)
        if base in SCALARS and arg is None:
            return SCALARS[base][0]
        if base == "array":
            element, count = arg
            if element not in ("u8", "u32"):
                raise CatalogueError(f"line {line}: arrays hold u8 or u32")
            return SCALARS[element][0]
        if base == "string":
            return "cStringObj"
        if base == "policybits":
            return "tq::PolicyBits"
        if base in FRAMEWORK:
            return FRAMEWORK[base][0]
        if base == "optional_u32":
            return "tq::OptionalValue<uint32_t>"
        if base == "framework_vector":
            if arg in SCALARS:
                return f"qor::types::vector_t<{SCALARS[arg][0]}>"
            if arg in FRAMEWORK_STRINGS:
                return f"qor::types::vector_t<{FRAMEWORK[arg][0]}>"
            if arg in self.by_name and self.by_name[arg].plain:
                return f"qor::types::vector_t<{arg}>"
            raise CatalogueError(f"line {line}: framework vectors hold scalars, framework strings or plain records")
        if base == "ptr":
            return "cSerObjPtr<>" if arg == "any" else f"cSerObjPtr<{self.class_of(arg, line).name}>"
        if base == "record":
            return self.class_of(arg, line).name
        if base == "vector":
            if arg in SCALARS:
                return f"cVector<{SCALARS[arg][0]}>"
            if arg == "string":
                return "cVector<cStringObj>"
            if arg.startswith("ptr<"):
                return f"cVector<{self.cpp_type(arg, line)}>"
            return f"cVector<{self.class_of(arg, line).name}>"
        raise CatalogueError(f"line {line}: unknown kind {kind}")

    # Layout on the 32-bit target, where the derived part starts at the base's size.
    def size_align32(self, m):
        kind, arg = split_kind(m.kind)
        if kind in SCALARS:
            size = SCALARS[kind][3]
            align = size
        elif kind == "array":
            size = SCALARS[arg[0]][3] * arg[1]
            align = SCALARS[arg[0]][3]
        elif kind == "string":
            size, align = STRING_SIZE32, 4
        elif kind == "policybits":
            size, align = POLICY_BITS_SIZE32, 4
        elif kind == "vector":
            size, align = VECTOR_SIZE32, 4
        elif kind == "ptr":
            size, align = POINTER_SIZE32, 4
        elif kind == "record":
            nested = self.by_name[arg]
            size, align = nested.size32, nested.align32
        elif kind == "framework_vector":
            size, align = FRAMEWORK_VECTOR_SIZE32, 4
        elif kind == "optional_u32":
            size, align = OPTIONAL_U32_SIZE32, 4
        else:
            size, align = FRAMEWORK[kind][2], 4
        return size, m.align32 or align

    def check_layout(self, s):
        offset = s.base.size32 if s.base else 0 if s.plain else CLASS_HEAD_SIZE32
        align = s.base.align32 if s.base else 4
        for m in s.members:
            size, member_align = self.size_align32(m)
            offset = (offset + member_align - 1) // member_align * member_align
            if m.offset32 is not None and m.offset32 != offset:
                raise CatalogueError(f"line {m.line}: {s.name}::{m.name} lies at {offset} on the 32-bit target, "
                                     f"not {m.offset32}")
            m.computed_offset32 = offset
            offset += size
            align = max(align, member_align)
        s.align32 = align
        size = (offset + align - 1) // align * align
        if size != s.size32:
            raise CatalogueError(f"line {s.line}: {s.name} has {size} bytes on the 32-bit target, not {s.size32}")

    def numbered_fields(self, s):
        count = self.numbered_fields(s.base) if s.base else 0
        for m in s.members:
            kind, arg = split_kind(m.kind)
            if kind == "record" and not self.by_name[arg].plain and not m.opaque:
                count += self.numbered_fields(self.by_name[arg])
            elif not m.unnumbered and kind != "policybits":
                count += 1
        return count


FRAMEWORK_STRINGS = {"framework_string8", "framework_string16"}
SENSITIVE_KINDS = {"string", "vector<u8>", "framework_vector<u8>"}
PLAIN_RECORD_KINDS = {"array", "framework_string8", "framework_string16", "framework_vector"}


def is_plain(kind):
    base, _ = split_kind(kind)
    return base in SCALARS or base in ("policybits", "optional_u32")


def is_plain_record(cat, kind):
    base, arg = split_kind(kind)
    return base == "record" and cat.by_name[arg].plain


def base_name(s):
    return s.base.name if s.base else "cSerStruct"


def emit_header(cat):
    out = [
        "// Generated from the catalogue of product structure classes. Do not edit.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "#include <span>",
        "",
        "#include \"components/compatibility_layer/tollen/optional_value.h\"",
        "#include \"components/compatibility_layer/tollen/policy_bits.h\"",
        "#include \"components/compatibility_layer/tollen/ser_obj_ptr.h\"",
        "#include \"components/compatibility_layer/tollen/ser_struct.h\"",
        "#include \"components/compatibility_layer/tollen/string_obj.h\"",
        "#include \"components/compatibility_layer/tollen/vector.h\"",
        "#include \"qor/meta/struct_descriptor.h\"",
        "#include \"qor/types/string.h\"",
        "#include \"qor/types/vector.h\"",
        "",
    ]
    if any(m.kind == "framework_schedule" for s in cat.structs for m in s.members):
        out.insert(-1, "#include \"qor/scheduler/schedule.h\"")
    out += [f"class {s.name};" for s in cat.structs]
    out.append("")
    for s in cat.order:
        out += emit_plain_class(cat, s) if s.plain else emit_class(cat, s)
    aliases = [s for s in cat.order if s.alias]
    for s in aliases:
        if "::" in s.alias:
            namespace, name = s.alias.rsplit("::", 1)
            out.append(f"namespace {namespace} {{ using {name} = ::{s.name}; }}")
        else:
            out.append(f"using {s.alias} = {s.name};")
    out += [
        "",
        "namespace tollen {",
        "// The descriptor of every class of the catalogue.",
        "std::span<const qor::StructDescriptor* const> CatalogueDescriptors() noexcept;",
        "}  // namespace tollen",
        "",
    ]
    return "\n".join(out)


def emit_plain_class(cat, s):
    out = [f"// A record without class head or id, {s.size32} bytes on the 32-bit target.",
           f"class {s.name} {{",
           " public:"]
    out += [f"  {member_declaration(cat, m, None)}  // offset {m.computed_offset32}" for m in s.members]
    out += ["};", ""]
    return out


def emit_class(cat, s):
    name = s.name
    stand_in = " (a stand-in id: the product's own is not known)" if s.stand_in else ""
    out = [f"// Structure 0x{s.ser_id:X}{stand_in}, {s.size32} bytes on the 32-bit target.",
           f"class {name} : public {base_name(s)} {{",
           " public:",
           f"  static constexpr uint32_t ser_id = 0x{s.ser_id:X}u;",
           ""]
    out.append(f"  {name}();" if "constructor" in s.custom else f"  {name}() = default;")
    out += [f"  // Throws std::bad_alloc when a member cannot be copied for lack of memory.",
            f"  {name}(const {name}& other);",
            f"  {name}({name}&& other) noexcept;",
            f"  {name}& operator=(const {name}&) = delete;"]
    if "destructor" in s.custom or any(m.sensitive for m in s.members):
        out.append(f"  ~{name}();")
    out += [
        "",
        "  uint32_t GetSerId() const override;",
        "  bool IsBasedOn(uint32_t serId) const override;",
        "  qor::result_t AssignChecked(const cSerStruct* source, bool strict, bool checkOnly) override;",
        "  qor::result_t CopyTo(cSerStruct* destination, bool strict) const override;",
        "  uint32_t GetSize() const override;",
    ]
    if "reset" in s.custom:
        out.append("  void ResetMembers() override;")
    if "notify" in s.custom:
        out += ["  void Notify(void* argument, uint32_t event) override;",
                "  void NotifyCompleted(void* argument, uint32_t event) override;"]
    if "record" in s.custom:
        out += ["  void* GetEmbeddedRecord() override;",
                "  const void* GetEmbeddedRecord() const override;"]
    out += ["",
            "  // Copies the members of this class and of its bases; answers the first failed member",
            "  // copy, having copied the others.",
            f"  qor::result_t AssignMembers(const {name}& source);"]
    out += [f"  {d}" for d in s.declarations]
    out.append("")
    for i, m in enumerate(s.members):
        # The Itanium ABI would place the first own member in the base's tail padding; the
        # base's alignment puts it at the base's size, where the descriptor's base entry ends.
        aligned_to_base = s.base.name if s.base is not None and i == 0 else None
        out.append(f"  {member_declaration(cat, m, aligned_to_base)}  // offset {m.computed_offset32}")
    out += ["",
            " protected:",
            f"  qor::result_t AssignOwnMembers(const {name}& source);",
            "};",
            ""]
    return out


def member_declaration(cat, m, aligned_to_base):
    cpp = cat.cpp_type(m.kind, m.line)
    kind, arg = split_kind(m.kind)
    # Never below the type's own alignment: the 32-bit layout may pack tighter than this ABI does.
    prefix = f"alignas({m.align32}) alignas({cpp}) " if m.align32 else ""
    if aligned_to_base:
        prefix += f"alignas({aligned_to_base}) alignas({cpp}) "
    if kind == "array":
        return f"{prefix}{cpp} {m.name}[{arg[1]}] = {{}};"
    if m.init is not None:
        return f"{prefix}{cpp} {m.name}{{{m.init}}};"
    if m.default is not None:
        return f"{prefix}{cpp} {m.name} = {m.default};"
    if is_plain(m.kind):
        return f"{prefix}{cpp} {m.name}{{}};"
    return f"{prefix}{cpp} {m.name};"


def emit_source(cat, header_include):
    out = [
        "// Generated from the catalogue of product structure classes. Do not edit.",
        f"#include \"{header_include}\"",
        "",
        "#include <cstddef>",
        "#include <cstring>",
        "#include <new>",
        "#include <utility>",
        "",
        "#include \"class_type_ops.h\"",
        "#include \"components/compatibility_layer/tollen/element_assign.h\"",
        "#include \"components/compatibility_layer/tollen/results.h\"",
        "#include \"components/compatibility_layer/tollen/sensitive_bytes.h\"",
        "#include \"components/compatibility_layer/tollen/framework_value.h\"",
        "#include \"qor/tollen/product_fields.h\"",
        "",
    ]
    for s in cat.order:
        if not s.plain:
            out += emit_members(cat, s)
    out += emit_descriptors(cat)
    return "\n".join(out)


def emit_members(cat, s):
    name = s.name
    base = base_name(s)
    out = []
    moves = [f"{base}(std::move(other))"]
    array_moves = []
    for m in s.members:
        if split_kind(m.kind)[0] == "array":
            array_moves.append(f"  std::memcpy({m.name}, other.{m.name}, sizeof {m.name});")
        elif is_plain(m.kind):
            moves.append(f"{m.name}(other.{m.name})")
        else:
            moves.append(f"{m.name}(std::move(other.{m.name}))")
    out += [f"{name}::{name}(const {name}& other) : {base}(other) {{",
            "  if (AssignOwnMembers(other) == qor::results::out_of_memory) throw std::bad_alloc();",
            "}",
            "",
            f"{name}::{name}({name}&& other) noexcept",
            "    : " + ",\n      ".join(moves) + " {"]
    out += array_moves
    out += ["}", ""]
    sensitive = [m for m in s.members if m.sensitive]
    if sensitive and "destructor" not in s.custom:
        out.append(f"{name}::~{name}() {{")
        out += [f"  {wipe(m)};" for m in sensitive]
        out += ["}", ""]
    based = " || ".join([f"serId == ser_id"] + [f"serId == 0x{b:X}u" for b in s.extra_based] +
                        [f"{base}::IsBasedOn(serId)"])
    out += [
        f"uint32_t {name}::GetSerId() const {{ return ser_id; }}",
        "",
        f"bool {name}::IsBasedOn(uint32_t serId) const {{ return {based}; }}",
        "",
        f"qor::result_t {name}::AssignChecked(const cSerStruct* source, bool strict, bool checkOnly) {{",
        "  if (source == nullptr) return qor::results::invalid_argument;",
        "  if (source->IsBasedOn(ser_id))",
        f"    return checkOnly ? qor::results::ok : AssignMembers(*static_cast<const {name}*>(source));",
        "  if (strict) return tq::results::type_mismatch;",
        f"  return {base}::AssignChecked(source, false, checkOnly);",
        "}",
        "",
        f"qor::result_t {name}::CopyTo(cSerStruct* destination, bool strict) const {{",
        "  if (destination == nullptr) return qor::results::invalid_argument;",
        "  return destination->AssignChecked(this, strict, false);",
        "}",
        "",
        f"uint32_t {name}::GetSize() const {{ return sizeof({name}); }}",
        "",
        f"qor::result_t {name}::AssignMembers(const {name}& source) {{",
    ]
    if s.base:
        out += [f"  qor::result_t result = {base}::AssignMembers(source);",
                "  tq::KeepFirstFailure(result, AssignOwnMembers(source));",
                "  return result;"]
    else:
        out.append("  return AssignOwnMembers(source);")
    out += ["}", ""]
    if "assign" not in s.custom:
        out += emit_assign_own(cat, s)
    return out


def emit_assign_own(cat, s):
    # A class without own members only answers success.
    source = "source" if s.members else "/*source*/"
    out = [f"qor::result_t {s.name}::AssignOwnMembers(const {s.name}& {source}) {{",
           "  qor::result_t result = qor::results::ok;"]
    for m in s.members:
        kind, _ = split_kind(m.kind)
        n = m.name
        if m.sensitive:
            out.append(f"  if (&source != this) {wipe(m)};")
        if kind == "array":
            out.append(f"  std::memcpy({n}, source.{n}, sizeof {n});")
        elif is_plain(m.kind) or is_plain_record(cat, m.kind):
            out.append(f"  {n} = source.{n};")
        elif kind == "string":
            out.append(f"  tq::KeepFirstFailure(result, {n}.assign(source.{n}));")
        elif kind == "vector":
            out.append(f"  tq::KeepFirstFailure(result, {n}.assign(source.{n}));")
        elif kind == "ptr":
            out.append(f"  tq::KeepFirstFailure(result, {n}.copy_from(source.{n}));")
        elif kind == "record":
            out.append(f"  tq::KeepFirstFailure(result, {n}.AssignMembers(source.{n}));")
        else:
            out.append(f"  tq::KeepFirstFailure(result, tq::AssignFrameworkValue({n}, source.{n}));")
    out += ["  return result;", "}", ""]
    return out


def wipe(m):
    return f"{m.name}.SecureClear()" if m.kind == "string" else f"tq::WipeBytes({m.name})"


def field_row(cat, s, m):
    kind, arg = split_kind(m.kind)
    offset = f"offsetof({s.name}, {m.name})"
    size = f"sizeof({s.name}::{m.name})"
    flags = "field_flags::unnumbered" if m.unnumbered else "field_flags::none"
    record = "nullptr"
    if kind in SCALARS:
        code = SCALARS[kind][1]
        if SCALARS[kind][2] != "field_flags::none":
            flags = f"{flags} | {SCALARS[kind][2]}"
    elif kind == "array":
        code = SCALARS[arg[0]][1]
    elif kind == "optional_u32":
        code = "type_codes::optional_uint32"
    elif is_plain_record(cat, m.kind):
        code = "type_codes::plain_record"
    elif kind == "string":
        code = "type_codes::string"
    elif kind == "policybits":
        code = "type_codes::policy_bits"
        flags = "field_flags::unnumbered"
    elif kind in FRAMEWORK:
        code = FRAMEWORK[kind][1]
    elif kind == "framework_vector":
        if arg in SCALARS:
            code = SCALARS[arg][1]
        elif arg in FRAMEWORK_STRINGS:
            code = FRAMEWORK[arg][1]
        else:
            code = "type_codes::plain_record"
        flags = f"{flags} | qor::field_flags::vector"
    elif kind == "ptr":
        code = "type_codes::any_structure" if arg == "any" else f"{cat.by_name[arg].name}::ser_id"
        flags = f"{flags} | qor::field_flags::structure | field_flags::pointer"
    elif kind == "record" and m.opaque:
        code = f"{arg}::ser_id"
        flags = "field_flags::opaque"
    elif kind == "record":
        code = f"{arg}::ser_id"
        flags = "field_flags::embedded"
        size = "0"
        record = f"&nested_{s.name}_{m.name}"
    else:  # vector
        flags = f"{flags} | qor::field_flags::vector"
        if arg in SCALARS:
            code = SCALARS[arg][1]
        elif arg == "string":
            code = "type_codes::string"
        elif arg.startswith("ptr<"):
            target = split_kind(arg)[1]
            code = "type_codes::any_structure" if target == "any" else f"{target}::ser_id"
            flags = f"{flags} | qor::field_flags::structure | field_flags::pointer"
        else:
            code = f"{arg}::ser_id"
            flags = f"{flags} | qor::field_flags::structure"
    return f"    {{{code}, \"{m.field_name}\", {flags}, {offset}, {size}, 0, 0, {record}, 0}},"


def emit_descriptors(cat):
    out = [
        "// Member offsets of classes with a class table: offsetof is exact for single, non-virtual",
        "// inheritance on both compilers that build this code.",
        "#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"",
        "",
        "namespace tollen::catalogue {",
        "",
    ]
    described = [s for s in cat.order if not s.plain]
    out += [f"extern const qor::StructDescriptor descriptor_{s.name};" for s in described]
    out.append("")
    # Slots of the classes that other descriptors refer to, as bases or records held by value.
    referenced = {s.base.name for s in described if s.base}
    referenced |= {split_kind(m.kind)[1] for s in described for m in s.members
                   if split_kind(m.kind)[0] == "record" and not m.opaque}
    out += [f"const qor::DescriptorSlot slot_{s.name} = &descriptor_{s.name};" for s in described if s.name in referenced]
    out.append("")
    for s in described:
        if s.base:
            out.append(f"const qor::NestedTypeRecord base_{s.name} = {{2, 0, qor::field_flags::base_entry, 2, sizeof({s.base.name}), "
                       f"0, &slot_{s.base.name}, 0}};")
        for m in s.members:
            kind, arg = split_kind(m.kind)
            if kind == "record" and not is_plain_record(cat, m.kind) and not m.opaque:
                out.append(f"const qor::NestedTypeRecord nested_{s.name}_{m.name} = {{2, 0, field_flags::embedded, 2, "
                           f"sizeof({arg}), 0, &slot_{arg}, 0}};")
        out.append(f"const qor::FieldDescriptor fields_{s.name}[] = {{")
        if s.base:
            out.append(f"    {{{s.base.name}::ser_id, nullptr, qor::field_flags::base_entry, 0, 0, 0, 0, &base_{s.name}, 0}},")
        out += [field_row(cat, s, m) for m in s.members]
        out += ["    qor::terminator_field,",
                "};",
                f"const qor::StructDescriptor descriptor_{s.name} = {{{s.name}::ser_id, \"{s.name}\", sizeof({s.name}), "
                f"fields_{s.name}, &class_type_ops<{s.name}>}};",
                ""]
    out += ["const qor::StructDescriptor* const descriptors[] = {"]
    out += [f"    &descriptor_{s.name}," for s in described]
    out += ["};",
            "",
            "}  // namespace tollen::catalogue",
            "",
            "std::span<const qor::StructDescriptor* const> tollen::CatalogueDescriptors() noexcept {",
            "  return tollen::catalogue::descriptors;",
            "}",
            ""]
    return out


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    data, header, source = argv[1:]
    try:
        catalogue = Catalogue(parse(data))
    except CatalogueError as e:
        print(f"{data}: {e}", file=sys.stderr)
        return 1
    write_if_changed(header, emit_header(catalogue))
    include = "components/compatibility_layer/tollen/catalogue.h"
    write_if_changed(source, emit_source(catalogue, include))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
