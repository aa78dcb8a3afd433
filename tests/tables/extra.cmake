add_dependencies(tarvisk_tests_tables tarvisk_tablegen)
# The tables through the printer profiles they were made for.
target_link_libraries(tarvisk_tests_tables PRIVATE tarvisk_printer_profile)
