# Debian packages made by CPack from the install rules' two components (`make package`, which
# configures a release build with CMAKE_INSTALL_PREFIX=/usr and runs `cpack` in it):
#   dirpick      (programs)     dirpick and dirpick-driver with their manual pages, for users
#   dirpick-dev  (development)  the static libraries, headers, CMake package and pkg-config
#                               files, for programs that embed the picker
# Their version is the one project() sets, which `dirpick --version`, the manual pages and the
# CMake package report too. The run-time dependencies of the programs are computed from the
# binaries by dpkg-shlibdeps. cmake/DebianPackageDocs.cmake then lays each package's tree out
# as Debian expects: manual pages compressed, and a copyright file (from LICENSE) and a
# changelog (from CHANGELOG.md) in /usr/share/doc/<package>/.

set(CPACK_GENERATOR DEB)
# Every value below goes into CPack's configuration as written, quotes and dollar signs included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME dirpick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dirpick developers")
set(CPACK_PACKAGE_CONTACT "The dirpick developers <dirpick-developers@example.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Read by cmake/DebianPackageDocs.cmake, which turns it into each package's changelog.
set(CPACK_DIRPICK_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# Everything under /usr, whatever prefix the build directory was configured with, with the
# binaries stripped and the usual modes on every directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One package per component, named as Debian names them: dirpick_0.1.0_amd64.deb.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Both are built from one source, this tree, which Debian names after the project.
set(CPACK_DEBIAN_PACKAGE_SOURCE dirpick)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianPackageDocs.cmake)

# Each package's description: its first line is the package's own summary, so the project's
# one-line description is not put in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME dirpick)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION [=[modal pop-up file picker for text terminals
dirpick opens a framed window over a folder on the terminal that lists its
entries as sorted DOS 8.3 names. The user moves a highlight bar with the cursor
and page keys, or jumps to a name by typing its first letters, and dirpick
prints the path of the file picked, for shell commands and scripts such as
vim "$(dirpick)". It walks folders, can pick a folder instead of a file,
filters the files with a DOS mask, takes the mouse on request, and prints key
bindings for bash, zsh and fish that insert a picked path at the cursor.

dirpick-driver, the picker's test driver, opens the picker five times over the
current directory, each time with other window options.]=])

# The libraries are static: a program built with them needs nothing of this project at run
# time, so the package does not depend on dirpick. It depends on what building such a program
# takes: ncurses' tinfo, which the terminal console links, and pkg-config, through which both
# the pkg-config files and the CMake package find tinfo.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME dirpick-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libncurses-dev, pkg-config")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION [=[modal pop-up file picker for text terminals - development files
The dirpick file picker as static C++20 libraries, for programs that embed it:
the picker with its DOS run time and console core, the console on the real
terminal (which links ncurses' tinfo), and the console on a key script for a
program's own tests.

This package holds the libraries, their public headers, a CMake package
(find_package(dirpick) with the targets dirpick::dirpick,
dirpick::console_terminal and dirpick::console_scripted) and pkg-config files
(dirpick, dirpick-terminal, dirpick-scripted).]=])

include(CPack)
