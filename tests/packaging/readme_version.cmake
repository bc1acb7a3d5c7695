# Fails unless the README names the package of the project's version.
# Usage: cmake -DREADME=<README.md> -DPACKAGE=<Ostrel-x.y.z-arch.msi> -P readme_version.cmake
file(READ ${README} text)
string(FIND "${text}" "${PACKAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not name ${PACKAGE}: update its install commands")
endif()
message(STATUS "${README} names ${PACKAGE}")
