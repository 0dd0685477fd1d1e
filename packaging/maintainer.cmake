# Run by cpack as it makes each package: the package's Maintainer field. The project's own
# unless DEBFULLNAME and DEBEMAIL, as Debian's tools read them, say otherwise: DEBFULLNAME the
# name, DEBEMAIL the address, or both as "Name <address>" when DEBFULLNAME is not set. Never
# the building machine's git identity.
set(maintainer_name "${CPACK_NUMERANDIA_MAINTAINER_NAME}")
set(maintainer_address "${CPACK_NUMERANDIA_MAINTAINER_ADDRESS}")
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "^([^<>]*[^<> ]) *<([^<>]+)>$")
    set(maintainer_name "${CMAKE_MATCH_1}")
    set(maintainer_address "${CMAKE_MATCH_2}")
  else()
    set(maintainer_address "$ENV{DEBEMAIL}")
  endif()
endif()
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
  set(maintainer_name "$ENV{DEBFULLNAME}")
endif()
# One line of the package's control file: a name, and an address with one @, neither with a
# control character or an angle bracket that would break the field.
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete)
set(controls "${first_control}-${last_control}${delete}")
if(NOT maintainer_name MATCHES "^[^<>${controls}]+$"
   OR NOT maintainer_address MATCHES "^[^<>@ ${controls}]+@[^<>@ ${controls}]+$")
  message(FATAL_ERROR "The maintainer \"${maintainer_name} <${maintainer_address}>\" (from "
                      "DEBFULLNAME and DEBEMAIL) is not a name and an address for a "
                      "package's Maintainer field.")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer_name} <${maintainer_address}>")
