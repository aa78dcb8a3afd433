if(TARGET tarvisk)
  add_dependencies(tarvisk_tests_cli tarvisk)
endif()
