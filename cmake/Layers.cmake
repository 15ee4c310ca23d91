# Folders are layers, lowest first. A folder may include and call only its own and lower folders, and
# the build refuses anything else:
# - Includes: every include is written from the top of the tree ("transport/IdBuffer.h"). The sources
#   of a layer see no source folder, only a staging folder of the build, layers/<layer>/, that holds
#   links to the headers of that layer and of the layers below it. A header of a higher folder is not
#   there, so including it fails to compile.
# - Calls: each folder is one static library that links only libraries below it, and beside it a
#   program holding the whole library and nothing else but what it links (<library>_layer_check). A
#   call into a higher folder leaves a symbol that nothing defines, and that program fails to link.
set(MAILREADER_LAYERS os common transport coders message pop3 ui ui/qt app)

# Fills layers/<layer>/ with links to the headers of that layer and every layer below it, once per
# configuration, and returns its path.
function(mailreader_layer_root layer outVar)
  string(REPLACE "/" "_" id ${layer})
  set(root ${PROJECT_BINARY_DIR}/layers/${id})
  get_property(done GLOBAL PROPERTY MAILREADER_LAYER_ROOT_${id})
  if(NOT done)
    if(NOT layer IN_LIST MAILREADER_LAYERS)
      message(FATAL_ERROR "${layer} is no layer")
    endif()
    file(REMOVE_RECURSE ${root})
    foreach(folder IN LISTS MAILREADER_LAYERS)
      # Headers only, folder by folder: ui/ holds ui/qt/, which must stay out of ui's own view.
      file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      file(MAKE_DIRECTORY ${root}/${folder})
      foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
      endforeach()
      if(folder STREQUAL layer)
        break()
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY MAILREADER_LAYER_ROOT_${id} TRUE)
  endif()
  set(${outVar} ${root} PARENT_SCOPE)
endfunction()

# Compiles target as part of layer: it sees the headers of that layer and the ones below it.
function(mailreader_sees_layer target layer)
  mailreader_layer_root(${layer} root)
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# A program that holds the whole of library and links only what library links, so that a call into
# a layer the library does not link fails the build.
function(mailreader_layer_check library)
  set(main ${PROJECT_BINARY_DIR}/layers/layer_check.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(${library}_layer_check ${main})
  target_link_libraries(${library}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_property(GLOBAL APPEND PROPERTY MAILREADER_LAYER_CHECKS ${library}_layer_check)
endfunction()

# The static library of one folder (mail<folder> without slashes) from the folder's sources, less
# those named after EXCLUDE, linking the libraries after LINK (and PRIVATE ...).
function(mailreader_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;LINK")
  string(REPLACE "/" "" library mail${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(name IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${folder}/${name})
  endforeach()
  add_library(${library} STATIC ${sources})
  mailreader_sees_layer(${library} ${folder})
  target_link_libraries(${library} PUBLIC ${arg_LINK})
  mailreader_warnings(${library})
  mailreader_layer_check(${library})
endfunction()
