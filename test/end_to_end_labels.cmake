# Read by ctest after the end-to-end tests are listed: labels each one e2e, and terminal where it
# runs the program on a pseudo-terminal. A test that needs Linux itself (/proc, inotify) says so
# where it is declared: its name begins with "Linux" (its suite's, or its instantiation's prefix),
# and it is labelled procfs, which an emulator such as qemu-user does not give as it is. The
# harness fails a test that reads /proc without that name.
set(terminal_suites "^(Linux)?((Terminal|Keys|Ends|Sizes|LineEditing[A-Za-z]*|JobControl|Signals/BlockedWritingToATerminal)[./]|Destinations/CutWrites\\.[A-Za-z]+/[A-Za-z]*ToATerminal)")
foreach(test IN LISTS quavix_e2e_tests_TESTS)
  set(labels e2e)
  if(test MATCHES "${terminal_suites}")
    list(APPEND labels terminal)
  endif()
  if(test MATCHES "^Linux")
    list(APPEND labels procfs)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
endforeach()
