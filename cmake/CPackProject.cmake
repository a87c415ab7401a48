# Read by cpack at package time. The .deb's dependencies are those of the program as built, read from the
# binary itself (dpkg-shlibdeps is not on every build machine).
if(CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND bash "${CPACK_BEDTIME_SOURCE_DIR}/cmake/deb_depends.sh" "${CPACK_BEDTIME_PROGRAM}"
    ${CPACK_BEDTIME_TRIPLE}
    OUTPUT_VARIABLE depends ERROR_VARIABLE why RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package dependencies: ${why}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
endif()
