"""The installed package tells C++ builds where its headers, CMake package and pkg-config file
are; building and running a program against them is done by scripts/consumer.sh."""

import os
import subprocess
import sys

import pytest

import vorn
from vorn import native_build

PATHS = [
    (vorn.get_include, "--includes", "-I", ["vorn/vorn.h", "vorn/circuit.h"]),
    (
        vorn.get_cmake_dir,
        "--cmakedir",
        "",
        ["VornConfig.cmake", "VornConfigVersion.cmake", "VornTargets.cmake"],
    ),
    (vorn.get_pkgconfig_dir, "--pkgconfigdir", "", ["vorn.pc"]),
]


@pytest.mark.parametrize("getter, flag, flag_prefix, files", PATHS, ids=[p[1] for p in PATHS])
def test_paths_hold_the_installed_files(getter, flag, flag_prefix, files):
    path = getter()
    # Inside the installed package, which sits beside the shared object it describes.
    package = os.path.dirname(vorn.__file__)
    assert os.path.commonpath([path, package]) == package
    site_root = os.path.dirname(package)
    assert os.path.isfile(os.path.join(site_root, os.path.basename(vorn._vornpy.__file__)))
    for name in files:
        assert os.path.isfile(os.path.join(path, name)), name
    printed = subprocess.run(
        [sys.executable, "-m", "vorn", flag], capture_output=True, text=True, check=True
    ).stdout
    assert printed == f"{flag_prefix}{path}\n"


def test_cli_without_a_question_prints_help_and_fails():
    result = subprocess.run([sys.executable, "-m", "vorn"], check=False, capture_output=True, text=True)
    assert result.returncode == 1
    assert "--cmakedir" in result.stdout


def test_source_checkout_has_no_cxx_package(monkeypatch, tmp_path):
    monkeypatch.setattr(native_build, "_HERE", str(tmp_path))
    for getter in (native_build.get_include, native_build.get_cmake_dir, native_build.get_pkgconfig_dir):
        with pytest.raises(FileNotFoundError, match="not installed from a wheel"):
            getter()
