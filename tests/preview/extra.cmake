# The preview's shading on its own: no image files, no program.
target_sources(tarvisk_tests_preview PRIVATE ${CMAKE_SOURCE_DIR}/cli/preview.cpp)
target_include_directories(tarvisk_tests_preview PRIVATE ${CMAKE_SOURCE_DIR}/cli)
target_link_libraries(tarvisk_tests_preview PRIVATE tarvisk_printer_profile)
