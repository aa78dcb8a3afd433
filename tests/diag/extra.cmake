# The capture tests also read their files back with the image viewer.
if(TARGET tarvisk_ippview)
  add_dependencies(tarvisk_tests_${name} tarvisk_ippview)
  target_compile_definitions(tarvisk_tests_${name} PRIVATE TARVISK_IPPVIEW="$<TARGET_FILE:tarvisk_ippview>")
endif()
