"""Where an installed vorn keeps what C++ programs need to build against it.

The wheel carries the public headers, a CMake package and a pkg-config file beside the Python
package; the shared object they describe is the extension module itself, at the site-packages
root. For example::

    cmake -S my_program -B build -DVorn_DIR="$(python -m vorn --cmakedir)"
    PKG_CONFIG_PATH="$(python -m vorn --pkgconfigdir)" pkg-config --cflags --libs vorn

These paths exist only in an installed package, not in a source checkout: there, build with
CMake and use ``cmake --install`` instead.
"""

import os

_HERE = os.path.dirname(os.path.abspath(__file__))


def _installed(*parts):
    path = os.path.join(_HERE, *parts)
    if not os.path.isdir(path):
        raise FileNotFoundError(
            f"{path} does not exist: this vorn package was not installed from a wheel "
            "(a source checkout has no C++ package; use `cmake --install` there)"
        )
    return path


def get_include():
    """The folder to put on the include path: it holds ``vorn/vorn.h``."""
    return _installed("include")


def get_cmake_dir():
    """The folder holding ``VornConfig.cmake``, for ``-DVorn_DIR=...``."""
    return _installed("share", "cmake", "Vorn")


def get_pkgconfig_dir():
    """The folder holding ``vorn.pc``, for ``PKG_CONFIG_PATH``."""
    return _installed("share", "pkgconfig")
