# The sweep judges RGB prints by their lightness through the printer model the
# colour tables were made with.
target_link_libraries(tarvisk_tests_sweep PRIVATE tarvisk_printer_model)
