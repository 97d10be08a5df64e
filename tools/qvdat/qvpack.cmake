# qv_pack_archive(TARGET OUT_FILE SRC_DIR [METHOD auto|store|lzss|blocks] [BEST] [LONG_NAMES])
#
# Packs SRC_DIR into the archive OUT_FILE with qvdat at build time. TARGET is
# a custom target (built by default) that other targets can depend on; the
# archive is rebuilt when qvdat or any file below SRC_DIR changes (files
# added or removed are seen at the next CMake run). Relative paths are taken
# from the calling CMakeLists.txt's source folder (SRC_DIR) and build folder
# (OUT_FILE).
function(qv_pack_archive target out_file src_dir)
  cmake_parse_arguments(P "BEST;LONG_NAMES" "METHOD" "" ${ARGN})
  get_filename_component(src_abs ${src_dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(out_abs ${out_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(opts)
  if(P_METHOD)
    list(APPEND opts -m ${P_METHOD})
  endif()
  if(P_BEST)
    list(APPEND opts --best)
  endif()
  if(P_LONG_NAMES)
    list(APPEND opts --long-names)
  endif()
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${src_abs}/*)
  get_filename_component(out_dir ${out_abs} DIRECTORY)
  add_custom_command(
    OUTPUT ${out_abs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND $<TARGET_FILE:qvdat> create ${opts} ${out_abs} ${src_abs}
    DEPENDS qvdat ${inputs}
    COMMENT "Packing ${src_dir} into ${out_file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out_abs})
endfunction()
