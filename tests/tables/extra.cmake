if(TARGET tarvisk_tablegen)
  add_dependencies(tarvisk_tests_tables tarvisk_tablegen)
  # The tables through the printer profiles they were made for.
  target_link_libraries(tarvisk_tests_tables PRIVATE tarvisk_printer_profile)
else()
  # No lcms2 for this target (a 32-bit build): neither the generator nor the
  # profiles; the committed tables are still checked.
  get_target_property(table_test_sources tarvisk_tests_tables SOURCES)
  list(FILTER table_test_sources EXCLUDE REGEX "colour_profile_test\\.cpp$")
  set_target_properties(tarvisk_tests_tables PROPERTIES SOURCES "${table_test_sources}")
  target_compile_definitions(tarvisk_tests_tables PRIVATE TARVISK_NO_TABLEGEN)
endif()
