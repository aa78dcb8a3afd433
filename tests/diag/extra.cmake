# The capture tests also read their files back with the image viewer.
if(TARGET tarvisk_ippview)
  add_dependencies(tarvisk_tests_${name} tarvisk_ippview)
  target_compile_definitions(tarvisk_tests_${name} PRIVATE TARVISK_IPPVIEW="$<TARGET_FILE:tarvisk_ippview>")
  # A viewer built without libpng (e.g. the 32-bit build) writes no pictures.
  get_target_property(ippview_definitions tarvisk_ippview COMPILE_DEFINITIONS)
  if(ippview_definitions MATCHES "TARVISK_IPPVIEW_PNG")
    target_compile_definitions(tarvisk_tests_${name} PRIVATE TARVISK_IPPVIEW_PNG)
  endif()
endif()
