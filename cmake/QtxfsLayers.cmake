# The layers of the tree and what each may include. Headers are included by their path from the
# top ("engine/split/split_job.h"), so a library's include path decides which layers it can reach:
# each gets a folder of links to its own directory and to the directories below it, nothing else.
# An include of ui/ from engine/ then fails to compile instead of quietly turning the layers
# upside down.
#
#   platform                      the bottom: files, clock, error texts, run control
#   engine, config                each on platform only
#   delivery                      engine, config, platform (and the mail library through its target)
#   cli, ui                       delivery and everything below it
set(QTXFS_LAYER_platform platform)
set(QTXFS_LAYER_engine engine platform)
set(QTXFS_LAYER_config config platform)
set(QTXFS_LAYER_delivery delivery engine config platform)
set(QTXFS_LAYER_cli cli delivery engine config platform)
set(QTXFS_LAYER_ui ui delivery engine config platform)

# qtxfs_layer(<target> <layer>): <target> belongs to <layer> and sees what that layer may see.
function(qtxfs_layer target layer)
  if(NOT DEFINED QTXFS_LAYER_${layer})
    message(FATAL_ERROR "unknown layer ${layer}")
  endif()
  set(view ${PROJECT_BINARY_DIR}/layers/${layer})
  if(NOT EXISTS ${view})
    file(MAKE_DIRECTORY ${view})
    foreach(dir IN LISTS QTXFS_LAYER_${layer})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${view}/${dir} SYMBOLIC)
    endforeach()
  endif()
  target_include_directories(${target} PRIVATE ${view})
endfunction()
