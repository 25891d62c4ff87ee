"""The layer checker: a tree whose edges point down passes; each kind of edge that does not is named."""
import contextlib
import io
import pathlib
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))

import check_layers  # noqa: E402

# A small tree in the house layout, every edge pointing down.
CLEAN = {
    "src/platform/CMakeLists.txt": "add_library(orvo_platform STATIC text.cpp)\n",
    "src/platform/text.h": "#pragma once\n",
    "src/platform/linux/file.cpp": '#include "platform/text.h"\n',
    "src/log/CMakeLists.txt": "add_library(orvo_log STATIC log.cpp)\ntarget_link_libraries(orvo_log PUBLIC orvo_platform)\n",
    "src/log/log.h": '#include "platform/text.h"\n',
    "src/plan/CMakeLists.txt": textwrap.dedent("""\
        add_library(orvo_plan_model STATIC model.cpp)
        target_link_libraries(orvo_plan_model PUBLIC orvo_log)
        # a comment naming orvo_flow is not a link
        add_library(orvo_plan STATIC builder.cpp)
        target_link_libraries(orvo_plan PUBLIC orvo_plan_model
                              orvo_platform PRIVATE nlohmann_json::nlohmann_json)
        """),
    "src/plan/builder.cpp": '#include "plan/model.h"\n#include "log/log.h"\n#include <vector>\n#include "generated.h"\n',
    "src/flow/CMakeLists.txt": "add_library(orvo_flow STATIC c.cpp)\ntarget_link_libraries(orvo_flow PUBLIC orvo_plan)\n",
    "src/flow/c.cpp": '#include "plan/builder.h"\n',
    "src/app/CMakeLists.txt": textwrap.dedent("""\
        add_library(orvo_app STATIC main.cpp)
        target_link_libraries(orvo_app PUBLIC orvo_flow)
        add_executable(OrvoInstaller main.cpp)
        target_link_libraries(OrvoInstaller PRIVATE orvo_app)
        """),
    "src/app/main.cpp": '#include "flow/c.h"\n#include "platform/text.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def check(self, changes):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in {**CLEAN, **changes}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
            return check_layers.check(root)

    def test_a_tree_that_points_down_passes(self):
        self.assertEqual(self.check({}), [])

    def test_each_wrong_edge_is_named(self):
        cases = [
            ("an include up a layer", {"src/plan/model.cpp": '\n#include "flow/c.h"\n'},
             "src/plan/model.cpp:2: includes flow/, which is not below plan/"),
            ("an include sideways", {"src/plan/model.cpp": '#include  "net/url.h"\n'},
             "src/plan/model.cpp:1: includes net/, which is not below plan/"),
            ("the bottom including the log", {"src/platform/linux/x.cpp": '#include "log/log.h"\n'},
             "src/platform/linux/x.cpp:1: includes log/, which is not below platform/"),
            ("a link up a layer", {"src/telemetry/CMakeLists.txt": "add_library(orvo_telemetry STATIC t.cpp)\n",
                                   "src/flow/CMakeLists.txt": "add_library(orvo_flow STATIC c.cpp)\n"
                                   "target_link_libraries(orvo_flow PUBLIC orvo_plan\n  orvo_telemetry)\n"},
             "orvo_flow (src/flow) links orvo_telemetry (src/telemetry), which is not below it"),
            ("a folder without a layer", {"src/widgets/w.cpp": '#include "platform/text.h"\n'},
             "src/widgets/w.cpp: the folder src/widgets has no layer (docs/layers.md)"),
        ]
        for name, changes, problem in cases:
            with self.subTest(name):
                self.assertEqual(self.check(changes), [problem])

    def test_a_cycle_of_libraries_in_one_folder_is_named(self):
        problems = self.check({"src/plan/CMakeLists.txt": textwrap.dedent("""\
            add_library(orvo_plan_model STATIC model.cpp)
            target_link_libraries(orvo_plan_model PUBLIC orvo_plan)
            add_library(orvo_plan STATIC builder.cpp)
            target_link_libraries(orvo_plan PUBLIC orvo_plan_model)
            """)})
        self.assertEqual(problems, ["the libraries link in a cycle: orvo_plan -> orvo_plan_model -> orvo_plan"])

    def test_the_map_counts_includes_between_folders(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in CLEAN.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertEqual(check_layers.main(["--root", folder, "--map"]), 0)
        self.assertIn("  app -> platform 1, flow 1\n", out.getvalue())
        self.assertIn("  orvo_plan -> orvo_plan_model, orvo_platform\n", out.getvalue())


if __name__ == "__main__":
    unittest.main()
