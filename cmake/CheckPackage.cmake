# Builds the Debian package of a build into a scratch folder and checks it
# with dpkg-deb and lintian; run as
#   cmake -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -DDPKG=<dpkg> -DLINTIAN=<lintian>
#         -DGZIP=<gzip> -DBUILD_DIR=<build> -DCONFIG=<config>
#         -DSCRATCH=<empty folder to use> -DNAME=<package> -DVERSION=<version>
#         -DMAINTAINER=<maintainer> -DSUMMARY=<summary> -DPROGRAMS=a,b,c
#         -DMAN_SOURCE_DIR=<man/> -DDEBIAN_SOURCE_DIR=<cmake/debian/>
#         -DSHOTINFO=<built shotinfo> -DSAMPLE=<sample.jpg> -P CheckPackage.cmake
# Wanted: one NAME_VERSION_ARCH.deb whose control fields are filled in, that
# holds exactly the programs in /usr/bin, their pages compressed in
# /usr/share/man/man1, and the copyright and the compressed changelog in
# /usr/share/doc/NAME, owned by root with the usual modes; whose shotinfo
# prints what the built one prints; and in which lintian finds no error.
# The scratch folder is removed afterwards, pass or fail.

include(${CMAKE_CURRENT_LIST_DIR}/CheckHelpers.cmake)
shot_require(CPACK DPKG_DEB DPKG LINTIAN GZIP BUILD_DIR CONFIG SCRATCH NAME VERSION
  MAINTAINER SUMMARY PROGRAMS MAN_SOURCE_DIR DEBIAN_SOURCE_DIR SHOTINFO SAMPLE)
foreach(tool DPKG_DEB:dpkg DPKG:dpkg LINTIAN:lintian)
  string(REPLACE ":" ";" tool "${tool}")
  list(GET tool 0 var)
  list(GET tool 1 package)
  if(NOT EXISTS "${${var}}")
    message(FATAL_ERROR "${var} not found (Debian package ${package})")
  endif()
endforeach()
shot_scratch_begin()

# Under the strictest umask, so that the modes checked below are the
# package's own and not the packager's.
shot_run(out COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" "${CPACK}" -G DEB -C "${CONFIG}"
  --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}")
