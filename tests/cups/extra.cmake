# The driver's own tests link its pieces; the filter and the program run as
# programs, built first.
target_link_libraries(tarvisk_tests_cups PRIVATE tarvisk_driver tarvisk_internal)
add_dependencies(tarvisk_tests_cups rastertotarvisk)
if(TARGET tarvisk)
  add_dependencies(tarvisk_tests_cups tarvisk)
  target_compile_definitions(tarvisk_tests_cups PRIVATE TARVISK_HAVE_PROGRAM=1)
endif()
if(TARGET tarvisk_ppds)
  add_dependencies(tarvisk_tests_cups tarvisk_ppds)
endif()
