"""The catalogue generator refuses inconsistent data, naming what is wrong."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ.get(
    "CATALOGUE_GENERATOR",
    str(pathlib.Path(__file__).resolve().parents[4] / "components/compatibility_layer/tollen/generate_catalogue.py"),
)


class Catalogue(unittest.TestCase):
    def generate(self, text, outputs=None):
        with tempfile.TemporaryDirectory() as folder:
            data = pathlib.Path(folder) / "catalogue.txt"
            data.write_text(text)
            header, source = pathlib.Path(folder) / "c.h", pathlib.Path(folder) / "c.cpp"
            result = subprocess.run(
                [sys.executable, GENERATOR, str(data), str(header), str(source)], capture_output=True, text=True
            )
            if outputs is not None and result.returncode == 0:
                outputs.extend([header.read_text(), source.read_text()])
            return result

    def assertRejected(self, text, *fragments):
        result = self.generate(text)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)

    def test_accepts_consistent_data(self):
        result = self.generate(
            "struct cBase 0x600 size32=40\n"
            "  policybits m_locked @8\n"
            "  policybits m_mandatory @24\n"
            "struct cDerived 0x1000 size32=72 based=0x2000,0x600\n"
            "  u8 m_flag @40\n"
            "  u64 m_time @48\n"
            "  string m_text @56 sensitive\n"
        )
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_new_member_kinds(self):
        outputs = []
        result = self.generate(
            "plain cPair size32=8\n"
            "  u16 m_start @0\n"
            "  u16 m_end @2\n"
            "  u32 m_word @4\n"
            "struct cRule 0x300 size32=88 stand-in\n"
            "  i64 m_time @8\n"
            "  framework_vector<framework_string16> m_names @16\n"
            "  framework_vector<cPair> m_ports @32\n"
            "  record<cPair> m_pair @48\n"
            "  optional_u32 m_source @56\n"
            "  vector<u8> m_key @64 sensitive\n"
            "  framework_vector<u8> m_salt @76 sensitive\n"
            "  u32 m_last @92\n",
            outputs,
        )
        self.assertEqual(result.returncode, 1)
        self.assertIn("cRule has 96 bytes on the 32-bit target, not 88", result.stderr)
        result = self.generate(self.NEW_KINDS, outputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        for fragment in (
            "class cPair {",
            "uint16_t m_start{};",
            "int64_t m_time{};",
            "qor::types::vector_t<qor::string16_t> m_names;",
            "qor::types::vector_t<cPair> m_ports;",
            "cPair m_pair;",
            "tq::OptionalValue<uint32_t> m_source{};",
            "a stand-in id",
            "~cRule();",
        ):
            self.assertIn(fragment, header)
        for fragment in (
            "{qor::type_codes::uint64, \"time\", field_flags::none | qor::field_flags::signed_integer,",
            "{qor::type_codes::string16, \"names\", field_flags::none | qor::field_flags::vector,",
            "{type_codes::plain_record, \"ports\", field_flags::none | qor::field_flags::vector,",
            "{type_codes::plain_record, \"pair\", field_flags::none,",
            "{type_codes::optional_uint32, \"source\", field_flags::none,",
            "  if (&source != this) tq::WipeBytes(m_key);",
            "  if (&source != this) tq::WipeBytes(m_salt);",
            "  m_pair = source.m_pair;",
            "  tq::WipeBytes(m_key);\n  tq::WipeBytes(m_salt);\n}",
        ):
            self.assertIn(fragment, source)
        self.assertNotIn("descriptor_cPair", source)

    NEW_KINDS = (
        "plain cPair size32=8\n"
        "  u16 m_start @0\n"
        "  u16 m_end @2\n"
        "  u32 m_word @4\n"
        "plain cEntry size32=68\n"
        "  framework_string16 m_name @0\n"
        "  record<cPair> m_pair @32\n"
        "  framework_vector<cPair> m_pairs @40\n"
        "  optional_u32 m_source @56\n"
        "  u8[4] m_bytes @64\n"
        "struct cRule 0x300 size32=96 stand-in\n"
        "  i64 m_time @8\n"
        "  framework_vector<framework_string16> m_names @16\n"
        "  framework_vector<cPair> m_ports @32\n"
        "  record<cPair> m_pair @48\n"
        "  optional_u32 m_source @56\n"
        "  vector<u8> m_key @64 sensitive\n"
        "  framework_vector<u8> m_salt @76 sensitive\n"
        "  u32 m_last @92\n"
    )

    def test_plain_records_and_sensitive_kinds_refused_where_they_do_not_fit(self):
        self.assertRejected("plain cP size32=12\n  string m_text\n", "plain records hold values that copy themselves")
        self.assertRejected("plain cP size32=16\n  framework_vector<u8> m_key sensitive\n", "plain records hold no secrets")
        self.assertRejected("plain cP size32=4\n  u32 m_a\n  custom reset\n", "plain records have no custom parts")
        self.assertRejected("struct cA 0x100 size32=20\n  vector<u32> m_a sensitive\n", "only strings and byte vectors")
        self.assertRejected(
            "struct cA 0x100 size32=24\n  framework_vector<string> m_a\n", "framework vectors hold scalars, framework strings"
        )

    def test_size_that_the_members_do_not_make(self):
        self.assertRejected("struct cA 0x100 size32=16\n  u32 m_a\n", "line 1", "cA has 12 bytes on the 32-bit target, not 16")

    def test_offset_that_the_members_do_not_make(self):
        self.assertRejected(
            "struct cA 0x100 size32=20\n  u32 m_a @8\n  u64 m_b @12\n", "line 3", "cA::m_b lies at 16 on the 32-bit target, not 12"
        )

    def test_base_chain_that_differs_from_the_bases_own(self):
        self.assertRejected(
            "struct cA 0x100 size32=8 based=0x300\nstruct cB 0x200 size32=8 based=0x100\n",
            "line 2",
            "cB is based on cA, whose own bases are ['0x300'], not []",
        )

    def test_records_that_contain_each_other(self):
        self.assertRejected(
            "struct cA 0x100 size32=8\n  record<cB> m_b\nstruct cB 0x200 size32=8\n  record<cA> m_a\n",
            "classes contain each other",
        )

    def test_more_numbered_fields_than_policy_bits(self):
        members = "".join(f"  u32 m_{i}\n" for i in range(129))
        self.assertRejected(f"struct cA 0x100 size32={8 + 4 * 129}\n{members}", "cA has 129 numbered fields")
        unnumbered = "".join(f"  u32 m_{i}{' unnumbered' if i == 0 else ''}\n" for i in range(129))
        self.assertEqual(self.generate(f"struct cA 0x100 size32={8 + 4 * 129}\n{unnumbered}").returncode, 0)
        wrapping = f"struct cA 0x100 size32={8 + 4 * 129} wrapping\n{members}"
        self.assertEqual(self.generate(wrapping).returncode, 0)

    def test_embedded_records_count_their_fields_in_place(self):
        inner = "".join(f"  u32 m_{i}\n" for i in range(100))
        self.assertRejected(
            f"struct cInner 0x100 size32={8 + 400}\n{inner}"
            f"struct cOuter 0x200 size32={8 + 408 + 120}\n  record<cInner> m_inner\n"
            + "".join(f"  u32 m_{i}\n" for i in range(30)),
            "cOuter has 130 numbered fields",
        )

    def test_opaque_records_are_one_field_that_the_walk_does_not_enter(self):
        inner = "".join(f"  u32 m_{i}\n" for i in range(100))
        outer = f"struct cOuter 0x200 size32={8 + 408 + 120}\n  record<cInner> m_inner opaque\n" + "".join(
            f"  u32 m_{i}\n" for i in range(30)
        )
        outputs = []
        result = self.generate(f"struct cInner 0x100 size32={8 + 400}\n{inner}" + outer, outputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        source = outputs[1]
        self.assertIn("{cInner::ser_id, \"inner\", field_flags::opaque, offsetof(cOuter, m_inner), "
                      "sizeof(cOuter::m_inner), 0, 0, nullptr, 0},", source)
        self.assertNotIn("nested_cOuter_m_inner", source)
        self.assertIn("tq::KeepFirstFailure(result, m_inner.AssignMembers(source.m_inner));", source)
        too_many = f"struct cOuter 0x200 size32={8 + 408 + 512}\n  record<cInner> m_inner opaque\n" + "".join(
            f"  u32 m_{i}\n" for i in range(128)
        )
        self.assertRejected(f"struct cInner 0x100 size32={8 + 400}\n{inner}" + too_many, "cOuter has 129 numbered fields")
        self.assertRejected("plain cP size32=4\n  u32 m_a\nstruct cA 0x100 size32=12\n  record<cP> m_p opaque\n",
                            "opaque is for records of a class with an id")
        self.assertRejected("struct cA 0x100 size32=12\n  u32 m_a opaque\n", "opaque is for records of a class with an id")

    def test_framework_vectors_of_narrow_strings(self):
        outputs = []
        result = self.generate("struct cA 0x100 size32=24\n  framework_vector<framework_string8> m_names @8\n", outputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        self.assertIn("qor::types::vector_t<qor::string8_t> m_names;", header)
        self.assertIn("{qor::type_codes::string8, \"names\", field_flags::none | qor::field_flags::vector,", source)
        self.assertIn("tq::KeepFirstFailure(result, tq::AssignFrameworkValue(m_names, source.m_names));", source)
    def test_a_field_named_apart_from_its_member(self):
        outputs = []
        result = self.generate("struct cA 0x100 size32=16\n  u32 m_groups name=exclusionGroups\n  u32 m_other\n",
                               outputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"exclusionGroups"', outputs[1])
        self.assertNotIn('"groups"', outputs[1])
        self.assertIn('"other"', outputs[1])

    def test_unknown_kinds_classes_and_attributes(self):
        self.assertRejected("struct cA 0x100 size32=12\n  u24 m_a\n", "unknown kind u24")
        self.assertRejected("struct cA 0x100 size32=20\n  vector<cNone> m_a\n", "unknown class cNone")
        self.assertRejected("struct cA 0x100 size32=12\n  u32 m_a shiny\n", "unknown member attribute shiny")
        self.assertRejected("struct cA 0x100 size32=12\n  u32 m_a sensitive\n", "only strings and byte vectors can be sensitive")
        self.assertRejected("struct cA 0x100 size32=8\n  custom everything\n", "unknown custom parts")

    def test_ids_and_classes_used_twice(self):
        self.assertRejected("struct cA 0x100 size32=8\nstruct cB 0x100 size32=8\n", "structure id 0x100 used twice")
        self.assertRejected("struct cA 0x100 size32=8\nstruct cA 0x200 size32=8\n", "class cA defined twice")

    def test_one_shape_under_two_ids(self):
        outputs = []
        shape = "struct cFolder 0x100 size32=24\n  u32 m_enabled @8\n  string m_text @12\n"
        result = self.generate(shape + "struct cProcess 0x200 size32=24 like=cFolder\n", outputs)
        self.assertEqual(result.returncode, 0, result.stderr)
        header = outputs[0]
        process = header[header.index("class cProcess : public cSerStruct"):]
        process = process[:process.index("\n};")]
        self.assertIn("ser_id = 0x200u", process)
        self.assertIn("uint32_t m_enabled{};", process)
        self.assertIn("cStringObj m_text;", process)
        self.assertRejected(shape + "struct cProcess 0x200 size32=28 like=cFolder\n", "cProcess has 24 bytes")
        self.assertRejected(shape + "struct cProcess 0x200 size32=24 like=cNone\n", "like=cNone names no struct")
        self.assertRejected(shape + "struct cProcess 0x200 size32=28 like=cFolder\n  u32 m_more\n",
                            "a struct with like= has no members")
        self.assertRejected(shape + "struct cP 0x200 size32=24 like=cFolder\nstruct cQ 0x300 size32=24 like=cP\n",
                            "like=cP names no struct that has members of its own")


if __name__ == "__main__":
    unittest.main()
