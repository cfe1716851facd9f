"""Runs scripts/check-layers on made-up core trees: each rule is broken once."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check-layers")

HELPER = """
function(sonavel_core_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_library(${name} STATIC x.cpp)
    target_link_libraries(${name} PUBLIC Qt6::Core sonavel_base ${ARG_DEPENDS})
endfunction()
"""

# base: header-only; low <- mid <- top; plain: no Qt, inside low's folder.
TREE = {
    "cmake/SonavelTargets.cmake": HELPER,
    "src/core/base/CMakeLists.txt": "add_library(sonavel_base INTERFACE)\n",
    "src/core/base/Result.h": "#pragma once\n",
    "src/core/low/CMakeLists.txt": "sonavel_core_library(sonavel_low)\nadd_subdirectory(plain)\n",
    "src/core/low/Low.h": '#pragma once\n#include "base/Result.h"\n#include <QString>\n',
    "src/core/low/plain/CMakeLists.txt": "add_library(sonavel_plain STATIC Plain.cpp)\n"
    "target_link_libraries(sonavel_plain PUBLIC PkgConfig::EBUR128)\n",
    "src/core/low/plain/Plain.h": "#pragma once\n#include <vector>\n",
    "src/core/mid/CMakeLists.txt": "sonavel_core_library(sonavel_mid DEPENDS sonavel_low)\n",
    "src/core/mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "src/core/top/CMakeLists.txt": "# links mid only\nsonavel_core_library(sonavel_top DEPENDS sonavel_mid)\n",
    "src/core/top/Top.cpp": '#include "top/Top.h"\n#include "low/Low.h"\n',
    "src/core/top/Top.h": '#pragma once\n#include "mid/Mid.h"\n#include <QList>\n',
}


class CheckLayers(unittest.TestCase):
    def run_check(self, changes):
        with tempfile.TemporaryDirectory() as root:
            qt = os.path.join(root, "qt")
            for module, names in {"QtCore": ["QString", "QList"], "QtGui": ["QColor"], "QtWidgets": ["QWidget"]}.items():
                os.makedirs(os.path.join(qt, module))
                for name in names:
                    open(os.path.join(qt, module, name), "w").close()
            for path, text in {**TREE, **changes}.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            return subprocess.run([sys.executable, CHECK, "--root", root, "--qt-headers", qt],
                                  capture_output=True, text=True)

    def assertFails(self, changes, message):
        result = self.run_check(changes)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(message, result.stderr)

    def test_links_followed_directly_and_through_public_links(self):
        result = self.run_check({})
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_header_of_an_unlinked_subsystem(self):
        self.assertFails({"src/core/low/Low.h": '#pragma once\n#include "mid/Mid.h"\n'},
                         'src/core/low/Low.h:2: includes "mid/Mid.h" of sonavel_mid, which sonavel_low does not link')

    def test_sub_library_is_its_own_subsystem(self):
        self.assertFails({"src/core/low/plain/Plain.h": '#pragma once\n#include "low/Low.h"\n'},
                         "which sonavel_plain does not link")

    def test_qt_gui_and_widgets(self):
        self.assertFails({"src/core/mid/Mid.h": "#pragma once\n#include <QColor>\n"}, "<QColor> from QtGui")
        self.assertFails({"src/core/top/Top.cpp": "#include <QtWidgets/QWidget>\n"}, "from QtWidgets")

    def test_qt_in_a_library_without_qt(self):
        self.assertFails({"src/core/low/plain/Plain.h": "#pragma once\n#include <QString>\n"},
                         "sonavel_plain links no Qt")

    def test_unknown_header_and_folder_without_library(self):
        self.assertFails({"src/core/mid/Mid.h": '#include "gone/Gone.h"\n'}, '"gone/Gone.h" is no header of src/core')
        self.assertFails({"src/core/loose/Loose.h": "#pragma once\n"}, "no CMake library builds this folder")


if __name__ == "__main__":
    unittest.main()
