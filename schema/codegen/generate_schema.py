#!/usr/bin/env python3
"""Turns the schema's data files into C++.

Inputs (see schema/data/README.md for the format):
  schema/data/id_tables.json   the three serId tables, row by row
  schema/data/records/*.json   structures, policy-value instances and enumerations, one
                               file per group of records

Outputs, under --out:
  include/schema/generated/<group>.h   C++ structures of one record file, their serId
                                        traits and sensitive fields
  include/schema/structures.h          every group, plus the list of sensitive fields
  src/sensitive_fields.cpp             that list behind a function, for modules that mask
                                        secrets without linking the descriptors
  src/descriptor_index.h               declarations shared by the generated sources
  src/<group>_descriptors.cpp          descriptors, field tables, nested-type records,
                                        type operations, vector accessors and slots
  src/descriptor_tables.cpp            the task, main and statistics tables

Only the standard library is used. Every inconsistency in the data stops the build with a
message naming the file and the record.
"""

import argparse
import json
import pathlib
import re
import sys

ORVO_SCOPE = ["dremo_settings_compatibility", "orvo"]
POLICY_VALUE = "dremo_settings_compatibility::PolicyValue"
TABLES = ("task", "main", "statistics")

# Members a structure's class declares explicitly, for callers that use the class directly
# rather than through the type operations.
ZEROING_CONSTRUCTOR = "zeroing default constructor"
FIELD_CONSTRUCTOR = "field constructor"
CLASS_MEMBERS = (ZEROING_CONSTRUCTOR, FIELD_CONSTRUCTOR, "copy constructor", "move constructor")

# Primitive field types: C++ spelling, type code, flags, signedness and value range.
PRIMITIVES = {
    "bool_t": ("::qor::bool_t", 0x26, 0, None),
    "uint8_t": ("uint8_t", 0x0F, 0, (0, 0xFF)),
    "uint16_t": ("uint16_t", 0x11, 0, (0, 0xFFFF)),
    "uint32_t": ("uint32_t", 0x12, 0, (0, 0xFFFFFFFF)),
    "int32_t": ("int32_t", 0x12, 0x1000, (-(2**31), 2**31 - 1)),
    "uint64_t": ("uint64_t", 0x13, 0, (0, 2**64 - 1)),
    "int64_t": ("int64_t", 0x13, 0x1000, (-(2**63), 2**63 - 1)),
    "datetime_t": ("::qor::datetime_t", 0x27, 0, (-(2**63), 2**63 - 1)),
}
STRINGS = {"qor::string8_t": ("::qor::string8_t", 0x21), "qor::string16_t": ("::qor::string16_t", 0x40)}
# Framework spellings that name the same C++ type as another spelling.
CPP_SAME_TYPE = {"::qor::datetime_t": "int64_t", "::qor::bool_t": "bool"}
CODE_ANY_STRUCT = 0x01
FLAG_VECTOR = 0x2000
FLAG_VECTOR_OF_STRUCTURES = 0x12000
FLAG_NESTED = 0x20010000
FLAG_BASE = 0x20040080
FLAG_ANY_STRUCT = 0x30000
FLAG_VECTOR_OF_ANY_STRUCT = 0x32000

PV_KINDS = {
    "framework value",
    "structure",
    "enumeration",
    "vector of structures",
    "vector of strings",
    "vector of 32-bit values",
    "vector of enumeration values",
    "vector of holders",
    "byte vector",
}


class DataError(Exception):
    pass


# ---------------------------------------------------------------------------------------
# Types


class Type:
    """A resolved field type."""

    def __init__(self, kind, **kw):
        self.kind = kind  # primitive, string, blob, any, vector, struct, enum
        self.__dict__.update(kw)

    # C++ spelling of the member's type.
    def cpp(self):
        if self.kind == "primitive":
            return PRIMITIVES[self.name][0]
        if self.kind == "string":
            return STRINGS[self.name][0]
        if self.kind == "blob":
            return "::qor::blob_t"
        if self.kind == "any":
            return "::qor::any_struct_t"
        if self.kind == "vector":
            return "::qor::types::vector_t<%s>" % self.element.cpp()
        if self.kind == "struct":
            return self.target.cpp_type
        if self.kind == "enum":
            return "::" + self.target.cpp
        raise AssertionError(self.kind)

    # Spelling inside a policy value's schema name.
    def schema_spelling(self):
        if self.kind in ("primitive", "string"):
            return self.name
        if self.kind == "blob":
            return "qor::blob_t"
        if self.kind == "any":
            return "qor::any_struct_t"
        if self.kind == "vector":
            return "qor::vector_t<%s>" % self.element.schema_spelling()
        return self.target.cpp

    def is_policy_value(self):
        return self.kind == "struct" and self.target.policy_value_of is not None


class Enumeration:
    def __init__(self, cpp, group, where):
        self.cpp = cpp
        self.group = group
        self.where = where


class Field:
    def __init__(self, name, type_text, default, has_default, enum, sensitive, where):
        self.name = name
        self.type_text = type_text
        self.default = default
        self.has_default = has_default
        self.enum = enum
        self.sensitive = sensitive
        self.where = where
        self.type = None


class Structure:
    def __init__(self, ser_id, cpp, schema_name, table, base_text, fields, group, where):
        self.ser_id = ser_id
        self.cpp = cpp
        self.schema_name = schema_name
        self.table = table
        self.base_text = base_text
        self.base = None
        self.fields = fields
        self.group = group
        self.where = where
        self.policy_value_of = None  # the value's Type for a PolicyValue<T> instance
        self.class_members = []

    @property
    def zeroing(self):
        return ZEROING_CONSTRUCTOR in self.class_members

    @property
    def cpp_type(self):
        if self.policy_value_of is not None:
            return "::%s<%s>" % (POLICY_VALUE, self.policy_value_of.cpp())
        return "::" + self.cpp

    @property
    def scope(self):
        return self.cpp.split("::")[:-1]

    @property
    def ident(self):
        return "%08x" % self.ser_id


# ---------------------------------------------------------------------------------------
# Parsing


def parse_ser_id(text, where):
    if not isinstance(text, str) or not re.fullmatch(r"0x[0-9a-fA-F]{1,8}", text):
        raise DataError("%s: serId must be a hexadecimal string such as \"0x42d08603\", not %r" % (where, text))
    value = int(text, 16)
    if value < 0x100:
        raise DataError("%s: serId %s collides with the primitive type codes" % (where, text))
    return value


