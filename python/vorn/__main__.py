"""``python -m vorn --cmakedir`` (or ``--includes``, ``--pkgconfigdir``): the paths a C++ build needs."""

import argparse
import sys

from vorn import native_build


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m vorn", description="Print where the installed vorn keeps its C++ files."
    )
    parser.add_argument("--includes", action="store_true", help="compiler flag for the include folder")
    parser.add_argument("--cmakedir", action="store_true", help="folder of VornConfig.cmake")
    parser.add_argument("--pkgconfigdir", action="store_true", help="folder of vorn.pc")
    args = parser.parse_args(argv)
    if not (args.includes or args.cmakedir or args.pkgconfigdir):
        parser.print_help()
        return 1
    try:
        if args.includes:
            print(f"-I{native_build.get_include()}")
        if args.cmakedir:
            print(native_build.get_cmake_dir())
        if args.pkgconfigdir:
            print(native_build.get_pkgconfig_dir())
    except FileNotFoundError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
