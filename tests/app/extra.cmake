# The end-to-end test runs the printer application as a program and reads
# its output with the driver tests' TIFF reader.
target_sources(tarvisk_tests_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cups/cups_fixture.cpp)
target_link_libraries(tarvisk_tests_app PRIVATE tarvisk_driver)
if(TARGET tarvisk-printer-app)
  add_dependencies(tarvisk_tests_app tarvisk-printer-app)
endif()