def split_template(text):
    """'a::b<c<d>>' -> ('a::b', ['c<d>']); 'a::b' -> ('a::b', None)."""
    text = text.strip()
    if "<" not in text:
        return text, None
    if not text.endswith(">"):
        raise ValueError(text)
    head, inner = text[: text.index("<")], text[text.index("<") + 1 : -1]
    args, depth, start = [], 0, 0
    for i, ch in enumerate(inner):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append(inner[start:i].strip())
            start = i + 1
    args.append(inner[start:].strip())
    return head.strip(), args


def expect_keys(obj, allowed, required, where):
    if not isinstance(obj, dict):
        raise DataError("%s: expected an object" % where)
    unknown = set(obj) - set(allowed)
    if unknown:
        raise DataError("%s: unknown keys %s" % (where, ", ".join(sorted(unknown))))
    missing = [k for k in required if k not in obj]
    if missing:
        raise DataError("%s: missing keys %s" % (where, ", ".join(missing)))


class Catalogue:
    def __init__(self):
        self.structures = []
        self.by_id = {}
        self.by_cpp = {}
        self.enums = {}
        self.groups = []
        self.pv_entries = []

    # -- loading ------------------------------------------------------------------------

    def load_group(self, path):
        group = path.stem
        if not re.fullmatch(r"[a-z][a-z0-9_]*", group):
            raise DataError("%s: record file names are lower-case identifiers" % path)
        data = json.loads(path.read_text(encoding="utf-8"))
        expect_keys(data, ["description", "enumerations", "policyValues", "structures"], [], path.name)
        self.groups.append(group)
        for name in data.get("enumerations", []):
            self.declare_enum(name, group, "%s: enumeration %s" % (path.name, name))
        for i, raw in enumerate(data.get("structures", [])):
            where = "%s: structures[%d]" % (path.name, i)
            expect_keys(
                raw, ["serId", "type", "schemaName", "table", "base", "fields", "classMembers"], ["serId", "type", "table"], where
            )
            where = "%s: %s" % (path.name, raw["type"])
            cpp = raw["type"]
            if not re.fullmatch(r"[A-Za-z_]\w*(::[A-Za-z_]\w*)+", cpp):
                raise DataError("%s: type must be a namespace-qualified C++ name" % where)
            schema_name = raw.get("schemaName", cpp.replace("::", "__"))
            if raw["table"] not in TABLES + ("none",):
                raise DataError("%s: table must be one of task, main, statistics, none" % where)
            fields = []
            for j, f in enumerate(raw.get("fields", [])):
                fwhere = "%s.fields[%d]" % (where, j)
                expect_keys(f, ["name", "type", "default", "enum", "sensitive", "meaning"], ["name", "type"], fwhere)
                if not re.fullmatch(r"[A-Za-z_]\w*", f["name"]):
                    raise DataError("%s: bad field name %r" % (fwhere, f["name"]))
                fields.append(
                    Field(
                        f["name"],
                        f["type"],
                        f.get("default"),
                        "default" in f,
                        f.get("enum"),
                        bool(f.get("sensitive", False)),
                        "%s.%s" % (where, f["name"]),
                    )
                )
            names = [f.name for f in fields]
            if len(set(names)) != len(names):
                raise DataError("%s: repeated field name" % where)
            s = Structure(parse_ser_id(raw["serId"], where), cpp, schema_name, raw["table"], raw.get("base"), fields, group, where)
            s.class_members = raw.get("classMembers", [])
            if not isinstance(s.class_members, list) or not set(s.class_members) <= set(CLASS_MEMBERS):
                raise DataError("%s: classMembers lists some of: %s" % (where, ", ".join(CLASS_MEMBERS)))
            self.add_structure(s)
        for i, raw in enumerate(data.get("policyValues", [])):
            where = "%s: policyValues[%d]" % (path.name, i)
            expect_keys(raw, ["T", "serId", "kind"], ["T", "serId", "kind"], where)
            if raw["kind"] not in PV_KINDS:
                raise DataError("%s: kind must be one of: %s" % (where, ", ".join(sorted(PV_KINDS))))
            self.pv_entries.append((raw["T"], parse_ser_id(raw["serId"], where), raw["kind"], group, where))

    def declare_enum(self, name, group, where):
        full = self.qualify_orvo(name)
        if full in self.by_cpp:
            raise DataError("%s: %s is already a structure" % (where, full))
        self.enums.setdefault(full, Enumeration(full, group, where))
        return self.enums[full]

    @staticmethod
    def qualify_orvo(name):
        return "::".join(ORVO_SCOPE + [name])

    def add_structure(self, s):
        if s.ser_id in self.by_id:
            raise DataError("%s: serId 0x%08x is already used by %s" % (s.where, s.ser_id, self.by_id[s.ser_id].where))
        if s.cpp in self.by_cpp:
            raise DataError("%s: type declared twice" % s.where)
        if s.cpp in self.enums:
            raise DataError("%s: %s is already an enumeration" % (s.where, s.cpp))
        self.structures.append(s)
        self.by_id[s.ser_id] = s
        self.by_cpp[s.cpp] = s

    # -- resolution ---------------------------------------------------------------------

    def lookup(self, name, scope):
        """Finds a structure or enumeration the way C++ finds a name used inside `scope`,
        then relative to dremo_settings_compatibility::orvo, where the catalogue writes
        its types."""
        for depth in range(len(scope), -1, -1):
            candidate = "::".join(scope[:depth] + [name])
            if candidate in self.by_cpp:
                return self.by_cpp[candidate]
            if candidate in self.enums:
                return self.enums[candidate]
        candidate = self.qualify_orvo(name)
        return self.by_cpp.get(candidate) or self.enums.get(candidate)

    def resolve(self, text, scope, where, allow_policy_value=True):
        try:
            head, args = split_template(text)
        except ValueError:
            raise DataError("%s: cannot read type %r" % (where, text))
        if args is None:
            if head in PRIMITIVES:
                return Type("primitive", name=head)
            if head in STRINGS:
                return Type("string", name=head)
            if head == "qor::blob_t":
                return Type("blob")
            if head == "qor::any_struct_t":
                return Type("any")
            target = self.lookup(head, scope)
            if target is None:
                raise DataError("%s: unknown type %s" % (where, head))
            return Type("enum" if isinstance(target, Enumeration) else "struct", target=target)
        if len(args) != 1:
            raise DataError("%s: %s takes one argument" % (where, head))
        if head == "qor::vector_t":
            element = self.resolve(args[0], scope, where, allow_policy_value=False)
            if element.kind == "primitive" and element.name == "uint8_t":
                raise DataError("%s: a byte vector is written qor::blob_t" % where)
            if element.kind == "primitive" and element.name != "uint32_t":
                raise DataError("%s: the schema has no vector of %s" % (where, element.name))
            if element.kind == "string" and element.name != "qor::string16_t":
                raise DataError("%s: the schema has no vector of %s" % (where, element.name))
            if element.kind in ("blob", "vector"):
                raise DataError("%s: the schema has no vector of vectors" % where)
            return Type("vector", element=element)
        if head == "PolicyValue" and allow_policy_value:
            value = self.resolve(args[0], scope, where, allow_policy_value=False)
            spelling = value.schema_spelling()
            pv = self.by_cpp.get("%s<%s>" % (POLICY_VALUE, spelling))
            if pv is None:
                raise DataError("%s: no policy-value instance is registered for %s" % (where, spelling))
            return Type("struct", target=pv)
        raise DataError("%s: unknown template %s" % (where, head))

    def register_policy_values(self):
        for t_text, ser_id, kind, group, where in self.pv_entries:
            if kind == "enumeration":
                head, _ = split_template(t_text)
                if self.lookup(head, ORVO_SCOPE) is None:
                    self.declare_enum(head, group, where)
            if kind == "vector of enumeration values":
                _, args = split_template(t_text)
                if args and self.lookup(args[0], ORVO_SCOPE) is None and args[0] not in PRIMITIVES:
                    self.declare_enum(args[0], group, where)
        for t_text, ser_id, kind, group, where in self.pv_entries:
            value = self.resolve(t_text, ORVO_SCOPE, where, allow_policy_value=False)
            check_pv_kind(value, kind, where)
            spelling = value.schema_spelling()
            cpp = "%s<%s>" % (POLICY_VALUE, spelling)
            fields = [
                Field("QXPOLV_Val", None, None, False, None, False, where + ".QXPOLV_Val"),
                Field("QXPOLV_Mnd", "bool_t", None, False, None, False, where + ".QXPOLV_Mnd"),
                Field("QXPOLV_ValLck", "bool_t", None, False, None, False, where + ".QXPOLV_ValLck"),
            ]
            fields[0].type = value
            s = Structure(ser_id, cpp, cpp, "main", None, fields, group, "%s (PolicyValue<%s>)" % (where, t_text))
            s.policy_value_of = value
            self.add_structure(s)

    def resolve_all(self):
        self.register_policy_values()
        for s in self.structures:
            if s.base_text is not None:
                base = self.resolve(s.base_text, s.scope, s.where + " (base)", allow_policy_value=False)
                if base.kind != "struct":
                    raise DataError("%s: base %s is not a structure" % (s.where, s.base_text))
                s.base = base.target
                if not s.base.fields and s.base.base is None:
                    # An empty base takes no room in the derived class, so the derived part
                    # could not start at the base's size.
                    raise DataError("%s: base %s has no fields" % (s.where, s.base_text))
            for f in s.fields:
                if f.type is None:
                    f.type = self.resolve(f.type_text, s.scope, f.where)
                if f.enum is not None and not (f.type.kind == "primitive" and f.type.name == "uint32_t"):
                    raise DataError("%s: only a uint32_t field carries an enumeration marker" % f.where)
        # A default list may set fields of element structures declared further on, so every
        # field type is known before any default is read.
        for s in self.structures:
            for f in s.fields:
                f.value = parse_default(f.type, f.default, f.where, self) if f.has_default else None
        self.check_cycles()
        self.check_class_members()

    def check_class_members(self):
        """A class whose default constructor zeroes everything is only held by value: every
        other use (base, vector element, policy value) would build it through that constructor
        where the schema's defaults are wanted."""
        for s in self.structures:
            if FIELD_CONSTRUCTOR in s.class_members and s.base is not None:
                raise DataError("%s: a field constructor needs a structure without base" % s.where)
            if s.base is not None and s.base.zeroing:
                raise DataError("%s: base %s has a zeroing default constructor" % (s.where, s.base.cpp))
            for f in s.fields:
                t = f.type.target.policy_value_of if f.type.is_policy_value() else f.type
                if t.kind == "vector" and t.element.kind == "struct" and t.element.target.zeroing:
                    raise DataError("%s: elements with a zeroing default constructor" % f.where)
            if s.policy_value_of is not None and s.policy_value_of.kind == "struct" and s.policy_value_of.target.zeroing:
                raise DataError("%s: policy value of a structure with a zeroing default constructor" % s.where)

    def check_cycles(self):
        state = {}

        def visit(s, path):
            if state.get(s.ser_id) == "done":
                return
            if state.get(s.ser_id) == "open":
                raise DataError("structures contain themselves: %s" % " -> ".join(x.cpp for x in path + [s]))
            state[s.ser_id] = "open"
            for dep in by_value_dependencies(s):
                visit(dep, path + [s])
            state[s.ser_id] = "done"

        for s in self.structures:
            visit(s, [])


