# Runs one libFuzzer harness: cmake -DHARNESS=<binary> -DWORK=<folder> -DSEEDS=<seed corpus>
# -DOPTIONS=<libFuzzer options> -P run_harness.cmake. The inputs it finds go to a working
# corpus made empty first, so the committed seeds stay as they are and every run starts from
# the same state; a crash file and the log stay in WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${HARNESS} ${OPTIONS} ${WORK}/corpus ${SEEDS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${HARNESS} failed (${status}); the input that failed is written in ${WORK}")
endif()
