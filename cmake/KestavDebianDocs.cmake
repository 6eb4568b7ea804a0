# Run by CPack once the files are installed into its staging directory, one
# folder per component: adds what Debian wants in each package's
# /usr/share/doc/PACKAGE, the copyright file (from LICENSE), the upstream
# changelog (CHANGELOG.md) and the Debian changelog, each compressed
# reproducibly where Debian compresses it. CPACK_KESTAV_PACKAGES pairs the
# components with their packages ("library=libkestav0;...").
set(source "${CPACK_KESTAV_SOURCE_DIR}")

# The date of the newest release in CHANGELOG.md dates the Debian changelog.
file(STRINGS "${source}/CHANGELOG.md" releases REGEX "^## \\[[0-9]")
list(GET releases 0 newest)
if(NOT newest MATCHES "^## \\[([^]]+)\\] - ([0-9-]+)")
  message(FATAL_ERROR "CHANGELOG.md: cannot read the newest release: ${newest}")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2}"
  OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

file(READ "${source}/LICENSE" license)
string(REGEX REPLACE "\n\n" "\n.\n" license_paragraphs "${license}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" license_text "${license_paragraphs}")

foreach(pair IN LISTS CPACK_KESTAV_PACKAGES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  set(doc "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(WRITE "${doc}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Kestav\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 The Kestav developers\n"
    "License: Expat\n"
    " ${license_text}")

  set(debian_changelog "${CPACK_TOPLEVEL_DIRECTORY}/changelog.Debian")
  file(WRITE "${debian_changelog}"
    "${CPACK_DEBIAN_PACKAGE_SOURCE} (${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n"
    "\n"
    "  * Package of Kestav ${CPACK_PACKAGE_VERSION}; what it brings is in changelog.gz.\n"
    "\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${released}\n")
  foreach(file_pair "${debian_changelog}|changelog.Debian.gz" "${source}/CHANGELOG.md|changelog.gz")
    string(REPLACE "|" ";" file_pair "${file_pair}")
    list(GET file_pair 0 from)
    list(GET file_pair 1 to)
    execute_process(COMMAND gzip -9 -n -c "${from}" OUTPUT_FILE "${doc}/${to}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(REMOVE "${debian_changelog}")
endforeach()
