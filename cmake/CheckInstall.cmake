# Installs the build into a scratch prefix, checks what arrives, then removes
# it as the README says; run as
#   cmake -DBUILD_DIR=<build> -DCONFIG=<config> -DSCRATCH=<empty folder to use>
#         -DBINDIR=bin -DMANDIR=share/man -DPROGRAMS=a,b,c -DGZIP=<gzip>
#         -DMAN_SOURCE_DIR=<man/> -DSHOTINFO=<built shotinfo> -DSAMPLE=<sample.jpg>
#         -P CheckInstall.cmake
# Wanted: exactly the programs in BINDIR, executable, and their pages in
# MANDIR/man1, compressed from the source tree's; the installed shotinfo
# prints what the built one prints. After removing the files that
# install_manifest.txt lists, nothing is left but the shared folders. The
# scratch folder is removed afterwards, pass or fail.

include(${CMAKE_CURRENT_LIST_DIR}/CheckHelpers.cmake)
shot_require(BUILD_DIR CONFIG SCRATCH BINDIR MANDIR PROGRAMS GZIP MAN_SOURCE_DIR SHOTINFO
  SAMPLE)
shot_scratch_begin()

set(prefix "${SCRATCH}/prefix")
shot_run(out COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
  ${CMAKE_COMMAND} --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${prefix}")

# The pages are installed compressed (the package needs them so, and man
# reads them either way); the package's copyright and changelog are not
# installed at all.
string(REPLACE "," ";" programs "${PROGRAMS}")
set(wanted "")
foreach(program IN LISTS programs)
  list(APPEND wanted "${BINDIR}/${program}" "${MANDIR}/man1/${program}.1.gz")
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
  shot_same_gunzipped("${MAN_SOURCE_DIR}/${program}.1" "${prefix}/${MANDIR}/man1/${program}.1.gz")
endforeach()
shot_same_output("${SHOTINFO}" "${prefix}/${BINDIR}/shotinfo" "${SAMPLE}")

# The README's removal, without sudo. The folders it may leave are the
# shared ones that every prefix has and other programs use too: BINDIR,
# MANDIR/man1 and the folders above them. Every other folder under the
# prefix counts as the project's, and none may be left, empty or not.
shot_run(out COMMAND sh -c "xargs -d '\\n' rm -f -- < \"$0\""
  "${BUILD_DIR}/install_manifest.txt")
set(shared "")
foreach(folder "${BINDIR}" "${MANDIR}/man1")
  while(NOT folder STREQUAL "" AND NOT folder STREQUAL ".")
    list(APPEND shared "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${prefix}" "${prefix}/*")
list(REMOVE_ITEM left ${shared})
if(left)
  string(REPLACE ";" "\n  " left "${left}")
  shot_fail("left in the prefix after the removal through install_manifest.txt:\n  ${left}")
endif()

shot_scratch_end()
