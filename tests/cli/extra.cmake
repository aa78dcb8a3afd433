if(TARGET tarvisk)
  add_dependencies(tarvisk_tests_cli tarvisk)
endif()
# Fixtures: JPEG files made with libjpeg, PNG chunks checksummed with zlib.
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(tarvisk_tests_cli PRIVATE JPEG::JPEG ZLIB::ZLIB)
