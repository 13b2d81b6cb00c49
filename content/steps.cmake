# What the sample game's build steps share (included by their scripts).

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
  endif()
endfunction()

# tree_digest(<out> <dir>): one digest of the paths and bytes of every file below <dir>.
function(tree_digest out dir)
  file(GLOB_RECURSE files RELATIVE ${dir} LIST_DIRECTORIES false ${dir}/*)
  list(SORT files)
  set(all "")
  foreach(f ${files})
    file(SHA256 ${dir}/${f} h)
    string(APPEND all "${f} ${h}\n")
  endforeach()
  string(SHA256 digest "${all}")
  set(${out} ${digest} PARENT_SCOPE)
endfunction()

# replace_if_changed(<new> <dir> <stamp>): <dir> becomes the tree made in <new>
# unless it already holds the same files. <stamp> keeps the tree's digest and
# is written only when the tree changes, so the steps after it run only then.
function(replace_if_changed new dir stamp)
  tree_digest(digest ${new})
  if(EXISTS ${stamp} AND IS_DIRECTORY ${dir})
    file(READ ${stamp} old)
    if(old STREQUAL digest)
      file(REMOVE_RECURSE ${new})
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${dir})
  file(RENAME ${new} ${dir})
  file(WRITE ${stamp} ${digest})
endfunction()
