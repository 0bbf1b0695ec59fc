# shot_gzip(<target> <output folder> <files...>): a target, built by default,
# that writes each file compressed as <output folder>/<name>.gz with
# gzip -9n: the most compression, and neither the file's name nor its time
# in the header, so that the same file always gives the same bytes. The
# paths of the compressed files go to the variable <target>_files.
include_guard(GLOBAL)
find_program(SHOT_GZIP gzip REQUIRED DOC "gzip, for the compressed manual pages and changelog")

function(shot_gzip target outdir)
  file(MAKE_DIRECTORY "${outdir}")
  set(outputs "")
  foreach(file IN LISTS ARGN)
    get_filename_component(file "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    set(output "${outdir}/${name}.gz")
    # Through a temporary file, so that a failed run leaves nothing that
    # looks finished.
    add_custom_command(OUTPUT "${output}"
      COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$2.tmp\" && mv -f \"$2.tmp\" \"$2\""
        "${SHOT_GZIP}" "${file}" "${output}"
      DEPENDS "${file}"
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set(${target}_files ${outputs} PARENT_SCOPE)
endfunction()
