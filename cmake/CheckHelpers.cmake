# Helpers of the install and package checks (cmake -P scripts).  Each check
# works in the folder SCRATCH, which it empties first and removes at the end,
# also when it fails.

# Fails unless every named variable was given with -D.
function(shot_require)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE}: ${var} not given")
    endif()
  endforeach()
endfunction()

function(shot_scratch_begin)
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
endfunction()

function(shot_scratch_end)
  file(REMOVE_RECURSE "${SCRATCH}")
endfunction()

# Removes the scratch folder, then fails with the message.
function(shot_fail)
  file(REMOVE_RECURSE "${SCRATCH}")
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# shot_run(<outvar> COMMAND ...): runs the command, fails unless it exits
# with status 0; its standard output goes to outvar.
function(shot_run outvar)
  execute_process(${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    list(REMOVE_AT ARGN 0)
    string(JOIN " " command ${ARGN})
    shot_fail("${command}\nexit status ${rc}\n${out}${err}")
  endif()
  set(${outvar} "${out}" PARENT_SCOPE)
endfunction()

# Fails unless the two files hold the same bytes.
function(shot_same_file wanted got)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${wanted}" "${got}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc STREQUAL "0")
    shot_fail("${got} differs from ${wanted}")
  endif()
endfunction()

# Fails unless both programs, run on the file, exit with status 0 and print
# the same, and print something.
function(shot_same_output wanted_program got_program file)
  shot_run(wanted COMMAND "${wanted_program}" "${file}")
  shot_run(got COMMAND "${got_program}" "${file}")
  if(wanted STREQUAL "" OR NOT got STREQUAL wanted)
    shot_fail("${got_program} ${file} printed\n${got}\nwanted\n${wanted}")
  endif()
endfunction()

# Fails unless the file was made by gzip -9n (no name and no time in its
# header, the most compression) and unpacks, with GZIP, to the bytes of the
# file wanted.
function(shot_same_gunzipped wanted gz)
  # ID1 ID2, deflate, no flags (so no name), time 0, extra flags 2 (-9).
  file(READ "${gz}" header LIMIT 9 HEX)
  if(NOT header STREQUAL "1f8b08000000000002")
    shot_fail("${gz} does not start as gzip -9n writes: ${header}")
  endif()
  set(plain "${SCRATCH}/gunzipped")
  execute_process(COMMAND "${GZIP}" -dc "${gz}" OUTPUT_FILE "${plain}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    shot_fail("${GZIP} -dc ${gz}\nexit status ${rc}\n${err}")
  endif()
  shot_same_file("${wanted}" "${plain}")
  file(REMOVE "${plain}")
endfunction()
