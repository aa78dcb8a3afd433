# Texture figures of flat patches printed through the exports.
target_link_libraries(tarvisk_tests_quality PRIVATE tarvisk_htfigures)
