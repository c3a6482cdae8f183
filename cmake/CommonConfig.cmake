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
# GCC 12 at -O3 reports std::string's operator+ on a literal as an overlapping memcpy
# (-Wrestrict; GCC bug 105651). The warning says nothing about our code, so a
# Release build with warnings as errors would fail on the standard library alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qinghe_common_cfg INTERFACE -Wno-restrict)
endif()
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

# qinghe_add_layer(NAME LAYERS... PUBLIC_LIBS... LIBS...): one static library per
# folder of src/, built from every .cpp in it. The link line is the layering rule:
#   LAYERS       every layer of ours whose headers this one includes (public: a layer's
#                headers may include those of the layers below it);
#   PUBLIC_LIBS  third-party libraries this layer's own headers include;
#   LIBS         third-party libraries used only inside its .cpp files (private, so a layer
#                above cannot lean on them without listing them itself).
function(qinghe_add_layer name)
  cmake_parse_arguments(ARG "" "" "LAYERS;PUBLIC_LIBS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(qinghe_${name} STATIC ${sources})
  target_link_libraries(qinghe_${name} PUBLIC qinghe_common_cfg ${ARG_LAYERS} ${ARG_PUBLIC_LIBS})
  target_link_libraries(qinghe_${name} PRIVATE ${ARG_LIBS})
endfunction()
