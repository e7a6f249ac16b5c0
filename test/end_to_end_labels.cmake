# Read by ctest after the end-to-end tests are listed: labels each one e2e, and terminal where it
# runs the program on a pseudo-terminal, procfs where it reads the program's system calls or
# signal dispositions from /proc (which an emulator such as qemu-user does not give as they are).
set(terminal_suites "^((Terminal|Keys|Ends|Sizes|LineEditing[A-Za-z]*|JobControl|Signals/BlockedWritingToATerminal)[./]|Destinations/CutWrites\\.[A-Za-z]+/[A-Za-z]*ToATerminal)")
set(procfs_suites "^(Input\\.ReadErrorAfterAnswersKeepsThem|Output\\.(ReaderThatGoesAwayMidRunKeepsWhatItGot|FileOrPipeGetsWhole128ByteBlocks|LongRunToASlowReaderIsWrittenInWholeBlocksInOrder)|Terminal[./]|Ends/|Keys/|LineEditing[A-Za-z]*\\.|Sizes/|Output/|SignalsAndStates/|Paths/|Signals/|Streams/|JobControl[./])")
foreach(test IN LISTS quavix_e2e_tests_TESTS)
  set(labels e2e)
  if(test MATCHES "${terminal_suites}")
    list(APPEND labels terminal)
  endif()
  if(test MATCHES "${procfs_suites}")
    list(APPEND labels procfs)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
endforeach()
