"""Sphinx configuration of Vorn's user guide and API reference.

The reference is read from the installed package (autodoc imports ``vorn`` from the environment
that builds the docs), and the gate table from its catalog. The test command builds it with
warnings as errors:

    python -m sphinx -W --keep-going -b html docs build/docs
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "_ext"))

import vorn  # noqa: E402

project = "Vorn"
version = release = vorn.__version__
extensions = ["sphinx.ext.autodoc", "sphinx.ext.mathjax", "myst_parser", "vorn_api", "vorn_gate_table"]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "requirements.txt", "images"]
root_doc = "index"

# Markdown pages link to each other's sections by their titles.
myst_heading_anchors = 3
myst_enable_extensions = ["dollarmath"]

autodoc_member_order = "bysource"
# The native module's signatures are in its docstrings (one per overload).
autodoc_docstring_signature = True

html_theme = "alabaster"
html_title = f"Vorn {release}"
