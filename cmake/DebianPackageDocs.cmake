# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged trees of the Debian packages, before
# they are packed: lays each tree out as Debian expects, which a plain `cmake --install` has no
# reason to do.
#   - every manual page compressed with gzip -9n (no name or time stamp in the header, so the
#     same sources give the same bytes);
#   - /usr/share/doc/<package>/copyright: the licence of LICENSE in Debian's machine-readable
#     copyright format;
#   - /usr/share/doc/<package>/changelog.gz: CHANGELOG.md in Debian's changelog format, whose
#     newest entry must be the package's version.
# The staged tree of a component is ${CPACK_TEMPORARY_DIRECTORY}/<component>.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(gzip_program gzip REQUIRED)

# Sets the mode of a file this script writes to 0644, whatever the umask.
function(dirpick_plain_file_mode path)
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Compresses one file in place to FILE.gz.
function(dirpick_gzip path)
  execute_process(COMMAND "${gzip_program}" -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${path}")
  endif()
endfunction()

# Wraps TEXT at 78 columns, the first line starting with FIRST and the rest with REST.
function(dirpick_wrap text first rest out_var)
  # A semicolon would split a word in two as a list separator: it travels as a stand-in of one
  # character (the ASCII unit separator), so that the lengths stay right.
  string(ASCII 31 stand_in)
  string(REPLACE ";" "${stand_in}" text "${text}")
  string(REGEX REPLACE "[ \t\n]+" ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(line_has_word FALSE)
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(line_has_word AND length GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    elseif(line_has_word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
    endif()
    set(line_has_word TRUE)
  endforeach()
  string(APPEND result "${line}\n")
  string(REPLACE "${stand_in}" ";" result "${result}")
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Gives the date YYYY-MM-DD in the form Debian's changelog wants: "Thu, 24 Dec 2026 00:00:00
# +0000". The weekday comes from Sakamoto's rule for the Gregorian calendar.
function(dirpick_changelog_date iso out_var)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: '${iso}' is no date of the form YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "CHANGELOG.md: '${iso}' is no date")
  endif()
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR month_index "${month} - 1")
  list(GET month_offsets ${month_index} offset)
  list(GET month_names ${month_index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET day_names ${weekday} day_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out_var} "${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Appends the item being read, if any, to the changelog being written (dirpick_debian_changelog's
# variables); an item of the unreleased changes belongs to no entry yet and is dropped.
macro(dirpick_flush_item)
  if(NOT item STREQUAL "" AND in_version)
    string(REPLACE "`" "" item "${item}")
    dirpick_wrap("${item}" "  * " "    " wrapped)
    string(APPEND result "${wrapped}")
  endif()
  set(item "")
endmacro()

# Appends the item being read and the trailer line of the entry being read, if any.
macro(dirpick_flush_entry)
  dirpick_flush_item()
  if(in_version)
    string(APPEND result "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n")
  endif()
endmacro()

# Turns CHANGELOG.md into Debian's changelog format: one entry per "## X.Y.Z (YYYY-MM-DD)"
# heading, one "  * " item per "- " item of the Markdown (continued on lines indented by two
# spaces), code marks dropped. A first heading "## Unreleased" holds changes that no version has
# yet; they are left out. Anything else under a heading is an error, so that no change is left
# out of the package's changelog unseen.
function(dirpick_debian_changelog markdown_path source out_var)
  file(STRINGS "${markdown_path}" lines ENCODING UTF-8)
  set(result "")
  set(versions "")
  set(item "")
  set(version "")
  set(in_version FALSE)
  set(in_section FALSE)  # under a heading, released or not
  foreach(line IN LISTS lines)
    if(line MATCHES "^## +Unreleased *$")
      if(in_section)
        message(FATAL_ERROR "CHANGELOG.md: '## Unreleased' comes before every version")
      endif()
      set(version "Unreleased")
      set(in_section TRUE)
    elseif(line MATCHES "^## +([^ ]+) +\\(([^)]*)\\) *$")
      dirpick_flush_entry()
      set(version "${CMAKE_MATCH_1}")
      dirpick_changelog_date("${CMAKE_MATCH_2}" entry_date)
      if(NOT result STREQUAL "")
        string(APPEND result "\n")
      endif()
      string(APPEND result "${source} (${version}) unstable; urgency=medium\n\n")
      list(APPEND versions "${version}")
      set(in_version TRUE)
      set(in_section TRUE)
    elseif(line MATCHES "^##" OR (in_section AND line MATCHES "^#"))
      message(FATAL_ERROR "CHANGELOG.md: the heading '${line}' is neither '## Unreleased' nor of the form '## X.Y.Z (YYYY-MM-DD)'")
    elseif(NOT in_section OR line MATCHES "^[ \t]*$")
      # The introduction before the first version, and blank lines.
    elseif(line MATCHES "^- (.*)$")
      dirpick_flush_item()
      set(item "${CMAKE_MATCH_1}")
    elseif(NOT item STREQUAL "" AND line MATCHES "^  +[^ ]" AND NOT line MATCHES "^ *- ")
      string(STRIP "${line}" line)
      string(APPEND item " ${line}")
    else()
      message(FATAL_ERROR "CHANGELOG.md: under ${version}, '${line}' is neither a '- ' item nor its continuation")
    endif()
  endforeach()
  dirpick_flush_entry()
  list(LENGTH versions count)
  if(count EQUAL 0)
    message(FATAL_ERROR "CHANGELOG.md has no '## X.Y.Z (YYYY-MM-DD)' heading")
  endif()
  list(GET versions 0 newest)
  if(NOT newest STREQUAL CPACK_PACKAGE_VERSION)
    message(FATAL_ERROR "CHANGELOG.md begins with version ${newest}, but the package is version ${CPACK_PACKAGE_VERSION}: add its changes under a heading '## ${CPACK_PACKAGE_VERSION} (YYYY-MM-DD)'")
  endif()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# Turns LICENSE (a title, a copyright line, then the licence's text) into Debian's
# machine-readable copyright format.
function(dirpick_debian_copyright license_path out_var)
  file(STRINGS "${license_path}" lines ENCODING UTF-8)
  set(holder "")
  set(body "")
  set(in_body FALSE)
  foreach(line IN LISTS lines)
    if(NOT in_body)
      if(line MATCHES "^Copyright (\\([cC]\\) )?(.+)$")
        set(holder "${CMAKE_MATCH_2}")
        set(in_body TRUE)
      endif()
    elseif(line MATCHES "^[ \t]*$")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endforeach()
  if(holder STREQUAL "" OR body STREQUAL "")
    message(FATAL_ERROR "LICENSE: no 'Copyright ...' line followed by the licence's text")
  endif()
  # Drop the blank line between the copyright line and the text.
  string(REGEX REPLACE "^ \\.\n" "" body "${body}")
  set(${out_var} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat
${body}" PARENT_SCOPE)
endfunction()

dirpick_debian_copyright("${CPACK_RESOURCE_FILE_LICENSE}" copyright_text)
# A Debian changelog is the source package's: both packages carry the same one.
dirpick_debian_changelog("${CPACK_DIRPICK_CHANGELOG}" "${CPACK_DEBIAN_PACKAGE_SOURCE}"
                         changelog_text)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" component_upper)
  set(package "${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(package STREQUAL "" OR NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "No staged tree ${root} for the package of component ${component}")
  endif()

  file(GLOB man_pages "${root}/share/man/man*/*")
  foreach(page IN LISTS man_pages)
    if(NOT page MATCHES "\\.gz$")
      dirpick_gzip("${page}")
    endif()
  endforeach()

  set(doc_dir "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc_dir}")
  file(CHMOD "${root}/share" "${root}/share/doc" "${doc_dir}" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(WRITE "${doc_dir}/copyright" "${copyright_text}")
  dirpick_plain_file_mode("${doc_dir}/copyright")
  file(WRITE "${doc_dir}/changelog" "${changelog_text}")
  dirpick_plain_file_mode("${doc_dir}/changelog")
  dirpick_gzip("${doc_dir}/changelog")
endforeach()
