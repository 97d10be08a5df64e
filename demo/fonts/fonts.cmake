# The demo CD's fonts: bitmap fonts for the window system and AAF fonts for the
# installer, made by qvfont from the DejaVu fonts (Debian's fonts-dejavu-core)
# into BUILD/demo/fonts, from where scripts/run-demo.sh packs them into
# install.dat. Each line: output file, kind, face file, pixel size.
set(QV_DEMO_FONTS
  "FONT0.FON fon DejaVuSans.ttf 11"
  "FONT1.FON fon DejaVuSans-Bold.ttf 12"
  "FONT2.FON fon DejaVuSansMono.ttf 11"
  "FONT0.AAF aaf DejaVuSans.ttf 13"
  "FONT1.AAF aaf DejaVuSans-Bold.ttf 18"
  "FONT2.AAF aaf DejaVuSans.ttf 11")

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
