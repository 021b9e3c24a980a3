# qz_add_module(<target> [URI <qml uri>] SOURCES ... [QML ...] [RESOURCES ...]
#               [DEPENDS <qz modules>] [LIBS <other libraries>])
#
# One folder of the code base: a static library with explicit sources, and,
# when it has a URI, its own QML module (C++ types and QML files side by side).
# Headers are included by folder path from src/ ("core/clock.h"). Every QML
# plug-in made here is recorded so the app core can import them all.
function(qz_add_module target)
  cmake_parse_arguments(M "" "URI" "SOURCES;QML;RESOURCES;DEPENDS;LIBS" ${ARGN})
  qt_add_library(${target} STATIC)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(M_URI)
    string(REPLACE "." "/" uri_path ${M_URI})
    set(qml_args)
    if(M_QML)
      list(APPEND qml_args QML_FILES ${M_QML})
    endif()
    if(M_RESOURCES)
      list(APPEND qml_args RESOURCES ${M_RESOURCES})
    endif()
    qt_add_qml_module(${target}
        URI ${M_URI}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
        SOURCES ${M_SOURCES}
        ${qml_args})
    set_target_properties(${target}plugin PROPERTIES POSITION_INDEPENDENT_CODE ON)
    string(REPLACE "." "_" plugin_class ${M_URI})
    set_property(GLOBAL APPEND PROPERTY QZ_QML_PLUGINS ${target}plugin)
    set_property(GLOBAL APPEND PROPERTY QZ_QML_PLUGIN_CLASSES ${plugin_class}Plugin)
  else()
    target_sources(${target} PRIVATE ${M_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # The generated QML type registration includes headers by their bare names.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPENDS} ${M_LIBS})
endfunction()
