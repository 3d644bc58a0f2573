# Install rules for C++ consumers: the public headers, the shared object (which is also the Python
# module), a CMake package exporting Vorn::vorn, and vorn.pc for pkg-config.
#
# Two layouts exist. The standard one (lib/, include/, lib/cmake/Vorn, lib/pkgconfig) is what
# `cmake --install build --prefix P` gives. Inside a wheel the module has to sit at the
# site-packages root to be importable, so there the headers and package files go under vorn/,
# beside the Python package, where vorn.get_include() and vorn.get_cmake_dir() find them. A
# wheel build installs the wheel layout by default and keeps the standard one in the component
# `sdk`, so the same build folder can also fill a prefix:
#
#   cmake --install build/dev --prefix P --component sdk
#
# Every path in the installed files is relative to the file itself, so both trees can be moved.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(VORN_CONFIG_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VornConfig.cmake.in)
set(VORN_PC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/vorn.pc.in)

# The version file is the same for every layout. 0.x releases may change the interface with each
# minor version, and the object is tied to one Python minor version, so only the same minor
# version is accepted.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VornConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)

# vorn_install_layout(NAME <name> LIBDIR <dir> INCLUDEDIR <dir> CMAKEDIR <dir> PKGCONFIGDIR <dir>
#                     [COMPONENT <component> [EXCLUDE_FROM_ALL]] [PYTHON_HINTS <path>...])
#
# Installs the package into one layout, all directories relative to the prefix. PYTHON_HINTS are
# interpreters (relative to the prefix, or absolute) whose libpython the installed package links
# when the consumer has not chosen one: the first that exists is used.
function(vorn_install_layout)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "EXCLUDE_FROM_ALL"
    "NAME;LIBDIR;INCLUDEDIR;CMAKEDIR;PKGCONFIGDIR;COMPONENT" "PYTHON_HINTS")
  set(component)
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  if(ARG_EXCLUDE_FROM_ALL)
    list(APPEND component EXCLUDE_FROM_ALL)
  endif()
  set(staging ${CMAKE_CURRENT_BINARY_DIR}/install-${ARG_NAME})

  install(TARGETS _vornpy EXPORT VornTargets-${ARG_NAME}
    LIBRARY DESTINATION ${ARG_LIBDIR} ${component}
    INCLUDES DESTINATION ${ARG_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vorn DESTINATION ${ARG_INCLUDEDIR} ${component})
  install(EXPORT VornTargets-${ARG_NAME} NAMESPACE Vorn:: FILE VornTargets.cmake
    DESTINATION ${ARG_CMAKEDIR} ${component})

  # Written into the config file as quoted arguments.
  set(VORN_PYTHON_HINTS)
  foreach(hint IN LISTS ARG_PYTHON_HINTS)
    if(NOT IS_ABSOLUTE "${hint}")
      set(hint "\${PACKAGE_PREFIX_DIR}/${hint}")
    endif()
    string(APPEND VORN_PYTHON_HINTS " \"${hint}\"")
  endforeach()
  configure_package_config_file(${VORN_CONFIG_TEMPLATE} ${staging}/VornConfig.cmake
    INSTALL_DESTINATION ${ARG_CMAKEDIR})
  install(FILES ${staging}/VornConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/VornConfigVersion.cmake
    DESTINATION ${ARG_CMAKEDIR} ${component})

  # pkg-config: the prefix is found from the .pc file's own folder.
  file(RELATIVE_PATH VORN_PC_PREFIX /prefix/${ARG_PKGCONFIGDIR} /prefix)
  string(REGEX REPLACE "/$" "" VORN_PC_PREFIX "${VORN_PC_PREFIX}")
  set(VORN_PC_LIBDIR "\${prefix}/${ARG_LIBDIR}")
  if(ARG_LIBDIR STREQUAL ".")
    set(VORN_PC_LIBDIR "\${prefix}")
  endif()
  set(VORN_PC_INCLUDEDIR ${ARG_INCLUDEDIR})
  # python-3.13-embed.pc links libpython but gives no run path to it, and an interpreter outside
  # the loader's path (pyenv's, a virtual environment's base) would leave a program unable to
  # start: the run path to the build interpreter's libpython comes with vorn.pc instead.
  set(VORN_PC_PYTHON_RPATH "")
  if(Python_LIBRARY_DIRS)
    list(GET Python_LIBRARY_DIRS 0 python_libdir)
    set(VORN_PC_PYTHON_RPATH " -Wl,-rpath,${python_libdir}")
  endif()
  configure_file(${VORN_PC_TEMPLATE} ${staging}/vorn.pc.in @ONLY)
  file(GENERATE OUTPUT ${staging}/vorn.pc INPUT ${staging}/vorn.pc.in)
  install(FILES ${staging}/vorn.pc DESTINATION ${ARG_PKGCONFIGDIR} ${component})
endfunction()

set(standard_layout NAME standard
  LIBDIR ${CMAKE_INSTALL_LIBDIR}
  INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}
  CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorn
  PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT sdk
  PYTHON_HINTS ${CMAKE_INSTALL_BINDIR}/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR} ${Python_EXECUTABLE})
if(SKBUILD)
  # site-packages is <environment>/lib/python3.13/site-packages: the environment's own
  # interpreter comes first, then the one the wheel was built with.
  vorn_install_layout(NAME wheel
    LIBDIR .
    INCLUDEDIR vorn/include
    CMAKEDIR vorn/share/cmake/Vorn
    PKGCONFIGDIR vorn/share/pkgconfig
    PYTHON_HINTS ../../../bin/python${Python_VERSION_MAJOR}.${Python_VERSION_MINOR} ${Python_EXECUTABLE})
  vorn_install_layout(${standard_layout} EXCLUDE_FROM_ALL)
else()
  vorn_install_layout(${standard_layout})
endif()
