# qinghe_common_cfg: the compile settings every target of the project links.
add_library(qinghe_common_cfg INTERFACE)
target_compile_features(qinghe_common_cfg INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(qinghe_common_cfg INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wshadow=local
  $<$<BOOL:${QINGHE_WERROR}>:-Werror>
  -fstack-protector-strong
  # Fortify needs optimisation; plain Debug builds leave it out.
  $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_compile_definitions(qinghe_common_cfg INTERFACE
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_UP_TO=0x060000
  $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG_OUTPUT>)
target_link_options(qinghe_common_cfg INTERFACE -Wl,-z,relro,-z,now)
target_include_directories(qinghe_common_cfg INTERFACE ${CMAKE_SOURCE_DIR}/src)

if(QINGHE_SANITIZE)
  target_compile_options(qinghe_common_cfg INTERFACE
    -fsanitize=${QINGHE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(qinghe_common_cfg INTERFACE -fsanitize=${QINGHE_SANITIZE})
endif()

# qinghe_add_layer(NAME DEPS...): one static library per folder of src/, built
# from every .cpp in it. The link line is the layering rule: a layer that
# includes a header of a layer it does not list fails to link.
function(qinghe_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(qinghe_${name} STATIC ${sources})
    target_link_libraries(qinghe_${name} PUBLIC qinghe_common_cfg ${ARG_DEPS})
  else()
    add_library(qinghe_${name} INTERFACE)
    target_link_libraries(qinghe_${name} INTERFACE qinghe_common_cfg ${ARG_DEPS})
  endif()
endfunction()