def check_pv_kind(value, kind, where):
    actual = {
        "primitive": "framework value",
        "string": "framework value",
        "blob": "byte vector",
        "struct": "structure",
        "enum": "enumeration",
    }.get(value.kind)
    if value.kind == "vector":
        actual = {
            "struct": "vector of structures",
            "string": "vector of strings",
            "primitive": "vector of 32-bit values",
            "enum": "vector of enumeration values",
            "any": "vector of holders",
        }[value.element.kind]
    if actual != kind:
        raise DataError("%s: the value is a %s, not a %s" % (where, actual, kind))


def referenced_targets(t, kind):
    """The structures or enumerations (`kind` "struct" or "enum") a type holds, directly or as vector elements."""
    if t.kind == kind:
        return [t.target]
    if t.kind == "vector":
        return referenced_targets(t.element, kind)
    return []


def by_value_dependencies(s):
    """Structures that must be complete before `s` is declared."""
    deps = [s.base] if s.base else []
    for f in s.fields:
        deps += referenced_targets(f.type, "struct")
    return deps


# ---------------------------------------------------------------------------------------
# Defaults


class Default:
    """A checked default value, ready to be spelled in C++."""

    def __init__(self, kind, value):
        self.kind = kind
        self.value = value


def parse_int(value, rng, where):
    if isinstance(value, bool):
        raise DataError("%s: expected a number, not %r" % (where, value))
    if isinstance(value, str):
        if not re.fullmatch(r"-?0x[0-9a-fA-F]+", value):
            raise DataError("%s: numbers are JSON numbers or \"0x...\" strings, not %r" % (where, value))
        value = int(value, 16)
    if not isinstance(value, int):
        raise DataError("%s: expected an integer, not %r" % (where, value))
    if not rng[0] <= value <= rng[1]:
        raise DataError("%s: %d is out of range" % (where, value))
    return value


