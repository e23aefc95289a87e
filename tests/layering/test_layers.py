"""The include rule: the checker on a small tree of its own, then on the real one."""
import os
import re

import pytest

import layers

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def make_tree(tmp_path, files):
    for rel, text in files.items():
        path = tmp_path / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return str(tmp_path)


CASES = [
    # name, file, its text, the breach expected (None: allowed)
    ("same folder", "src/acq/A.cpp", '#include "acq/AcqData.h"\n', None),
    ("row below", "src/target/M.cpp", '#include "defs/OscDefFile.h"\n#include "platform/sys/CNum.h"\n', None),
    ("upward", "src/defs/D.cpp", '#include "defs/D.h"\n#include "target/OscMng.h"\n', "src/defs/D.cpp:2: defs/ includes target/OscMng.h of the layer above"),
    ("neighbour", "src/acq/A.cpp", '#include "sim/SimDrive.h"\n', "neighbour in the same row"),
    ("chart by class id", "src/graphic/G.cpp", '#include "chart/Track3.h"\n', "chart/ is reached by class id"),
    ("stray Qt", "src/acq/A.cpp", "#include <string>\n#include <QString>\n", "src/acq/A.cpp:2: Qt header <QString>"),
    ("stray Qt module path", "src/platform/ui/C.cpp", "#include <QtGui/QImage>\n", "Qt header <QtGui/QImage>"),
    ("Qt in a qt folder", "src/device/qt/Dlg.cpp", "#include <QDialog>\n", None),
    ("Qt in platform/qt", "src/platform/qt/Q.cpp", "#include <QWidget>\n#include <qglobal.h>\n", None),
    ("Qt in host", "src/host/MainFrame.cpp", "#include <QMainWindow>\n", None),
    ("tools use any layer", "tools/info/main.cpp", '#include "control/X.h"\n#include <QImage>\n', None),
    ("tests use any layer", "tests/acq/T.cpp", '#include "chart/Track3.h"\n#include <QApplication>\n', None),
    ("python stays on platform", "python/src/M.cpp", '#include "acq/AcqData.h"\n', "python/ reaches the system by class id"),
    ("python runs the capture job", "python/src/S.cpp", '#include "capture/CaptureJob.h"\n#include "platform/sys/CNum.h"\n', None),
    ("capture above control", "src/capture/J.cpp", '#include "control/KymorisDoc.h"\n#include "graphic/ZuGraphCtrl.h"\n', None),
    ("control below capture", "src/control/D.cpp", '#include "capture/CaptureJob.h"\n', "control/ includes capture/CaptureJob.h of the layer above"),
    ("python and Qt", "python/src/M.cpp", "#include <QCoreApplication>\n", "Qt header <QCoreApplication>"),
    ("measure stands alone", "src/measure/M.cpp", '#include <vector>\n#include "platform/sys/CNum.h"\n', "measure/ depends on the standard library only"),
    ("chart uses measure", "src/chart/C.cpp", '#include "measure/SeriesFigures.h"\n', None),
    ("folder without a row", "src/newpart/N.cpp", "\n", "folder src/newpart has no row"),
]


@pytest.mark.parametrize("name,rel,text,expected", CASES, ids=[c[0] for c in CASES])
def test_rule(tmp_path, name, rel, text, expected):
    found = layers.check_tree(make_tree(tmp_path, {rel: text}))
    if expected is None:
        assert found == []
    else:
        assert len(found) == 1 and expected in found[0], found


def test_command_exits_non_zero_on_a_breach(tmp_path, capsys):
    root = make_tree(tmp_path, {"src/settings/S.cpp": '#include "control/KymorisDoc.h"\n'})
    assert layers.main(["layers.py", root]) == 1
    assert "src/settings/S.cpp:1: settings/ includes control/KymorisDoc.h" in capsys.readouterr().out
    assert layers.main(["layers.py", make_tree(tmp_path / "clean", {"src/settings/S.cpp": "\n"})]) == 0


def test_table_is_the_one_docs_architecture_draws():
    text = open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8").read()
    block = text.split("## Layers", 1)[1].split("```", 2)[1]
    drawn = []
    for line in block.splitlines():
        lead = re.match(r"(?:[a-z]+/\s*)+", line)
        if lead:
            drawn.append(tuple(n.rstrip("/") for n in lead.group(0).split()))
    assert list(reversed(drawn)) == layers.LAYERS


def test_source_tree_keeps_the_rule():
    assert layers.check_tree(ROOT) == []
