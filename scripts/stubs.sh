#!/usr/bin/env bash
# Builds and installs the module into .venv, then writes the type stubs of the module and the
# package into python/ (python/_vornpy-stubs/__init__.pyi, python/vorn/__init__.pyi), where they are
# committed. Run it after changing anything the Python module exposes (a function, a parameter, a
# docstring); tests/python/test_stubs.py fails until the committed stubs match the built module.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" scripts/stubs.py python
git -C "$ROOT" status --short -- python/_vornpy-stubs python/vorn/__init__.pyi
