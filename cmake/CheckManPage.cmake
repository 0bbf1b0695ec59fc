# Checks one manual page; run as
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DPROGRAM=<name> -DOPTIONS=<getopt string>
#         -DVERSION=<project version> -P CheckManPage.cmake
# The page must format without a single warning, render its NAME line, have
# an entry in OPTIONS for exactly the option letters the program accepts, and
# carry the project's version in its title line.

foreach(var GROFF PAGE PROGRAM OPTIONS VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckManPage: ${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${GROFF}")
  message(FATAL_ERROR "groff not found (Debian package groff-base)")
endif()

# Runs groff with the given arguments on the page; fails on a non-zero exit
# status or on anything written to standard error.  The output goes to outvar.
function(run_groff outvar)
  execute_process(COMMAND "${GROFF}" ${ARGN} "${PAGE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    string(JOIN " " args ${ARGN})
    message(FATAL_ERROR "groff ${args} ${PAGE}: exit status ${rc}\n${err}")
  endif()
  set(${outvar} "${out}" PARENT_SCOPE)
endfunction()

# All warnings on, nothing printed: the page must leave groff silent.
run_groff(lint -ww -man -z)
if(NOT lint STREQUAL "")
  message(FATAL_ERROR "groff -ww -man -z ${PAGE} printed:\n${lint}")
endif()

# The terminal rendering that man(1) shows and a plain ASCII one, both without
# bold or underline sequences, for the checks of the text.
run_groff(utf8 -ww -man -Tutf8 -P-cbou)
run_groff(text -ww -man -Tascii -P-cbou)
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
  if(NOT utf8 MATCHES "\n${section}\n" OR NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "${PAGE}: no ${section} section in the rendered page")
  endif()
endforeach()
if(NOT text MATCHES "\nNAME\n       ${PROGRAM} - [a-z]")
  message(FATAL_ERROR "${PAGE}: the NAME section does not read \"${PROGRAM} - ...\"")
endif()
if(NOT text MATCHES "\nSYNOPSIS\n       ${PROGRAM} ")
  message(FATAL_ERROR "${PAGE}: the SYNOPSIS does not begin with ${PROGRAM}")
endif()

file(READ "${PAGE}" source)
# groff reads its input as ISO 8859-1: anything but printable ASCII would be
# shown wrongly.
if(source MATCHES "[^\t\n -~]")
  message(FATAL_ERROR "${PAGE}: a byte outside printable ASCII")
endif()

string(REGEX MATCH "^\\.TH [^\n]*" title "${source}")
string(TOUPPER "${PROGRAM}" upper)
if(NOT title MATCHES "^\\.TH ${upper} 1 [0-9]+-[0-9]+-[0-9]+ \"shotinfo ${VERSION}\" \"User Commands\"$")
  message(FATAL_ERROR "${PAGE}: title line is\n  ${title}\nwanted\n"
    "  .TH ${upper} 1 <date> \"shotinfo ${VERSION}\" \"User Commands\"")
endif()

# The tags of the OPTIONS section (".TP" followed by ".B \-x" or ".BI \-x")
# against the letters of the option string, both sorted.
string(REGEX MATCH "\n\\.SH OPTIONS\n.*" options "${source}")
string(REGEX REPLACE "(.)\n\\.SH .*" "\\1" options "${options}")
string(REGEX MATCHALL "\n\\.TP\n\\.BI? \\\\-[A-Za-z0-9]" tags "${options}")
set(documented "")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE ".*-" "" letter "${tag}")
  list(APPEND documented "${letter}")
endforeach()
string(REPLACE ":" "" letters "${OPTIONS}")
string(REGEX MATCHALL "." accepted "${letters}")
list(SORT documented)
list(SORT accepted)
if(NOT documented STREQUAL accepted)
  message(FATAL_ERROR "${PAGE}: OPTIONS documents [${documented}], the program accepts [${accepted}]")
endif()
# Each documented option shows in the rendered page as an entry of its own.
foreach(letter IN LISTS accepted)
  if(NOT text MATCHES "\n       -${letter}[ \n]")
    message(FATAL_ERROR "${PAGE}: no rendered entry for -${letter}")
  endif()
endforeach()
