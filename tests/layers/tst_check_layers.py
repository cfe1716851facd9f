"""Runs scripts/check-layers on a made-up source tree: each rule is broken once."""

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
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/core)
    target_link_libraries(${name} PUBLIC Qt6::Core sonavel_base ${ARG_DEPENDS})
endfunction()
"""

# base: header-only; low <- mid <- top; plain: no Qt, inside low's folder. Over the core: a widget library
# with a picture library on Qt Gui beside it, a command line on the pictures, and an engine without Qt
# on libav, with a program each.
TREE = {
    "cmake/SonavelTargets.cmake": HELPER,
    "CMakeLists.txt": "pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavutil)\n"
    "pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)\n",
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
    "src/core/top/Wire.h": "#pragma once\n// header-only, plain C++\n#include <cstdint>\nenum class Wire : std::uint8_t { a };\n",
    "src/gui/CMakeLists.txt": "add_subdirectory(plot)\nadd_library(sonavel_gui STATIC ${_gui})\n"
    "target_include_directories(sonavel_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n"
    "target_link_libraries(sonavel_gui PUBLIC sonavel_top sonavel_plot Qt6::Widgets)\n",
    "src/gui/views/View.h": '#pragma once\n#include "plot/Plot.h"\n#include "top/Top.h"\n#include <QWidget>\n',
    "src/gui/plot/CMakeLists.txt": "add_library(sonavel_plot STATIC Plot.cpp Plot.h)\n"
    "target_include_directories(sonavel_plot PUBLIC ${PROJECT_SOURCE_DIR}/src/gui)\n"
    "target_link_libraries(sonavel_plot PUBLIC sonavel_low Qt6::Gui)\n",
    "src/gui/plot/Plot.h": '#pragma once\n#include "low/Low.h"\n#include <QColor>\n',
    "src/cli/CMakeLists.txt": "add_library(sonavel_cli STATIC ${_cli})\n"
    "target_include_directories(sonavel_cli PUBLIC ${PROJECT_SOURCE_DIR}/src)\n"
    "target_link_libraries(sonavel_cli PUBLIC sonavel_top sonavel_plot)\n"
    "add_executable(sonavel-cli main.cpp)\ntarget_link_libraries(sonavel-cli PRIVATE sonavel_cli)\n",
    "src/cli/Runner.h": '#pragma once\n#include "plot/Plot.h"\n#include "top/Top.h"\n',
    "src/cli/main.cpp": '#include "cli/Runner.h"\n',
    "src/app/CMakeLists.txt": "add_executable(sonavel main.cpp)\ntarget_link_libraries(sonavel PRIVATE sonavel_gui)\n",
    "src/app/main.cpp": '#include "views/View.h"\n',
    "src/engine/CMakeLists.txt": "add_library(sonavel_decode STATIC Decoder.cpp Decoder.h)\n"
    "target_include_directories(sonavel_decode PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/core)\n"
    "target_link_libraries(sonavel_decode PUBLIC PkgConfig::LIBAV)\n",
    "src/engine/Decoder.h": '#pragma once\n#include "top/Wire.h"\n#include <libavformat/avformat.h>\n',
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
        self.assertFails({"src/core/mid/Mid.h": '#include "gone/Gone.h"\n'}, '"gone/Gone.h" is no header of src')
        self.assertFails({"src/core/loose/Loose.h": "#pragma once\n"}, "no CMake library builds this folder")

    def test_front_ends_and_engine_follow_their_links(self):
        cases = {
            "command line on the widgets": ({"src/cli/Runner.h": '#include "views/View.h"\n'},
                                            'src/cli/Runner.h:1: includes "views/View.h" of sonavel_gui, '
                                            "which sonavel_cli does not link"),
            "program beyond its library": ({"src/cli/main.cpp": '#include "views/View.h"\n'},
                                           "of sonavel_gui, which sonavel-cli does not link"),
            "pictures on the widgets": ({"src/gui/plot/Plot.h": '#include "views/View.h"\n'},
                                        "of sonavel_gui, which sonavel_plot does not link"),
            "engine on a core library": ({"src/engine/Decoder.h": '#include "low/Low.h"\n'},
                                         "of sonavel_low, which sonavel_decode does not link"),
            "engine on Qt": ({"src/engine/Decoder.h": "#include <QString>\n"}, "sonavel_decode links no Qt"),
        }
        for name, (changes, message) in cases.items():
            with self.subTest(name):
                self.assertFails(changes, message)

    def test_qt_modules_and_pkg_config_modules_need_their_link(self):
        self.assertFails({"src/cli/Runner.h": "#include <QWidget>\n"},
                         "includes <QWidget> from QtWidgets, but sonavel_cli does not link Qt6::Widgets")
        self.assertFails({"src/gui/plot/Plot.h": "#include <QtWidgets/QWidget>\n"},
                         "but sonavel_plot does not link Qt6::Widgets")
        self.assertFails({"src/engine/Decoder.h": "#include <taglib/tag.h>\n"},
                         "includes <taglib/tag.h> but sonavel_decode links no taglib")

    def test_libav_only_in_the_engine(self):
        linked = {"src/core/low/CMakeLists.txt": "sonavel_core_library(sonavel_low DEPENDS PkgConfig::LIBAV)\n"
                  "add_subdirectory(plain)\n"}
        self.assertFails({**linked, "src/core/low/Low.h": "#pragma once\n#include <libavformat/avformat.h>\n"},
                         "src/core/low/Low.h:2: includes <libavformat/avformat.h>: libav belongs to src/engine alone")
        self.assertFails({"src/gui/views/View.h": '#pragma once\nextern "C" {\n#include <libavutil/log.h>\n}\n'},
                         "src/gui/views/View.h:3: includes <libavutil/log.h>: libav belongs to src/engine alone")

    def test_plain_core_header_needs_no_link_but_only_a_plain_one(self):
        self.assertFails({"src/core/top/Wire.h": "#pragma once\n#include <QString>\n"},
                         'includes "top/Wire.h" of sonavel_top, which sonavel_decode does not link')
        self.assertFails({"src/core/top/Wire.h": '#pragma once\n#include "base/Result.h"\n'},
                         "which sonavel_decode does not link")


if __name__ == "__main__":
    unittest.main()