def parse_default(t, value, where, catalogue, element=False):
    """`element`: the value is an element of a default list, whose structures may set fields."""
    if t.kind == "struct" and t.target.policy_value_of is not None:
        return parse_default(t.target.policy_value_of, value, where, catalogue)
    if t.kind == "primitive":
        if t.name == "bool_t":
            if not isinstance(value, bool):
                raise DataError("%s: expected true or false, not %r" % (where, value))
            return Default("bool", value)
        return Default("int", parse_int(value, PRIMITIVES[t.name][3], where))
    if t.kind == "enum":
        return Default("int", parse_int(value, (0, 0xFFFFFFFF), where))
    if t.kind == "string":
        if not isinstance(value, str):
            raise DataError("%s: expected a string, not %r" % (where, value))
        return Default("string", value)
    if t.kind in ("blob", "vector"):
        if not isinstance(value, list):
            raise DataError("%s: a list default is a JSON array" % where)
        element = Type("primitive", name="uint8_t") if t.kind == "blob" else t.element
        if element.kind == "any" and value:
            raise DataError("%s: a list of holders has no default elements" % where)
        items = [parse_default(element, v, "%s[%d]" % (where, i), catalogue, True) for i, v in enumerate(value)]
        return Default("list", items)
    if t.kind == "struct":
        if not element:
            raise DataError("%s: a structure held by value has its own defaults" % where)
        if not isinstance(value, dict):
            raise DataError("%s: a structure's default is an object of field values" % where)
        target = t.target
        fields = {f.name: f for f in all_fields(target)}
        parsed = {}
        for name, v in value.items():
            if name not in fields:
                raise DataError("%s: %s has no field %s" % (where, target.cpp, name))
            parsed[name] = parse_default(fields[name].type, v, "%s.%s" % (where, name), catalogue, True)
        return Default("struct", parsed)
    if t.kind == "any":
        raise DataError("%s: a holder has no default" % where)
    raise AssertionError(t.kind)


def all_fields(s):
    return (all_fields(s.base) if s.base else []) + s.fields


def is_trivial_default(t, d):
    """True when the default equals what value-initialisation gives."""
    if d is None:
        return True
    if d.kind in ("bool", "int"):
        return not d.value
    if d.kind in ("string", "list", "struct"):
        return not d.value
    return False


# ---------------------------------------------------------------------------------------
# C++ spelling


