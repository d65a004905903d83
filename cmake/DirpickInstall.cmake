# Install rules: the driver and the dirpick command with their manual pages and the glue for
# editors and the desktop, the libraries an embedder links, their public
# headers, a CMake package (find_package(dirpick)) and pkg-config files.
#
# Headers go under <includedir>/dirpick/ keeping the folders the code includes them by
# ("dirpick/dirpick.h", "dos/dos.h", "console/console.h"), and that folder is the package's
# include directory. So the installed paths match the source tree's, and the generic folder
# names dos/ and console/ never land in a shared include directory.
#
# Exported targets, in the dirpick:: namespace:
#   dirpick::dirpick            the picker with the DOS run time and the console core
#   dirpick::console_terminal   the real terminal backend (needs tinfo)
#   dirpick::console_scripted   the scripted backend for an embedder's own tests
#   dirpick::dos, dirpick::console  the layers under the picker, brought in by dirpick::dirpick
# A program links dirpick::dirpick and one or both backends, so a test binary never pulls in
# the terminal code and tinfo unless it asks for them.
#
# Two install components, which the Debian packages follow (cmake/DirpickPackage.cmake):
# `programs` (the two programs, their manual pages and the glue) and `development` (the libraries,
# headers and package files). A plain `cmake --install` installs both.

# The headers need C++20; a program that links any of the libraries is compiled as such.
target_compile_features(dos PUBLIC cxx_std_20)

# The same names inside a build that takes this project in with add_subdirectory.
add_library(dirpick::dirpick ALIAS dirpick)
add_library(dirpick::console_terminal ALIAS console_terminal)
add_library(dirpick::console_scripted ALIAS console_scripted)

# A project that builds this one as its subdirectory installs it only when it asks to.
option(DIRPICK_INSTALL "Generate the install rules and package files" ${PROJECT_IS_TOP_LEVEL})
if(NOT DIRPICK_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(dirpick_install_includedir ${CMAKE_INSTALL_INCLUDEDIR}/dirpick)
set(dirpick_install_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/dirpick)
set(dirpick_install_pkgconfigdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The installed library files carry the project's prefix (libdirpick_dos.a, not libdos.a).
set(dirpick_libraries dos console dirpick console_terminal console_scripted)
foreach(lib dos console console_terminal console_scripted)
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME dirpick_${lib})
endforeach()

# Every exported target carries the package's include directory.
install(TARGETS ${dirpick_libraries}
  EXPORT dirpickTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${dirpick_install_includedir})
# The two programs and their manual pages, which take the version from project().
install(TARGETS dirpick-driver dirpick-command
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
foreach(page dirpick-driver.1 dirpick.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.in ${PROJECT_BINARY_DIR}/generated/${page} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/generated/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT programs)
endforeach()

# The glue for other programs, with the programs: the Vim and Neovim plugin in a package of its
# own in the folders where Debian's vim and neovim find packages without a line of
# configuration (share/vim/vimfiles/pack/ and share/nvim/site/pack/, each on its editor's
# 'packpath'), and the wrapper of the desktop portal for terminal file choosers, which looks for
# dirpick two folders up from itself, in bin/.
foreach(editor_dir vim/vimfiles nvim/site)
  install(FILES ${PROJECT_SOURCE_DIR}/glue/vim/plugin/dirpick.vim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${editor_dir}/pack/dirpick/start/dirpick/plugin
    COMPONENT programs)
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/glue/portal/dirpick-wrapper.sh
  DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dirpick COMPONENT programs)

# The public headers: the picker's interface and its printing of host paths, the short strings and the run time it takes and
# returns, the console contract with its code page, and the two backends. The rest of each
# folder is private to it and is not installed.
install(FILES ${PROJECT_SOURCE_DIR}/dirpick/dirpick.h ${PROJECT_SOURCE_DIR}/dirpick/print_path.h
  DESTINATION ${dirpick_install_includedir}/dirpick COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/dos/short_string.h ${PROJECT_SOURCE_DIR}/dos/dos.h
  ${PROJECT_SOURCE_DIR}/dos/code_page.h
  DESTINATION ${dirpick_install_includedir}/dos COMPONENT development)
install(FILES
  ${PROJECT_SOURCE_DIR}/console/console.h
  ${PROJECT_SOURCE_DIR}/console/backend.h
  ${PROJECT_SOURCE_DIR}/console/terminal.h
  ${PROJECT_SOURCE_DIR}/console/scripted.h
  DESTINATION ${dirpick_install_includedir}/console COMPONENT development)

# The CMake package.
install(EXPORT dirpickTargets
  NAMESPACE dirpick::
  FILE dirpickTargets.cmake
  DESTINATION ${dirpick_install_cmakedir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dirpickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dirpickConfig.cmake
  INSTALL_DESTINATION ${dirpick_install_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dirpickConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dirpickConfig.cmake
  ${PROJECT_BINARY_DIR}/dirpickConfigVersion.cmake
  DESTINATION ${dirpick_install_cmakedir} COMPONENT development)

# pkg-config files, one per CMake target an embedder links. Their prefix is found from the
# file's own place, so an install with `cmake --install --prefix DIR` works wherever DIR is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(dirpick_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH dirpick_pc_up "/p/${dirpick_install_pkgconfigdir}" "/p")
  string(REGEX REPLACE "/$" "" dirpick_pc_up "${dirpick_pc_up}")
  set(dirpick_pc_prefix "\${pcfiledir}/${dirpick_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(dirpick_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(dirpick_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# tinfo goes in as linker flags only: its compile flags (feature-test macros) are no business
# of a program that embeds the picker.
find_package(PkgConfig REQUIRED)
pkg_check_modules(dirpick_pc_tinfo REQUIRED QUIET tinfo)
set(dirpick_pc_tinfo_libs "")
foreach(dir ${dirpick_pc_tinfo_LIBRARY_DIRS})
  if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    string(APPEND dirpick_pc_tinfo_libs " -L${dir}")
  endif()
endforeach()
foreach(lib ${dirpick_pc_tinfo_LIBRARIES})
  string(APPEND dirpick_pc_tinfo_libs " -l${lib}")
endforeach()
foreach(pc dirpick dirpick-terminal dirpick-scripted)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${dirpick_install_pkgconfigdir}
    COMPONENT development)
endforeach()
