# The installable package: `cmake --build build --target package` makes
#   quorvane-<version>-linux.tar.gz  one folder holding the programs, our
#                                    libraries (found through $ORIGIN), res.zip
#                                    and the installer's lists;
#   quorvane-<version>-linux.zip     the same files with the installer at its
#                                    top: the update package;
# each with its .sha256.  The lists are made from the rules below, so they
# name exactly the files the package holds; res.list names the loose data
# files inside res.zip, which the installer unpacks beside itself.
# Programs of folders not built yet (the installer, the updater, the crash
# uploader) join as soon as their targets exist.

set(quorvane_package_programs quorvane)
# quorvane-decoder decodes every picture from outside; liblumisk starts it
# from its own folder.
foreach(program quorvane-decoder Zeptaris Gossamine Pyrrowin)
  if(TARGET ${program})
    list(APPEND quorvane_package_programs ${program})
  endif()
endforeach()
set(quorvane_package_libraries)
foreach(library Fendrel Tallomir ZLibWrapLib Skellan lumisk Bratheon Ulvenor Merrowin Fennimor Charvella Pontivar)
  if(TARGET ${library})
    list(APPEND quorvane_package_libraries ${library})
  endif()
endforeach()
# Loose data files, relative to the program's folder.
set(quorvane_package_data sounds/news.wav)
set(quorvane_package_data_sources ${PROJECT_SOURCE_DIR}/resources/sounds/news.wav)

install(TARGETS ${quorvane_package_programs} RUNTIME DESTINATION .)
install(TARGETS ${quorvane_package_libraries} LIBRARY DESTINATION .)
# liblumisk's plug-in folder beside it: Qt's SVG formats' reader that reads
# nothing (qtservices/nosvg/).
set(quorvane_package_plugins plugins/imageformats)
install(TARGETS quorvane-no-svg-reader LIBRARY DESTINATION ${quorvane_package_plugins})

set(quorvane_package_dir ${CMAKE_BINARY_DIR}/package)
# The files of an installation (and of an update): every program, library
# and plug-in.
set(quorvane_package_files)
foreach(target ${quorvane_package_programs} ${quorvane_package_libraries})
  list(APPEND quorvane_package_files "$<TARGET_FILE_NAME:${target}>")
endforeach()
list(APPEND quorvane_package_files "${quorvane_package_plugins}/$<TARGET_FILE_NAME:quorvane-no-svg-reader>")
file(GENERATE OUTPUT ${quorvane_package_dir}/install.list CONTENT "$<JOIN:${quorvane_package_files},\n>\n")
file(GENERATE OUTPUT ${quorvane_package_dir}/update.list CONTENT "$<JOIN:${quorvane_package_files},\n>\n")
list(JOIN quorvane_package_data "\n" quorvane_package_data_lines)
file(GENERATE OUTPUT ${quorvane_package_dir}/res.list CONTENT "${quorvane_package_data_lines}\n")
install(FILES ${quorvane_package_dir}/install.list ${quorvane_package_dir}/update.list ${quorvane_package_dir}/res.list
        DESTINATION .)

# res.zip from a copy of the data files laid out as the lists name them.
set(quorvane_package_res ${quorvane_package_dir}/res)
file(REMOVE_RECURSE ${quorvane_package_res})
foreach(relative source IN ZIP_LISTS quorvane_package_data quorvane_package_data_sources)
  get_filename_component(folder ${relative} DIRECTORY)
  file(COPY ${source} DESTINATION ${quorvane_package_res}/${folder})
endforeach()
install(CODE "
  execute_process(COMMAND \${CMAKE_COMMAND} -E tar cf \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/res.zip\" --format=zip
                          ${quorvane_package_data}
                  WORKING_DIRECTORY \"${quorvane_package_res}\" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"res.zip: \${result}\")
  endif()")

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Hollorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quorvane-${PROJECT_VERSION}-linux)
set(CPACK_GENERATOR TGZ ZIP)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# The update package has the installer at its top; the tarball one folder.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QuorvanePackageGenerators.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuorvanePackageCheck.cmake)
include(CPack)