def cpp_narrow_literal(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"%s"' % "".join(out)


def cpp_u16_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append("\\u%04x" % code)
        else:
            out.append("\\U%08x" % code)
    return 'u"%s"' % "".join(out)


def cpp_int(t, value):
    name = t.name if t.kind == "primitive" else "uint32_t"
    if name in ("int64_t", "datetime_t"):
        return "INT64_C(%d)" % value
    if name == "int32_t":
        return "INT32_C(%d)" % value
    if name == "uint64_t":
        return "UINT64_C(0x%x)" % value
    if value > 9:
        return "0x%xu" % value
    return "%du" % value


class Emitter:
    """Writes one group's header and descriptor source."""

    def __init__(self, catalogue):
        self.cat = catalogue
        self.helpers = []  # inline functions that build default lists
        self.helper_names = set()
        seen = {}
        for s in catalogue.structures:
            seen.setdefault(same_type_key(s.cpp_type), []).append(s)
        # Instances such as PolicyValue<datetime_t> and PolicyValue<int64_t> are one C++ type;
        # a trait could not tell their serIds apart, so neither gets one.
        self.ambiguous = {key for key, users in seen.items() if len(users) > 1}

    # -- expressions for defaults ---------------------------------------------------------

    def value_expr(self, t, d, hint):
        """C++ expression of type t.cpp() (the storage type) holding default d."""
        if t.kind == "struct" and t.target.policy_value_of is not None:
            return "%s{%s}" % (t.cpp(), self.value_expr(t.target.policy_value_of, d, hint))
        if d.kind == "bool":
            return "true" if d.value else "false"
        if d.kind == "int":
            return cpp_int(t, d.value)
        if d.kind == "string":
            literal = cpp_narrow_literal(d.value) if t.name == "qor::string8_t" else cpp_u16_literal(d.value)
            return "%s(%s)" % (t.cpp(), literal)
        if d.kind == "list":
            return "%s()" % self.list_helper(t, d, hint)
        if d.kind == "struct":
            return "%s()" % self.struct_helper(t, d, hint)
        raise AssertionError(d.kind)

    def unique(self, hint):
        name = re.sub(r"\W", "_", hint)
        candidate, n = name, 2
        while candidate in self.helper_names:
            candidate, n = "%s_%d" % (name, n), n + 1
        self.helper_names.add(candidate)
        return candidate

    def list_helper(self, t, d, hint):
        name = self.unique("default_" + hint)
        storage = storage_cpp(t)
        element = Type("primitive", name="uint8_t") if t.kind == "blob" else t.element
        lines = ["inline %s %s() {" % (storage, name), "  %s list;" % storage, "  list.reserve(%d);" % len(d.value)]
        for i, item in enumerate(d.value):
            lines.append("  list.push_back(%s);" % self.value_expr(element, item, "%s_%d" % (hint, i)))
        lines += ["  return list;", "}"]
        self.helpers.append("\n".join(lines))
        return "::schema::defaults::" + name

    def struct_helper(self, t, d, hint):
        name = self.unique("default_" + hint)
        lines = ["inline %s %s() {" % (t.cpp(), name), "  %s value;" % t.cpp()]
        fields = {f.name: f for f in all_fields(t.target)}
        for field_name, item in d.value.items():
            f = fields[field_name]
            target = "value.%s" % field_name
            if f.type.is_policy_value():
                target += ".QXPOLV_Val"
                ftype = f.type.target.policy_value_of
            else:
                ftype = f.type
            lines.append("  %s = %s;" % (target, self.value_expr(ftype, item, "%s_%s" % (hint, field_name))))
        lines += ["  return value;", "}"]
        self.helpers.append("\n".join(lines))
        return "::schema::defaults::" + name

    def member_initialiser(self, s, f):
        if f.type.kind == "struct" and f.type.target.zeroing:
            return "{::schema::schema_default}"
        if is_trivial_default(f.type, f.value):
            return "{}"
        d = f.value
        hint = "%s_%s" % (s.ident, f.name)
        if f.type.is_policy_value():
            value_type = f.type.target.policy_value_of
            return "{%s}" % self.value_expr(value_type, d, hint)
        if d.kind in ("bool", "int"):
            return " = %s" % self.value_expr(f.type, d, hint)
        return "{%s}" % self.value_expr(f.type, d, hint)

    # -- header -------------------------------------------------------------------------

    def header(self, group, structures, includes):
        out = [
            "// Generated by schema/codegen/generate_schema.py from schema/data/records/%s.json." % group,
            "// Do not edit: change the data file instead.",
            "#pragma once",
            "",
            "#include <cstdint>",
            "#include <utility>",
            "",
            '#include "schema/record_types.h"',
        ]
        out += ['#include "schema/generated/%s.h"' % inc for inc in includes]
        out.append("")
        enums = [e for e in self.cat.enums.values() if e.group == group]
        for e in sorted(enums, key=lambda e: e.cpp):
            ns, name = e.cpp.rsplit("::", 1)
            out.append("namespace %s {\nenum class %s : uint32_t {};\n}  // namespace %s\n" % (ns, name, ns))
        body = []
        for s in structures:
            if s.policy_value_of is not None:
                body.append(self.traits(s))
                continue
            ns, name = s.cpp.rsplit("::", 1)
            members = []
            for i, f in enumerate(s.fields):
                # The member's own alignment is named too: an alignment weaker than the
                # member's would make the declaration ill-formed.
                align = (
                    "alignas(%s) alignas(%s) " % (s.base.cpp_type, storage_cpp(f.type))
                    if (i == 0 and s.base is not None)
                    else ""
                )
                members.append("  %s%s %s%s;" % (align, storage_cpp(f.type), f.name, self.member_initialiser(s, f)))
            members = self.class_member_declarations(s, name) + members
            helpers, self.helpers = self.helpers, []
            if helpers:
                body.append("namespace schema::defaults {\n%s\n}  // namespace schema::defaults\n" % "\n\n".join(helpers))
            base = " : %s" % s.base.cpp_type if s.base else ""
            body.append("namespace %s {\nstruct %s%s {\n%s};\n}  // namespace %s\n" % (ns, name, base, "".join(m + "\n" for m in members), ns))
            body.append(self.traits(s))
        out += body
        sensitive = [(s, f) for s in structures for f in s.fields if f.sensitive]
        out.append("namespace schema::generated {")
        out.append("inline constexpr ::schema::SensitiveField sensitive_fields_%s[] = {" % group)
        for s, f in sensitive:
            out.append("    {0x%08xu, %s}," % (s.ser_id, cpp_narrow_literal(f.name)))
        out.append("    {0, nullptr},")
        out.append("};")
        out.append("}  // namespace schema::generated")
        return "\n".join(out) + "\n"

    def class_member_declarations(self, s, name):
        secrets = [f.name for f in s.fields if f.sensitive]
        if not s.class_members and not secrets:
            return []
        out = []
        if s.zeroing:
            inits = ", ".join("%s{}" % f.name for f in s.fields)
            body = "".join("\n    %s" % a for a in zeroing_assignments(s, "", own_fields_zeroed=True))
            out += [
                "  // Every value zero, false or empty and every text empty, whatever the schema's defaults.",
                "  %s()%s {%s%s}" % (name, " : " + inits if inits else "", body, "\n  " if body else ""),
                "  // The schema's defaults, as the type operations build them.",
                "  explicit %s(::schema::schema_default_t) {}" % name,
            ]
        else:
            out.append("  %s() = default;" % name)
        if FIELD_CONSTRUCTOR in s.class_members:
            params = ", ".join("%s %s" % (storage_cpp(f.type), f.name) for f in s.fields)
            inits = ", ".join(
                ("%s(%s)" if f.type.kind in ("primitive", "enum") else "%s(std::move(%s))") % (f.name, f.name) for f in s.fields
            )
            out.append("  %s(%s) : %s {}" % (name, params, inits))
        out += [
            "  %s(const %s&) = default;" % (name, name),
            "  %s(%s&&) = default;" % (name, name),
            "  %s& operator=(const %s&) = default;" % (name, name),
            "  %s& operator=(%s&&) = default;" % (name, name),
        ]
        if secrets:
            out.append("  // The secret fields' buffers are zeroed before they are freed.")
            out.append("  ~%s() {" % name)
            out += ["    ::schema::wipe_secret(%s);" % field for field in secrets]
            out.append("  }")
        else:
            out.append("  ~%s() = default;" % name)
        out.append("")
        return out

    def traits(self, s):
        if same_type_key(s.cpp_type) in self.ambiguous:
            return "// %s shares its C++ type with another instance: no trait.\n" % s.schema_name
        return (
            "template <>\nstruct schema::struct_traits<%s> {\n"
            "  static constexpr uint32_t ser_id = 0x%08xu;\n"
            "  static constexpr const char name[] = %s;\n};\n" % (s.cpp_type, s.ser_id, cpp_narrow_literal(s.schema_name))
        )

    # -- descriptors --------------------------------------------------------------------

    def descriptors(self, group, structures):
        out = [
            "// Generated by schema/codegen/generate_schema.py from schema/data/records/%s.json." % group,
            "// Do not edit: change the data file instead.",
            "#include <cstddef>",
            "",
            '#include "descriptor_index.h"',
            '#include "schema/generated/%s.h"' % group,
            '#include "schema/type_ops_for.h"',
            '#include "schema/vector_accessor_for.h"',
            "",
            "// Offsets of derived records are taken like those of any other record.",
            '#pragma GCC diagnostic ignored "-Winvalid-offsetof"',
            "",
            "namespace schema::generated {",
            "namespace {",
            "",
        ]
        accessors = {}
        records = {}
        defs = []
        for s in structures:
            rows = []
            if s.base is not None:
                rows.append(self.field_row(0, s.base.ser_id, "nullptr", FLAG_BASE, "0", "0", "&" + self.nested(records, s.base, FLAG_BASE)))
            for f in s.fields:
                rows.append(self.field_entry(s, f, accessors, records))
            rows.append("    ::qor::terminator_field,")
            defs.append("constexpr ::qor::FieldDescriptor fields_%s[] = {\n%s\n};" % (s.ident, "\n".join(rows)))
            defs.append("constexpr ::schema::TypeOpsFor<%s> type_ops_%s{};\n" % (s.cpp_type, s.ident))
        for decl in accessors.values():
            out.append(decl)
        for decl in records.values():
            out.append(decl)
        out.append("")
        out += defs
        out.append("}  // namespace\n")
        for s in structures:
            out.append(
                "constinit const ::qor::StructDescriptor descriptor_%s = {0x%08xu, %s, sizeof(%s), fields_%s, &type_ops_%s};"
                % (s.ident, s.ser_id, cpp_narrow_literal(s.schema_name), s.cpp_type, s.ident, s.ident)
            )
            out.append("constinit const ::qor::DescriptorSlot slot_%s = &descriptor_%s;" % (s.ident, s.ident))
        out.append("\n}  // namespace schema::generated")
        return "\n".join(out) + "\n"

    @staticmethod
    def field_row(indent, code, name, flags, offset, size, record):
        return "    {0x%02xu, %s, 0x%xu, %s, %s, 0, 0, %s, 0}," % (code, name, flags, offset, size, record)

    def nested(self, records, target, flags):
        key = "nested_%s_%x" % (target.ident, flags)
        if key not in records:
            records[key] = "constexpr ::qor::NestedTypeRecord %s = {2, 0, 0x%xu, 2, sizeof(%s), 0, &slot_%s, 0};" % (
                key,
                flags,
                target.cpp_type,
                target.ident,
            )
        return key

    def accessor(self, accessors, t):
        cpp = storage_cpp(t)
        key = "accessor_%d" % len(accessors)
        for existing_key, decl in accessors.items():
            if decl.startswith("constexpr ::schema::VectorAccessorFor<%s," % cpp):
                return existing_key
        element = t.element if t.kind == "vector" else None
        slot = "&slot_%s" % element.target.ident if element is not None and element.kind == "struct" else "&no_descriptor_slot"
        accessors[key] = "constexpr ::schema::VectorAccessorFor<%s, %s> %s{};" % (cpp, slot, key)
        return key

    def field_entry(self, s, f, accessors, records):
        t = f.type
        owner = s.cpp_type
        offset = "offsetof(%s, %s)" % (owner, f.name)
        size = "sizeof(%s)" % storage_cpp(t)
        name = cpp_narrow_literal(f.name)
        if t.kind == "primitive":
            _, code, flags, _ = PRIMITIVES[t.name]
            return self.field_row(0, code, name, flags, offset, size, "nullptr")
        if t.kind == "enum":
            return self.field_row(0, 0x12, name, 0, offset, size, "nullptr")
        if t.kind == "string":
            return self.field_row(0, STRINGS[t.name][1], name, 0, offset, size, "nullptr")
        if t.kind == "any":
            return self.field_row(0, CODE_ANY_STRUCT, name, FLAG_ANY_STRUCT, offset, size, "nullptr")
        if t.kind == "blob":
            return self.field_row(0, 0x0F, name, FLAG_VECTOR, offset, size, "&" + self.accessor(accessors, t))
        if t.kind == "vector":
            e = t.element
            record = "&" + self.accessor(accessors, t)
            if e.kind == "struct":
                return self.field_row(0, e.target.ser_id, name, FLAG_VECTOR_OF_STRUCTURES, offset, size, record)
            if e.kind == "any":
                return self.field_row(0, CODE_ANY_STRUCT, name, FLAG_VECTOR_OF_ANY_STRUCT, offset, size, record)
            if e.kind == "string":
                return self.field_row(0, 0x40, name, FLAG_VECTOR, offset, size, record)
            return self.field_row(0, 0x12, name, FLAG_VECTOR, offset, size, record)
        if t.kind == "struct":
            record = "&" + self.nested(records, t.target, FLAG_NESTED)
            return self.field_row(0, t.target.ser_id, name, FLAG_NESTED, offset, "0", record)
        raise AssertionError(t.kind)


def zeroing_assignments(s, prefix, own_fields_zeroed=False):
    """Statements that make an instance of `s`, built with the schema's defaults, all zero.
    With `own_fields_zeroed` the structure's own fields were value-initialised and only the
    structures they hold still carry defaults."""
    out = zeroing_assignments(s.base, prefix) if s.base else []
    for f in s.fields:
        path = prefix + f.name
        t = f.type
        if t.is_policy_value():
            t, path = t.target.policy_value_of, path + ".QXPOLV_Val"
        if t.kind == "struct":
            out += zeroing_assignments(t.target, path + ".")
        elif not own_fields_zeroed and not is_trivial_default(t, f.value):
            out.append("%s = %s{};" % (path, storage_cpp(t)))
    return out


def same_type_key(cpp):
    for spelling, same in CPP_SAME_TYPE.items():
        cpp = re.sub(re.escape(spelling) + r"\b", same, cpp)
    return cpp


def storage_cpp(t):
    """The member's C++ type. Enumerations travel as their 32-bit values."""
    if t.kind == "enum":
        return "uint32_t"
    if t.kind == "vector":
        return "::qor::types::vector_t<%s>" % storage_cpp(t.element)
    return t.cpp()


# ---------------------------------------------------------------------------------------
# Tables


def load_tables(path, catalogue, allow_pending):
    data = json.loads(path.read_text(encoding="utf-8"))
    expect_keys(data, ["description", "task", "main", "statistics", "totals"], ["task", "main", "statistics"], path.name)
    expect_keys(data["main"], ["structures", "policyValues"], ["structures", "policyValues"], path.name + ": main")
    runs = {
        "task": [("task", x) for x in data["task"]],
        "statistics": [("statistics", x) for x in data["statistics"]],
        "main": [("main.structures", x) for x in data["main"]["structures"]]
        + [("main.policyValues", x) for x in data["main"]["policyValues"]],
    }
    tables, pending = {}, {}
    listed = {}
    for table, rows in runs.items():
        tables[table], pending[table] = [], []
        for i, (run, text) in enumerate(rows):
            where = "%s: %s[%d]" % (path.name, run, i)
            ser_id = parse_ser_id(text, where)
            s = catalogue.by_id.get(ser_id)
            if s is None:
                pending[table].append(ser_id)
                continue
            if s.table != table:
                raise DataError("%s: %s is listed by the %s table but its data says %s" % (where, s.cpp, table, s.table))
            is_pv = s.policy_value_of is not None
            if run == "main.structures" and is_pv or run == "main.policyValues" and not is_pv:
                raise DataError("%s: %s stands in the wrong run of the main table" % (where, s.cpp))
            if table != "main" and ser_id in listed.get(table, set()):
                raise DataError("%s: 0x%08x is listed twice" % (where, ser_id))
            listed.setdefault(table, set()).add(ser_id)
            tables[table].append(s)
    for s in catalogue.structures:
        if s.table != "none" and s.ser_id not in listed.get(s.table, set()):
            raise DataError("%s: the %s table does not list 0x%08x" % (s.where, s.table, s.ser_id))
    missing = sum(len(p) for p in pending.values())
    if missing and not allow_pending:
        raise DataError(
            "%s: %d rows name structures that no record file declares, such as 0x%08x"
            % (path.name, missing, next(x for p in pending.values() for x in p))
        )
    if "totals" in data and not missing:
        check_totals(data["totals"], catalogue, tables, path.name + ": totals")
    return tables, pending


TOTALS = ("descriptors", "namedStructures", "policyValues", "fields", "baseEntries", "fieldlessStructures", "rows", "distinctMainIds")


def check_totals(totals, catalogue, tables, where):
    """The catalogue's own counts, so that a structure, field or row lost or added in
    transcription stops the build."""
    expect_keys(totals, TOTALS, TOTALS, where)
    expect_keys(totals["rows"], TABLES, TABLES, where + ".rows")
    structures = catalogue.structures
    counted = {
        "descriptors": len(structures),
        "namedStructures": sum(1 for s in structures if s.policy_value_of is None),
        "policyValues": sum(1 for s in structures if s.policy_value_of is not None),
        # Field rows of every descriptor: own fields and base entries, not terminators.
        "fields": sum(len(s.fields) + (s.base is not None) for s in structures),
        "baseEntries": sum(1 for s in structures if s.base is not None),
        "fieldlessStructures": sum(1 for s in structures if not s.fields and s.base is None),
        "distinctMainIds": len({s.ser_id for s in tables["main"]}),
    }
    wrong = ["%s %d where the totals say %s" % (k, v, totals[k]) for k, v in counted.items() if totals[k] != v]
    wrong += [
        "rows.%s %d where the totals say %s" % (t, len(tables[t]), totals["rows"][t])
        for t in TABLES
        if totals["rows"][t] != len(tables[t])
    ]
    if wrong:
        raise DataError("%s: the data counts %s" % (where, "; ".join(wrong)))


# Open addressing for the look-up of a serId: at least twice as many slots as distinct ids,
# and of the multipliers tried the one that leaves the fewest ids away from their home slot.
LOOKUP_MULTIPLIERS_TRIED = 512


def lookup_multipliers():
    """Odd 32-bit multipliers from a fixed sequence (splitmix32), the same on every build."""
    state = 0x9E3779B9
    for _ in range(LOOKUP_MULTIPLIERS_TRIED):
        state = (state + 0x9E3779B9) & 0xFFFFFFFF
        z = state
        z = ((z ^ (z >> 16)) * 0x85EBCA6B) & 0xFFFFFFFF
        z = ((z ^ (z >> 13)) * 0xC2B2AE35) & 0xFFFFFFFF
        yield (z ^ (z >> 16)) | 1


def lookup_layout(ids):
    """The slots of an open-addressing table over the distinct `ids` (linear probing from
    the top bits of id * multiplier): (bits, multiplier, slots), a slot holding an id or None."""
    bits = max(2, (2 * len(ids) - 1).bit_length())
    size = 1 << bits
    best = None
    for multiplier in lookup_multipliers():
        slots = [None] * size
        displaced = longest = 0
        for ser_id in ids:
            slot = ((ser_id * multiplier) & 0xFFFFFFFF) >> (32 - bits)
            probes = 0
            while slots[slot] is not None:
                slot = (slot + 1) & (size - 1)
                probes += 1
            slots[slot] = ser_id
            displaced += probes > 0
            longest = max(longest, probes)
        if best is None or (displaced, longest) < best[0]:
            best = ((displaced, longest), multiplier, slots)
    return bits, best[1], best[2]


def lookup_source(table, first_rows):
    """The look-up of one table: its slot arrays and the DescriptorLookup over them."""
    bits, multiplier, slots = lookup_layout(sorted(first_rows))
    empty = next(i for i in range(len(first_rows) + 1) if i not in first_rows)
    ids = ["0x%08xu" % (empty if s is None else s) for s in slots]
    descriptors = ["nullptr" if s is None else "&generated::descriptor_%s" % first_rows[s].ident for s in slots]
    out = ["constinit const std::array<uint32_t, %d> %s_slot_ids = {{" % (len(slots), table)]
    out += ["    " + ", ".join(ids[i : i + 8]) + "," for i in range(0, len(ids), 8)]
    out.append("}};")
    out.append("constinit const std::array<const ::qor::StructDescriptor*, %d> %s_slot_descriptors = {{" % (len(slots), table))
    out += ["    %s," % d for d in descriptors]
    out.append("}};")
    out.append(
        "constexpr DescriptorLookup %s_lookup{%s_slot_ids.data(), %s_slot_descriptors.data(), 0x%08xu, %du, 0x%08xu, 0x%08xu};"
        % (table, table, table, multiplier, 32 - bits, len(slots) - 1, empty)
    )
    return out


def tables_source(tables):
    out = [
        "// Generated by schema/codegen/generate_schema.py from schema/data/id_tables.json.",
        "// Do not edit: change the data file instead.",
        "#include <array>",
        "#include <cstdint>",
        "",
        '#include "descriptor_index.h"',
        '#include "schema/descriptor_tables.h"',
        "",
        "namespace schema {",
        "namespace {",
    ]
    for table in TABLES:
        rows = tables[table]
        out.append("constinit const std::array<::qor::DescriptorTableRow, %d> %s_rows = {{" % (len(rows), table))
        for s in rows:
            out.append("    {0x%08xu, &generated::descriptor_%s}," % (s.ser_id, s.ident))
        out.append("}};")
        # A repeated serId is found at its first row.
        first_rows = {}
        for s in rows:
            first_rows.setdefault(s.ser_id, s)
        out += lookup_source(table, first_rows)
    out.append("}  // namespace")
    out.append("")
    for table in TABLES:
        out.append("constinit const DescriptorTable %s_table(%s_rows, %s_lookup);" % (table, table, table))
    out.append("}  // namespace schema")
    return "\n".join(out) + "\n"


def index_header(catalogue):
    out = [
        "// Generated by schema/codegen/generate_schema.py. Do not edit.",
        "#pragma once",
        "",
        '#include "qor/meta/struct_descriptor.h"',
        "",
        "namespace schema::generated {",
        "// Element slot of the vectors whose elements are no registered structure.",
        "inline constexpr ::qor::DescriptorSlot no_descriptor_slot = nullptr;",
    ]
    for s in catalogue.structures:
        out.append("extern const ::qor::StructDescriptor descriptor_%s;" % s.ident)
        out.append("extern const ::qor::DescriptorSlot slot_%s;" % s.ident)
    out.append("}  // namespace schema::generated")
    return "\n".join(out) + "\n"


def all_descriptors_source(catalogue):
    out = [
        "// Generated by schema/codegen/generate_schema.py. Do not edit.",
        "#include <array>",
        "",
        '#include "descriptor_index.h"',
        '#include "schema/descriptor_tables.h"',
        "",
        "namespace schema {",
        "namespace {",
        "constinit const std::array<const ::qor::StructDescriptor*, %d> all_descriptors = {{" % len(catalogue.structures),
    ]
    for s in catalogue.structures:
        out.append("    &generated::descriptor_%s," % s.ident)
    out += [
        "}};",
        "}  // namespace",
        "",
        "std::span<const ::qor::StructDescriptor* const> AllDescriptors() noexcept { return all_descriptors; }",
        "}  // namespace schema",
    ]
    return "\n".join(out) + "\n"


def sensitive_fields_source():
    return "\n".join(
        [
            "// Generated by schema/codegen/generate_schema.py. Do not edit.",
            '#include "schema/sensitive_fields.h"',
            '#include "schema/structures.h"',
            "",
            "namespace schema {",
            "std::span<const SensitiveField* const> SensitiveFieldGroups() noexcept { return sensitive_field_groups; }",
            "}  // namespace schema",
        ]
    ) + "\n"


def umbrella_header(groups):
    out = [
        "// Generated by schema/codegen/generate_schema.py. Do not edit.",
        "#pragma once",
        "",
        "#include <span>",
        "",
    ]
    out += ['#include "schema/generated/%s.h"' % g for g in groups]
    out += [
        "",
        "namespace schema {",
        "// Fields that hold passwords, keys, hashes or salts, group by group; each group's list",
        "// ends with an entry whose name is null.",
        "inline constexpr const ::schema::SensitiveField* sensitive_field_groups[] = {",
    ]
    out += ["    generated::sensitive_fields_%s," % g for g in groups]
    out += ["};", "}  // namespace schema"]
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------


def topological(structures):
    order, done = [], set()

    def visit(s):
        if s.ser_id in done:
            return
        done.add(s.ser_id)
        for dep in by_value_dependencies(s):
            visit(dep)
        order.append(s)

    for s in structures:
        visit(s)
    return order


def group_dependencies(s):
    """Groups whose headers a structure's declaration needs."""
    groups = {dep.group for dep in by_value_dependencies(s)}
    for f in s.fields:
        groups |= {e.group for e in referenced_targets(f.type, "enum")}
    groups.discard(s.group)
    return groups


def group_includes(group, structures):
    needed = set()
    for s in structures:
        needed |= group_dependencies(s)
    return sorted(needed)


def check_group_cycles(catalogue):
    edges = {g: set() for g in catalogue.groups}
    for s in catalogue.structures:
        edges[s.group] |= group_dependencies(s)
    state = {}

    def visit(g, path):
        if state.get(g) == "done":
            return
        if state.get(g) == "open":
            raise DataError("record files depend on each other: %s" % " -> ".join(path + [g]))
        state[g] = "open"
        for d in sorted(edges[g]):
            visit(d, path + [g])
        state[g] = "done"

    for g in catalogue.groups:
        visit(g, [])


def write_if_changed(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--data", required=True, type=pathlib.Path, help="schema/data")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument(
        "--allow-pending",
        action="store_true",
        help="leave out table rows whose structures no record file declares yet",
    )
    args = parser.parse_args()

    catalogue = Catalogue()
    try:
        for path in sorted((args.data / "records").glob("*.json")):
            catalogue.load_group(path)
        catalogue.resolve_all()
        check_group_cycles(catalogue)
        tables, pending = load_tables(args.data / "id_tables.json", catalogue, args.allow_pending)
    except DataError as error:
        print("schema data: %s" % error, file=sys.stderr)
        return 1
    except json.JSONDecodeError as error:
        print("schema data: %s" % error, file=sys.stderr)
        return 1

    emitter = Emitter(catalogue)
    for group in catalogue.groups:
        members = [s for s in catalogue.structures if s.group == group]
        ordered = [s for s in topological(catalogue.structures) if s.group == group]
        write_if_changed(
            args.out / ("include/schema/generated/%s.h" % group),
            emitter.header(group, ordered, group_includes(group, members)),
        )
        write_if_changed(args.out / ("src/%s_descriptors.cpp" % group), emitter.descriptors(group, ordered))
    write_if_changed(args.out / "include/schema/structures.h", umbrella_header(catalogue.groups))
    write_if_changed(args.out / "src/descriptor_index.h", index_header(catalogue))
    write_if_changed(args.out / "src/descriptor_tables.cpp", tables_source(tables))
    write_if_changed(args.out / "src/all_descriptors.cpp", all_descriptors_source(catalogue))
    write_if_changed(args.out / "src/sensitive_fields.cpp", sensitive_fields_source())
    waiting = {t: len(p) for t, p in pending.items() if p}
    if waiting:
        print(
            "schema data: rows waiting for their records: %s"
            % ", ".join("%s %d" % (t, n) for t, n in sorted(waiting.items()))
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