file(GLOB debs "${SCRATCH}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  shot_fail("cpack made ${count} .deb files, wanted one:\n${out}")
endif()

# Control fields, one dpkg-deb -f call each.
function(field outvar name)
  shot_run(value COMMAND "${DPKG_DEB}" -f "${debs}" "${name}")
  string(STRIP "${value}" value)
  set(${outvar} "${value}" PARENT_SCOPE)
endfunction()
function(want_field name wanted)
  field(value "${name}")
  if(NOT value STREQUAL wanted)
    shot_fail("field ${name} is \"${value}\", wanted \"${wanted}\"")
  endif()
endfunction()

shot_run(arch COMMAND "${DPKG}" --print-architecture)
string(STRIP "${arch}" arch)
want_field(Package "${NAME}")
want_field(Version "${VERSION}")
want_field(Architecture "${arch}")
want_field(Maintainer "${MAINTAINER}")
want_field(Section graphics)
want_field(Priority optional)
field(description Description)
string(REGEX MATCH "^[^\n]*" summary "${description}")
if(NOT summary STREQUAL SUMMARY OR NOT description MATCHES "\n .*shotclock.*shotnote")
  shot_fail("Description is\n${description}\nwanted the summary \"${SUMMARY}\" and a text below it")
endif()
# dpkg-shlibdeps names every library the programs link, at the version
# their symbols need.
field(depends Depends)
foreach(library libc6 zlib1g libbrotli1)
  if(NOT depends MATCHES "(^|, )${library} \\(>= [^)]+\\)(,|$)")
    shot_fail("Depends is \"${depends}\", it lacks a versioned ${library}")
  endif()
endforeach()

get_filename_component(debname "${debs}" NAME)
if(NOT debname STREQUAL "${NAME}_${VERSION}_${arch}.deb")
  shot_fail("package file ${debname}, wanted ${NAME}_${VERSION}_${arch}.deb")
endif()

# The contents: every entry with its mode and owner, in a fixed order.
string(REPLACE "," ";" programs "${PROGRAMS}")
set(doc "./usr/share/doc/${NAME}")
set(wanted
  "drwxr-xr-x root/root ./usr/"
  "drwxr-xr-x root/root ./usr/bin/"
  "drwxr-xr-x root/root ./usr/share/"
  "drwxr-xr-x root/root ./usr/share/doc/"
  "drwxr-xr-x root/root ${doc}/"
  "-rw-r--r-- root/root ${doc}/changelog.gz"
  "-rw-r--r-- root/root ${doc}/copyright"
  "drwxr-xr-x root/root ./usr/share/man/"
  "drwxr-xr-x root/root ./usr/share/man/man1/")
foreach(program IN LISTS programs)
  list(APPEND wanted
    "-rwxr-xr-x root/root ./usr/bin/${program}"
    "-rw-r--r-- root/root ./usr/share/man/man1/${program}.1.gz")
endforeach()
shot_run(listing COMMAND "${DPKG_DEB}" -c "${debs}")
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(contents "")
foreach(line IN LISTS lines)
  # mode owner size date time path
  if(NOT line MATCHES "^([-dlrwxsStT]+) +([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (.*)$")
    shot_fail("unexpected line from dpkg-deb -c: ${line}")
  endif()
  list(APPEND contents "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
endforeach()
list(SORT wanted)
list(SORT contents)
if(NOT contents STREQUAL wanted)
  string(REPLACE ";" "\n  " contents "${contents}")
  string(REPLACE ";" "\n  " wanted "${wanted}")
  shot_fail("package contents:\n  ${contents}\nwanted:\n  ${wanted}")
endif()

# Unpacked, the pages and the changelog are the source files compressed,
# the copyright is the source file, and the stripped shotinfo still works.
set(root "${SCRATCH}/root")
shot_run(out COMMAND "${DPKG_DEB}" -x "${debs}" "${root}")
foreach(program IN LISTS programs)
  shot_same_gunzipped("${MAN_SOURCE_DIR}/${program}.1" "${root}/usr/share/man/man1/${program}.1.gz")
endforeach()
shot_same_file("${DEBIAN_SOURCE_DIR}/copyright" "${root}/${doc}/copyright")
shot_same_gunzipped("${DEBIAN_SOURCE_DIR}/changelog" "${root}/${doc}/changelog.gz")
shot_same_output("${SHOTINFO}" "${root}/usr/bin/shotinfo" "${SAMPLE}")

# The changelog's newest entry is this version: a new version needs an
# entry of its own.
file(STRINGS "${DEBIAN_SOURCE_DIR}/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^([^ ]+) \\(([^)]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL NAME OR NOT CMAKE_MATCH_2 STREQUAL VERSION)
  shot_fail("the changelog's newest entry is \"${top}\", wanted one for ${NAME} ${VERSION}")
endif()

# lintian, with options that leave the machine and its user out of the
# verdict: no configuration file, no profile or setting from the user's
# folders or the LINTIAN_ variables, Debian's checks whatever the vendor,
# and no warning about running as root. Any error fails the check; the
# warnings and infos it still gives are listed in README.md.
execute_process(COMMAND "${LINTIAN}" --allow-root --no-cfg --no-user-dirs --ignore-lintian-env
    --profile debian --display-info --color never --fail-on error "${debs}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "0" OR out MATCHES "(^|\n)E: ")
  shot_fail("lintian ${debname}: exit status ${rc}\n${out}${err}")
endif()
message(STATUS "lintian ${debname}:\n${out}${err}")

shot_scratch_end()
