# Finds CPython 3.13 and pybind11 for the module, so that a plain
#
#   cmake -S . -B build && cmake --build build
#
# configures where scripts/env.sh would build: FindPython alone takes the first `python3` on PATH,
# which on a machine with pyenv is often another version (or a shim with no interpreter behind it),
# and pybind11 is a pip package that CMake does not look into. What the caller sets always wins:
# Python_EXECUTABLE or Python_ROOT_DIR, and pybind11_DIR. Otherwise the interpreter is the first
# CPython 3.13 among the project's .venv, python3.13 on PATH, and pyenv's 3.13 versions; and
# pybind11 is the one that interpreter's pip package reports (`python -m pybind11 --cmakedir`).
# When either cannot be found, configuring stops with a message naming the variable to set.
#
# pip builds (scikit-build-core) pass Python_EXECUTABLE and find pybind11 themselves: nothing here
# changes what they do.

# Sets `out` to the version "X.Y" of an interpreter, or to "" when it does not run.
function(vorn_python_version interpreter out)
  execute_process(COMMAND "${interpreter}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(version "")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(vorn_choose_python)
  if(SKBUILD OR DEFINED Python_EXECUTABLE OR DEFINED Python_ROOT_DIR OR DEFINED ENV{Python_ROOT_DIR})
    return()
  endif()
  set(candidates "${PROJECT_SOURCE_DIR}/.venv/bin/python")
  find_program(on_path NAMES python3.13 NO_CACHE)
  if(on_path)
    list(APPEND candidates "${on_path}")
  endif()
  set(pyenv_root "$ENV{PYENV_ROOT}")
  if(NOT pyenv_root)
    set(pyenv_root "$ENV{HOME}/.pyenv")
  endif()
  file(GLOB pyenv_pythons "${pyenv_root}/versions/3.13*/bin/python3.13")
  list(APPEND candidates ${pyenv_pythons})
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}")
      vorn_python_version("${candidate}" version)
      if(version STREQUAL "3.13")
        message(STATUS "Python 3.13 for the module: ${candidate} (set Python_EXECUTABLE to choose another)")
        set(Python_EXECUTABLE "${candidate}" CACHE FILEPATH "The CPython 3.13 interpreter the module is built for")
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "CPython 3.13 not found (looked at ${PROJECT_SOURCE_DIR}/.venv, python3.13 on PATH and "
    "${pyenv_root}/versions/3.13*): configure with -DPython_EXECUTABLE=/path/to/python3.13")
endfunction()

vorn_choose_python()
find_package(Python 3.13 EXACT COMPONENTS Interpreter Development.Module Development.Embed)
if(NOT Python_FOUND)
  message(FATAL_ERROR "CPython 3.13 with its development files (headers and libpython) not found: configure "
    "with -DPython_EXECUTABLE=/path/to/python3.13 of an interpreter that has them")
endif()

if(NOT SKBUILD AND NOT DEFINED pybind11_DIR)
  execute_process(COMMAND "${Python_EXECUTABLE}" -m pybind11 --cmakedir
    OUTPUT_VARIABLE pybind11_cmakedir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND IS_DIRECTORY "${pybind11_cmakedir}")
    set(pybind11_DIR "${pybind11_cmakedir}" CACHE PATH "The folder of pybind11Config.cmake")
  endif()
endif()
find_package(pybind11 3 CONFIG)
if(NOT pybind11_FOUND)
  message(FATAL_ERROR "pybind11 3 not found for ${Python_EXECUTABLE}: install it there "
    "(${Python_EXECUTABLE} -m pip install pybind11==3.1.0), or configure with "
    "-Dpybind11_DIR=<the folder that `python -m pybind11 --cmakedir` prints>")
endif()
