#!/usr/bin/env python3
"""scripts/check-layers on small trees: each case plants one include."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# Files every fixture tree holds, one per layer the cases include.
BASE_TREE = {
    "platform/foundation/Date.h": "#pragma once\n",
    "engine/core/common/Log.h": '#pragma once\n#include "platform/foundation/Date.h"\n',
    "engine/logic/base/Channel.h": '#pragma once\n#include "engine/core/common/Log.h"\n',
    "engine/entrance/HlsServer.h": '#pragma once\n#include "engine/logic/base/Channel.h"\n',
    "source/rtmfpstack/include/rtmfpstack.h": "#pragma once\n",
    "Classes/Live/Calendar.h": "#pragma once\n",
    "NetworkService/API/Request.h": '#pragma once\n#include "platform/foundation/Date.h"\n',
    "scripts/notes.txt": "not code\n",
}


def run_on(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE_TREE, **tree}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_of_downward_includes_passes(self):
        status, out = run_on({})
        self.assertEqual(status, 0, out)

    def test_upward_includes_fail_and_are_named(self):
        cases = [
            # (file, its text, the words the report must hold)
            ("engine/core/common/Bad.cpp", '#include "engine/logic/base/Channel.h"\n',
             "engine/core/common/Bad.cpp:1: engine/core includes engine/logic/base/Channel.h"),
            ("engine/logic/base/Up.cpp", '\n  #  include "engine/entrance/HlsServer.h"\n',
             "engine/logic/base/Up.cpp:2:"),
            ("NetworkService/API/Request.cpp", '#include "Classes/Live/Calendar.h"\n', "NetworkService includes"),
            ("NetworkService/API/Relative.cpp", '#include "../../Classes/Live/Calendar.h"\n', "Classes/Live/Calendar.h"),
            ("platform/foundation/Date.cpp", '#include "engine/core/common/Log.h"\n', "platform includes"),
            ("analytics/Event.cpp", '#include "engine/core/common/Log.h"\n', "analytics includes"),
            ("engine/core/common/Rtmfp.cpp", '#include "rtmfpstack.h"\n', "engine/core includes source/"),
            ("engine/core/common/Angle.cpp", "#include <engine/logic/base/Channel.h>\n",
             "engine/core/common/Angle.cpp:1: engine/core includes engine/logic/base/Channel.h"),
            ("engine/core/common/AngleRtmfp.cpp", "#include <rtmfpstack.h>\n", "engine/core includes source/"),
            ("tools/Gen.cpp", "int main() {}\n", "tools/: a folder of sources with no place"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                status, out = run_on({path: text})
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_allowed_includes_pass(self):
        cases = [
            ("engine/protocol/rtmfp/Session.cpp", '#include "rtmfpstack.h"\n'),
            ("engine/protocol/rtmfp/Angle.cpp", "#include <rtmfpstack.h>\n#include <engine/core/common/Log.h>\n"),
            # The compiler looks for an angle-bracket name only in the include
            # folders, never beside the including file.
            ("engine/core/common/Beside.cpp", "#include <../../logic/base/Channel.h>\n"),
            ("Classes/Live/Page.cpp", '#include "NetworkService/API/Request.h"\n'),
            ("tests/engine/core/LogTest.cpp", '#include "engine/entrance/HlsServer.h"\n#include "Classes/Live/Calendar.h"\n'),
            ("apps/wnapp/main.cpp", '#include "Classes/Live/Calendar.h"\n'),
            # Headers of no file in the tree (packages, generated code) are not checked.
            ("engine/core/common/Proto.cpp", '#include "Message.pb.h"\n#include <boost/asio.hpp>\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                status, out = run_on({path: text})
                self.assertEqual(status, 0, out)

    def test_base_folders_include_nothing_built_on_them(self):
        # Each kind built on a base folder, and the base folder's own file.
        inner = {
            "engine/logic/live/Channel.h": '#pragma once\n#include "engine/logic/base/Channel.h"\n',
            "engine/protocol/base/Pool.h": '#pragma once\n#include "engine/core/common/Log.h"\n',
            "engine/protocol/cdn/Manager.h": '#pragma once\n#include "engine/protocol/base/Pool.h"\n',
            "QMMediaPlayerKit/Classes/Core/Player.h": '#pragma once\n#include "engine/core/common/Log.h"\n',
            "QMMediaPlayerKit/Classes/UI/PlayerView.h": '#pragma once\n#include "QMMediaPlayerKit/Classes/Core/Player.h"\n',
            # The factories sit in the layer above the base folder.
            "engine/logic/ChannelFactory.cpp": '#include "engine/logic/live/Channel.h"\n',
            "engine/protocol/TransportFactory.cpp": '#include "engine/protocol/cdn/Manager.h"\n',
            "engine/logic/base/Manager.cpp": '#include "engine/protocol/base/Pool.h"\n',
        }
        status, out = run_on(inner)
        self.assertEqual(status, 0, out)
        cases = [
            ("engine/logic/base/Manager.cpp", '#include "engine/logic/live/Channel.h"\n',
             "engine/logic/base/Manager.cpp:1: engine/logic/base includes engine/logic/live/Channel.h"),
            ("engine/logic/base/Up.cpp", '#include "../ChannelFactory.cpp"\n', "engine/logic/base includes"),
            ("engine/protocol/base/Pool.cpp", '#include "engine/protocol/cdn/Manager.h"\n',
             "engine/protocol/base includes engine/protocol/cdn/Manager.h"),
            ("QMMediaPlayerKit/Classes/Core/Player.cpp", '#include "../UI/PlayerView.h"\n',
             "QMMediaPlayerKit/Classes/Core includes QMMediaPlayerKit/Classes/UI/PlayerView.h"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                status, out = run_on({**inner, path: text})
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)


# The application's inner layers: app state < helpers and page bases <
# features < start-up code.
APP_TREE = {
    "Classes/AppState/WNAppState.h": "#pragma once\n",
    "Classes/Helpers/Strings.h": "#pragma once\n",
    "Classes/Base/Page.h": '#pragma once\n#include "Classes/Helpers/Strings.h"\n',
    "Classes/Share/Panel.h": '#pragma once\n#include "Classes/Base/Page.h"\n',
    "Classes/AppDelegate/AppDelegate.h": '#pragma once\n#include "Classes/AppState/WNAppState.h"\n',
}


class ApplicationLayersTest(unittest.TestCase):
    def test_includes_up_the_application_layers_fail(self):
        cases = [
            # Helpers and page bases include no feature.
            ("Classes/Helpers/Empty.cpp", '#include "Classes/Live/Calendar.h"\n',
             "Classes/Helpers/Empty.cpp:1: Classes/Helpers includes Classes/Live/Calendar.h"),
            ("Classes/Base/Shared.h", '#include "Classes/Share/Panel.h"\n', "Classes/Base includes Classes/Share/Panel.h"),
            ("Classes/Base/Relative.cpp", '#include "../Live/Calendar.h"\n', "Classes/Base includes Classes/Live/Calendar.h"),
            # Only the start-up code includes the application delegate.
            ("Classes/Live/Page.cpp", '#include "Classes/AppDelegate/AppDelegate.h"\n',
             "Classes/Live/Page.cpp:1: Classes includes Classes/AppDelegate/AppDelegate.h"),
            ("Classes/Helpers/Cache.cpp", '#include "Classes/AppDelegate/AppDelegate.h"\n',
             "Classes/Helpers includes Classes/AppDelegate/AppDelegate.h"),
            ("Classes/AppState/WNAppState.cpp", '#include "Classes/Helpers/Strings.h"\n', "Classes/AppState includes"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                status, out = run_on({**APP_TREE, path: text})
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_includes_down_the_application_layers_pass(self):
        cases = [
            ("Classes/Live/Page.cpp", '#include "Classes/AppState/WNAppState.h"\n#include "Classes/Base/Page.h"\n'
             '#include "Classes/Share/Panel.h"\n'),
            ("Classes/Helpers/Tool.cpp", '#include "Classes/Base/Page.h"\n#include "Classes/AppState/WNAppState.h"\n'),
            ("Classes/AppDelegate/AppDelegate.cpp", '#include "Classes/AppDelegate/AppDelegate.h"\n'
             '#include "Classes/Live/Calendar.h"\n#include "Classes/Helpers/Strings.h"\n'),
            ("tests/app/StartupTest.cpp", '#include "Classes/AppDelegate/AppDelegate.h"\n'),
            ("apps/wnapp/main.cpp", '#include "Classes/AppDelegate/AppDelegate.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                status, out = run_on({**APP_TREE, path: text})
                self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
