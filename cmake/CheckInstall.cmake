# Installs the build into a scratch prefix and checks what arrives; run as
#   cmake -DBUILD_DIR=<build> -DCONFIG=<config> -DSCRATCH=<empty folder to use>
#         -DBINDIR=bin -DMANDIR=share/man -DPROGRAMS=a,b,c
#         -DMAN_SOURCE_DIR=<man/> -DSHOTINFO=<built shotinfo> -DSAMPLE=<sample.jpg>
#         -P CheckInstall.cmake
# Wanted: exactly the programs in BINDIR, executable, and their pages in
# MANDIR/man1, as in the source tree; the installed shotinfo prints what the
# built one prints. The scratch folder is removed afterwards, pass or fail.

include(${CMAKE_CURRENT_LIST_DIR}/CheckHelpers.cmake)
shot_require(BUILD_DIR CONFIG SCRATCH BINDIR MANDIR PROGRAMS MAN_SOURCE_DIR SHOTINFO SAMPLE)
shot_scratch_begin()

set(prefix "${SCRATCH}/prefix")
shot_run(out COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
  ${CMAKE_COMMAND} --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${prefix}")

string(REPLACE "," ";" programs "${PROGRAMS}")
set(wanted "")
foreach(program IN LISTS programs)
  list(APPEND wanted "${BINDIR}/${program}" "${MANDIR}/man1/${program}.1")
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
list(SORT wanted)
list(SORT installed)
if(NOT installed STREQUAL wanted)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " wanted "${wanted}")
  shot_fail("installed files:\n  ${installed}\nwanted:\n  ${wanted}")
endif()

foreach(program IN LISTS programs)
  shot_run(out COMMAND test -x "${prefix}/${BINDIR}/${program}")
  shot_same_file("${MAN_SOURCE_DIR}/${program}.1" "${prefix}/${MANDIR}/man1/${program}.1")
endforeach()
shot_same_output("${SHOTINFO}" "${prefix}/${BINDIR}/shotinfo" "${SAMPLE}")

shot_scratch_end()
