# nibblet_embed_assets(target ui_dir manifest extra_dir): compiles every file below ui_dir (and, for
# test builds, below extra_dir under /test/) plus the manifest into a compressed GResource object
# library. Pages are served from it under their path below ui_dir.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(nibblet_embed_assets target ui_dir manifest extra_dir)
  file(GLOB_RECURSE ui_files CONFIGURE_DEPENDS RELATIVE ${ui_dir} ${ui_dir}/*)
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app\">\n")
  set(deps ${manifest})
  foreach(f IN LISTS ui_files)
    if(f MATCHES "\\.png$")
      string(APPEND xml "    <file alias=\"ui/${f}\">${ui_dir}/${f}</file>\n")
    else()
      string(APPEND xml "    <file alias=\"ui/${f}\" compressed=\"true\">${ui_dir}/${f}</file>\n")
    endif()
    list(APPEND deps ${ui_dir}/${f})
  endforeach()
  if(extra_dir)
    file(GLOB_RECURSE extra_files CONFIGURE_DEPENDS RELATIVE ${extra_dir} ${extra_dir}/*)
    foreach(f IN LISTS extra_files)
      string(APPEND xml "    <file alias=\"ui/test/${f}\" compressed=\"true\">${extra_dir}/${f}</file>\n")
      list(APPEND deps ${extra_dir}/${f})
    endforeach()
  endif()
  string(APPEND xml "    <file alias=\"app.manifest.json\" compressed=\"true\">${manifest}</file>\n")
  string(APPEND xml "  </gresource>\n</gresources>\n")
  set(xml_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.gresource.xml)
  file(CONFIGURE OUTPUT ${xml_file} CONTENT "${xml}")
  set(c_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.c)
  add_custom_command(
    OUTPUT ${c_file}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --c-name nibblet_assets
            --target=${c_file} ${xml_file}
    DEPENDS ${xml_file} ${deps}
    COMMENT "Embedding the pages (${target})")
  add_library(${target} OBJECT ${c_file})
  target_link_libraries(${target} PRIVATE PkgConfig::GTK)
endfunction()
