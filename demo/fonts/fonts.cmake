# The demo CD's fonts: bitmap fonts for the window system and AAF fonts for the
# installer, made by qvfont from the DejaVu fonts (Debian's fonts-dejavu-core)
# into BUILD/demo/fonts for the demo game and the tests, as demo/fonts/FONTS.TXT
# lists them (the list qvcd reads when scripts/run-demo.sh builds the CD).
# Each entry: output file, kind, face file, pixel size.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/FONTS.TXT)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/FONTS.TXT qv_font_lines REGEX "^[^#;]")
set(QV_DEMO_FONTS)
foreach(line ${qv_font_lines})
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 out)
  list(GET fields 1 face)
  list(GET fields 2 size)
  string(TOLOWER "${out}" lower)
  string(REGEX REPLACE ".*\\.([a-z]+)$" "\\1" kind "${lower}")
  list(APPEND QV_DEMO_FONTS "${out} ${kind} ${face} ${size}")
endforeach()

find_path(QV_DEJAVU_DIR DejaVuSans.ttf
          PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu
                /usr/share/fonts/TTF /usr/local/share/fonts
          NO_DEFAULT_PATH)
if(NOT QV_DEJAVU_DIR)
  message(WARNING "DejaVu fonts not found (fonts-dejavu-core): the demo CD has no fonts")
  return()
endif()

set(demo_font_files)
foreach(line ${QV_DEMO_FONTS})
  string(REPLACE " " ";" entry "${line}")
  list(GET entry 0 out)
  list(GET entry 1 kind)
  list(GET entry 2 face)
  list(GET entry 3 size)
  if(NOT EXISTS ${QV_DEJAVU_DIR}/${face})
    message(WARNING "${QV_DEJAVU_DIR}/${face} not found: the demo CD has no ${out}")
    continue()
  endif()
  set(file ${PROJECT_BINARY_DIR}/demo/fonts/${out})
  add_custom_command(OUTPUT ${file}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/demo/fonts
                     COMMAND qvfont ${kind} ${QV_DEJAVU_DIR}/${face} -s ${size} -o ${file}
                     DEPENDS qvfont ${QV_DEJAVU_DIR}/${face} ${CMAKE_CURRENT_LIST_FILE}
                     COMMENT "Building the demo CD's ${out}")
  list(APPEND demo_font_files ${file})
endforeach()
add_custom_target(demo_fonts ALL DEPENDS ${demo_font_files})
