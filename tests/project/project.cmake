# What the project says of itself in more than one place: one release number
# (VERSION, the R package's DESCRIPTION, the Python package's pyproject.toml)
# and one licence.
add_test(NAME Project.OneReleaseAndLicence
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DBUILT=${PROJECT_VERSION}
                 -P ${PROJECT_SOURCE_DIR}/tests/project/scripts/release.cmake)
