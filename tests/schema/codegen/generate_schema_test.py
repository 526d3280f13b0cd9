"""The generator refuses inconsistent data, naming what is wrong."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ.get(
    "SCHEMA_GENERATOR", str(pathlib.Path(__file__).resolve().parents[3] / "schema/codegen/generate_schema.py")
)

FLAG_PV = {"T": "bool_t", "serId": "0x10000001", "kind": "framework value"}


def record(ser_id, name, fields, **extra):
    return dict({"serId": ser_id, "type": "dremo_settings_compatibility::orvo::" + name, "table": "main", "fields": fields}, **extra)


class Rejects(unittest.TestCase):
    def generate(self, groups, tables, *options):
        with tempfile.TemporaryDirectory() as folder:
            data = pathlib.Path(folder) / "data"
            (data / "records").mkdir(parents=True)
            for name, content in groups.items():
                (data / "records" / (name + ".json")).write_text(json.dumps(content))
            (data / "id_tables.json").write_text(json.dumps(tables))
            return subprocess.run(
                [sys.executable, GENERATOR, "--data", str(data), "--out", str(pathlib.Path(folder) / "out"), *options],
                capture_output=True,
                text=True,
            )

    @staticmethod
    def main_table(structures, policy_values=()):
        return {"task": [], "statistics": [], "main": {"structures": structures, "policyValues": list(policy_values)}}

    def assertRejected(self, result, *fragments):
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)

    def test_accepts_consistent_data(self):
        groups = {"a": {"policyValues": [FLAG_PV], "structures": [record("0x20000001", "A", [{"name": "on", "type": "PolicyValue<bool_t>"}])]}}
        result = self.generate(groups, self.main_table(["0x20000001"], ["0x10000001"]))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_accepts_default_elements_declared_further_on(self):
        # The list's element type comes after the list in the file, and its field after its base.
        element_list = {"name": "items", "type": "qor::vector_t<Item>", "default": [{"name": "x", "on": True}]}
        groups = {"a": {"structures": [record("0x20000001", "A", [element_list]),
                                       record("0x20000002", "Item", [{"name": "name", "type": "qor::string16_t"}], base="Base"),
                                       record("0x20000003", "Base", [{"name": "on", "type": "bool_t"}])]}}
        result = self.generate(groups, self.main_table(["0x20000001", "0x20000002", "0x20000003"]))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_unknown_class_member(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [], classMembers=["assignment operator"])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "A", "classMembers")

    def test_zeroing_class_held_in_a_list(self):
        zeroed = record("0x20000001", "Zeroed", [{"name": "on", "type": "bool_t"}], classMembers=["zeroing default constructor"])
        holder = record("0x20000002", "Holder", [{"name": "items", "type": "qor::vector_t<Zeroed>"}])
        result = self.generate({"a": {"structures": [zeroed, holder]}}, self.main_table(["0x20000001", "0x20000002"]))
        self.assertRejected(result, "Holder.items", "zeroing default constructor")

    def test_unknown_type(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "x", "type": "Nowhere::Thing"}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "a.json", "unknown type Nowhere::Thing")

    def test_serid_used_twice(self):
        groups = {"a": {"structures": [record("0x20000001", "A", []), record("0x20000001", "B", [])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "serId 0x20000001 is already used")

    def test_policy_value_without_instance(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "on", "type": "PolicyValue<bool_t>"}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "no policy-value instance is registered for bool_t")

    def test_policy_value_of_the_wrong_kind(self):
        groups = {"a": {"policyValues": [dict(FLAG_PV, kind="structure")]}}
        self.assertRejected(self.generate(groups, self.main_table([], ["0x10000001"])), "not a structure")

    def test_default_of_the_wrong_kind(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "on", "type": "bool_t", "default": 1}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "A.on", "expected true or false")

    def test_number_out_of_range(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "n", "type": "uint16_t", "default": 65536}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "out of range")

    def test_defaults_of_a_nested_structure(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "on", "type": "bool_t"}]),
                                       record("0x20000002", "B", [{"name": "a", "type": "A", "default": {"on": True}}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001", "0x20000002"])), "has its own defaults")

    def test_structure_missing_from_its_table(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [])]}}
        self.assertRejected(self.generate(groups, self.main_table([])), "does not list 0x20000001")

    def test_row_in_the_wrong_run(self):
        groups = {"a": {"policyValues": [FLAG_PV]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x10000001"])), "wrong run of the main table")

    def test_rows_without_records_need_the_option(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [])]}}
        tables = self.main_table(["0x20000001", "0x20000002"])
        self.assertRejected(self.generate(groups, tables), "no record file declares, such as 0x20000002")
        self.assertEqual(self.generate(groups, tables, "--allow-pending").returncode, 0)

    def test_totals_of_the_catalogue(self):
        groups = {"a": {"policyValues": [FLAG_PV], "structures": [
            record("0x20000001", "A", [{"name": "on", "type": "PolicyValue<bool_t>"}]),
            record("0x20000002", "B", [], base="A"),
            record("0x20000003", "C", [])]}}
        totals = {"descriptors": 4, "namedStructures": 3, "policyValues": 1, "fields": 5, "baseEntries": 1,
                  "fieldlessStructures": 1, "rows": {"task": 0, "main": 5, "statistics": 0}, "distinctMainIds": 4}
        tables = dict(self.main_table(["0x20000001", "0x20000002", "0x20000003"], ["0x10000001", "0x10000001"]), totals=totals)
        result = self.generate(groups, tables)
        self.assertEqual(result.returncode, 0, result.stderr)

        wrong = dict(totals, fields=6, rows={"task": 0, "main": 4, "statistics": 0})
        self.assertRejected(self.generate(groups, dict(tables, totals=wrong)),
                            "fields 5 where the totals say 6", "rows.main 5 where the totals say 4")
        pending = dict(self.main_table(["0x20000001", "0x20000002", "0x20000003", "0x20000004"], ["0x10000001"]),
                       totals=totals)
        self.assertEqual(self.generate(groups, pending, "--allow-pending").returncode, 0, "not checked while rows are pending")
        self.assertRejected(self.generate(groups, dict(tables, totals={"descriptors": 4})), "missing keys")

    def test_structure_that_holds_itself(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "b", "type": "B"}]),
                                       record("0x20000002", "B", [{"name": "a", "type": "A"}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001", "0x20000002"])), "contain themselves")

    def test_files_that_need_each_other(self):
        groups = {
            "a": {"structures": [record("0x20000001", "A", [{"name": "b", "type": "B"}]), record("0x20000002", "D", [])]},
            "b": {"structures": [record("0x20000003", "B", []), record("0x20000004", "C", [{"name": "d", "type": "D"}])]},
        }
        tables = self.main_table(["0x20000001", "0x20000002", "0x20000003", "0x20000004"])
        self.assertRejected(self.generate(groups, tables), "depend on each other")

    def test_unknown_key(self):
        groups = {"a": {"structures": [record("0x20000001", "A", [{"name": "x", "type": "bool_t", "defualt": True}])]}}
        self.assertRejected(self.generate(groups, self.main_table(["0x20000001"])), "unknown keys defualt")


if __name__ == "__main__":
    unittest.main()
