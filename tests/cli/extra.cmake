if(TARGET tarvisk)
  add_dependencies(tarvisk_tests_cli tarvisk)
endif()
# Fixtures: JPEG, PNG and TIFF files made with libjpeg, libpng and libtiff,
# colours converted with Little CMS, PNG chunks
# checksummed with zlib.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
target_link_libraries(tarvisk_tests_cli PRIVATE JPEG::JPEG PNG::PNG ZLIB::ZLIB TIFF::TIFF PkgConfig::LCMS2 nlohmann_json::nlohmann_json)
# The program's option table, which its documentation must keep up with.
target_link_libraries(tarvisk_tests_cli PRIVATE tarvisk_cli)
